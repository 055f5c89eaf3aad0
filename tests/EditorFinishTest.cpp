// The editor as a musician meets it in a host: whole values, a truthful state when it opens, looks that
// stay with their own instance, recorded handle drags, no work when idle, and handles that can be reached.
#include "support/EditorFixture.h"
#include "support/ProcessorInspector.h"
#include "ui/DragWaveform.h"
#include "ui/GrainLookAndFeel.h"

namespace
{
    class EditorFinishTest : public EditorFixture
    {
    protected:
        juce::MouseEvent mouseOn (juce::Component& target, juce::Point<float> where)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                     juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), 1, false);
        }
    };

    // Counts the host gestures of one parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0, changes = 0;
    };
} // namespace

// Every value box shows its whole value and unit at the ends of its range, at the specified font: the
// text is laid out exactly as the look-and-feel draws it, and no character is dropped for an ellipsis.
TEST_F (EditorFinishTest, EveryValueTextFitsWithItsUnit)
{
    openEditor();
    for (const auto* name : { "positionLSlider", "positionRSlider", "spreadSlider", "grainLenSlider",
                              "grainPitchSlider", "reverseChanceSlider", "voicesSlider", "panScatterSlider",
                              "deltaPosSlider", "deltaLenSlider", "deltaPitchSlider", "lfoRateSlider", "lfoDepthSlider",
                              "dryWetSlider", "outputGainSlider", "envDepthSlider" })
    {
        auto& slider = inspect->slider (name);
        auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr) << name;
        if (std::string (name) != "envDepthSlider")
        {
            EXPECT_FLOAT_EQ (valueBox->getFont().getHeight(), 14.0f) << name;
        }
        for (const double value : { slider.getMinimum(), slider.getMaximum(), 1999.99, -199.99 })
        {
            if (value < slider.getMinimum() || value > slider.getMaximum())
                continue;
            const auto text = slider.getTextFromValue (value);
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (valueBox->getFont(), text, 0.0f, 0.0f, static_cast<float> (valueBox->getWidth()),
                                  static_cast<float> (valueBox->getHeight()), valueBox->getJustificationType(), 1,
                                  valueBox->getMinimumHorizontalScale() > 0.0f ? valueBox->getMinimumHorizontalScale()
                                                                               : 1.0f);
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            EXPECT_EQ (drawn.removeCharacters (" "), text.removeCharacters (" ")) << name << " at " << value;
        }
    }
    EXPECT_TRUE (inspect->slider ("grainLenSlider").getTextFromValue (2000.0).endsWith (" ms"));
}

// Hosts close and reopen plug-in windows at will; a new window shows the source as the processor has it.
TEST_F (EditorFinishTest, AnEditorOpensOnTheProcessorsLiveAndFrozenState)
{
    processor->prepareToPlay (48000.0, 512);
    processor->switchLiveInputOn();
    processor->setFrozen (true);
    processor->setAuditioning (true);
    openEditor();

    EXPECT_TRUE (inspect->button ("liveButton").getToggleState());
    EXPECT_TRUE (inspect->button ("freezeButton").isEnabled());
    EXPECT_TRUE (inspect->button ("freezeButton").getToggleState());
    EXPECT_FALSE (processor->isAuditioning()) << "no window can be holding the audition button yet";

    processor->setFrozen (false);
    openEditor();
    EXPECT_TRUE (inspect->button ("liveButton").getToggleState());
    EXPECT_FALSE (inspect->button ("freezeButton").getToggleState());

    processor->switchLiveInputOff();
    openEditor();
    EXPECT_FALSE (inspect->button ("liveButton").getToggleState());
    EXPECT_FALSE (inspect->button ("freezeButton").isEnabled());
}

// Closing one instance's editor leaves another's look-and-feel as the default for its dialogs.
TEST_F (EditorFinishTest, ClosingOneEditorKeepsAnothersLookAndFeel)
{
    openEditor();
    GranulatorAudioProcessor second;
    auto other = std::make_unique<GranulatorAudioProcessorEditor> (second);
    const auto* otherLook = &other->getLookAndFeel();
    ASSERT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), otherLook);

    inspect.reset();
    editor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), otherLook);

    other.reset();
    EXPECT_EQ (dynamic_cast<GrainLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// A dialog left open when the window closes goes with it.
TEST_F (EditorFinishTest, DialogsCloseWithTheEditor)
{
    openEditor();
    inspect->button ("savePresetButton").onClick();
    ASSERT_NE (modalAlert(), nullptr);
    inspect.reset();
    editor.reset();
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
}

// A handle drag is one host gesture, as a knob's is, so hosts in touch or latch mode record it.
TEST_F (EditorFinishTest, AHandleDragIsOneGesture)
{
    openEditor();
    auto& view = inspect->waveform();
    auto* regionEnd = processor->getParameterTree().getParameter ("regionEnd");
    GestureCounter counter;
    regionEnd->addListener (&counter);

    const float x = view.handleX (false) - 2.0f;
    view.mouseDown (mouseOn (view, { x, 60.0f }));
    for (int step = 1; step <= 5; ++step)
        view.mouseDrag (mouseOn (view, { x - 40.0f * static_cast<float> (step), 60.0f }));
    view.mouseUp (mouseOn (view, { x - 200.0f, 60.0f }));

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_GE (counter.changes, 5);
    EXPECT_LT (processor->rawValue (Param::regionEnd), 80.0f);
    regionEnd->removeListener (&counter);
}

// With a file loaded and no audio running nothing the view draws changes, so it asks for no repaint.
TEST_F (EditorFinishTest, AnIdleViewDoesNotRepaint)
{
    processor->prepareToPlay (48000.0, 512);
    processor->loadAudioFile (writeAudioFile ("idle.wav").getFullPathName());
    openEditor();
    auto& view = inspect->waveform();
    view.timerCallback(); // the first look draws
    const int before = view.getRepaintRequests();
    for (int tick = 0; tick < 34; ++tick) // a second of 30 ms ticks
        view.timerCallback();
    EXPECT_EQ (view.getRepaintRequests(), before);

    processor->setRawParameter (Param::regionStart, 25.0f);
    view.timerCallback();
    EXPECT_EQ (view.getRepaintRequests(), before + 1) << "a change is drawn";
}

// Where the end handle runs under the LOAD button, a press on it reaches the handle, and the handle is
// drawn over the button.
TEST_F (EditorFinishTest, TheEndHandleWinsOverTheLoadButton)
{
    processor->prepareToPlay (48000.0, 512);
    processor->loadAudioFile (writeAudioFile ("under.wav").getFullPathName());
    openEditor();
    editor->setVisible (true);
    auto& view = inspect->waveform();
    auto& load = inspect->button ("loadButton");
    const float loadCentre = static_cast<float> (load.getBounds().getCentreX() - view.getX());
    processor->setRawParameter (Param::regionEnd, 100.0f * loadCentre / static_cast<float> (view.getWidth()));
    view.timerCallback();

    const juce::Point<int> press (load.getBounds().getCentreX(), load.getBounds().getCentreY());
    EXPECT_EQ (editor->getComponentAt (press), &view) << "the press goes to the handle, not the button";
    const juce::Point<int> awayFromHandle (load.getX() + 3, load.getBounds().getCentreY());
    EXPECT_EQ (editor->getComponentAt (awayFromHandle), &load) << "elsewhere the button works";

    const auto inView = (press - view.getPosition()).toFloat();
    view.mouseDown (mouseOn (view, inView));
    view.mouseDrag (mouseOn (view, inView - juce::Point<float> (100.0f, 0.0f)));
    view.mouseUp (mouseOn (view, inView - juce::Point<float> (100.0f, 0.0f)));
    EXPECT_LT (processor->rawValue (Param::regionEnd),
               100.0f * (loadCentre - 90.0f) / static_cast<float> (view.getWidth()));
}
