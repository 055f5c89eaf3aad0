/*
 * Checks that the editor's controls and the processor's parameters stay tied both ways: each knob,
 * toggle and combo box is moved and the raw parameter checked, then the parameter is set and the
 * control checked to follow. Further tests cover captions, units, colours, tooltips and the
 * tooltip window's lifetime, typed-text parsing, the rule that Mono disables Link and Spread, the
 * LIVE and FREEZE buttons, the load dialog's outcome and the hold-to-play button. Controls are
 * found by member name through the fixture's inspector, and raw and setRaw work in each
 * parameter's own units. One test builds its own processor with mono buses to check that a single
 * output channel forces mono on the editor.
 */
#include "support/ProcessorInspector.h"
#include "support/EditorFixture.h"

namespace
{
    class EditorControlsTest : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            // The fixture's own set-up runs first, then the editor is opened, so editor and
            // inspect are valid in every test body.
            EditorFixture::SetUp();
            openEditor();
        }
    };

    // Counts the parameter changes the host is told about, per parameter index.
    struct HostEar : juce::AudioProcessorListener
    {
        // operator[] inserts a zero count for an index seen the first time, so each notification
        // adds exactly one for its parameter.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, int> changes;
    };

    int parameterIndex (GranulatorAudioProcessor& processor, const juce::String& id)
    {
        // The id must name a parameter in the tree; the index returned is the one the host
        // listener receives.
        return processor.getParameterTree().getParameter (id)->getParameterIndex();
    }
} // namespace

TEST_F (EditorControlsTest, KnobsMoveTheirParametersAndFollowThem)
{
    struct Case
    {
        const char* slider;
        const char* parameter;
        float first, second;
    };
    const Case cases[] = {
        { "positionLSlider", "positionL", 30.0f, 70.0f },
        { "positionRSlider", "positionR", 40.0f, 10.0f },
        { "spreadSlider", "spread", 20.0f, 90.0f },
        { "grainLenSlider", "grainLen", 500.0f, 1200.0f },
        { "grainPitchSlider", "grainPitch", -150.0f, 50.0f },
        { "reverseChanceSlider", "reverseChance", 25.0f, 75.0f },
        { "voicesSlider", "voices", 4.0f, 9.0f },
        { "panScatterSlider", "panScatter", 60.0f, 15.0f },
        { "deltaPosSlider", "deltaPos", 33.0f, 66.0f },
        { "deltaLenSlider", "deltaLen", 12.0f, 88.0f },
        { "deltaPitchSlider", "deltaPitch", 150.0f, 20.0f },
        { "densitySlider", "density", 30.0f, 85.0f },
        { "feedbackSlider", "feedback", 45.0f, 90.0f },
        { "lfoRateSlider", "lfoRate", 2.5f, 12.0f },
        { "lfoDepthSlider", "lfoDepth", 10.0f, 95.0f },
        { "envDepthSlider", "envDepth", 45.0f, 5.0f },
        { "dryWetSlider", "dryWet", 35.0f, 80.0f },
        { "outputGainSlider", "outputGain", 150.0f, 40.0f },
    };

    for (const auto& c : cases)
    {
        auto& slider = inspect->slider (c.slider);
        const auto* param = processor->getParameterTree().getParameter (c.parameter);
        const auto range = processor->getParameterTree().getParameterRange (c.parameter);

        // The knob's range is the parameter's range exactly, so the knob can reach every value the
        // parameter holds and no other.
        EXPECT_EQ (slider.getMinimum(), range.start) << c.slider;
        EXPECT_EQ (slider.getMaximum(), range.end) << c.slider;

        // A synchronous notification moves the parameter before setValue returns, so the check on
        // the next line needs no message loop.
        slider.setValue (c.first, juce::sendNotificationSync);
        EXPECT_NEAR (raw (c.parameter), c.first, 0.01f) << c.slider;

        // Setting the parameter moves the knob with no message loop in between, which also covers
        // presets and automation.
        setRaw (c.parameter, c.second);
        EXPECT_NEAR (slider.getValue(), c.second, 0.01f) << c.slider;

        // A double click returns the knob to the parameter's default.
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), range.convertFrom0to1 (param->getDefaultValue()), 0.01f)
            << c.slider;
    }
}

TEST_F (EditorControlsTest, TogglesMoveTheirParametersAndFollowThem)
{
    struct Case
    {
        const char* button;
        const char* parameter;
        const char* text;
        juce::uint32 onColour;
    };
    const Case cases[] = {
        { "linkButton", "link", "Link", 0xcce05a4a },
        { "monoButton", "mono", "Mono", 0xcce05a4a },
        { "bpmSyncButton", "bpmSync", "BPM", 0xccf5a623 },
        { "lfoOnButton", "lfoOn", "LFO ON", 0xd9bf5af2 },
        { "envFollowButton", "envFollow", "ENV FOLLOW", 0xd9bf5af2 },
        { "onOffButton", "onOff", "ON", 0xcc0a84ff },
        { "randomButton", "random", "RANDOM", 0xcc0a84ff },
    };

    for (const auto& c : cases)
    {
        auto& button = inspect->button (c.button);
        EXPECT_EQ (button.getButtonText(), c.text);
        EXPECT_TRUE (button.getClickingTogglesState()) << c.button;
        // The "on" colour is set per button; the expected values are full ARGB words.
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (c.onColour)) << c.button;

        // Toggle parameters are read as on above 0.5. Each button is flipped from whatever state
        // it starts in, then set back through the parameter, so every case ends where it began.
        const bool start = raw (c.parameter) > 0.5f;
        button.setToggleState (! start, juce::sendNotificationSync);
        EXPECT_EQ (raw (c.parameter) > 0.5f, ! start) << c.button;

        setRaw (c.parameter, start ? 1.0f : 0.0f);
        EXPECT_EQ (button.getToggleState(), start) << c.button;
    }
}

TEST_F (EditorControlsTest, ComboBoxesListTheirChoicesAndFollowTheirParameters)
{
    struct Case
    {
        const char* box;
        const char* parameter;
        juce::StringArray items;
    };
    const Case cases[] = {
        { "windowTypeBox", "windowType", { "Trapezoid", "Hann", "Gauss", "Expodec", "Rexpodec" } },
        { "bpmDivBox", "bpmDiv", { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bar", "4 bar" } },
        { "lfoShapeBox", "lfoShape", { "Sine", "Triangle", "S & H" } },
        { "lfoTargetBox", "lfoTarget", { "Position", "Pitch", "Length" } },
        { "envTargetBox", "envTarget", { "Position", "Level" } },
        { "pitchQuantizeBox", "pitchQuantize", { "Off", "Semitones", "Major", "Minor", "Pentatonic", "Fifths" } },
    };

    for (const auto& c : cases)
    {
        auto& box = inspect->box (c.box);
        // The mouse wheel does not change a box's selection, so scrolling the editor cannot change
        // a setting by accident.
        EXPECT_FALSE (wheelMovesSelection (box)) << c.box;
        EXPECT_EQ (box.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff1c1c1e)) << c.box;
        // A wrong item count stops the test here, since the per-item loop below would otherwise
        // read past the list.
        ASSERT_EQ (box.getNumItems(), c.items.size()) << c.box;

        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), c.items[i]) << c.box;
            // Item IDs start at 1, as a JUCE combo box cannot use ID 0, so the parameter's choice
            // i is item ID i + 1.
            EXPECT_EQ (box.getItemId (i), i + 1) << c.box;

            setRaw (c.parameter, (float)i);
            EXPECT_EQ (box.getText(), c.items[i]) << c.box;
        }

        // Choosing ID 1 writes choice 0: the ID-minus-one mapping holds in both directions.
        box.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (raw (c.parameter), 0.0f) << c.box;
    }
}

TEST_F (EditorControlsTest, WindowDivisionAndTypedValuesReachTheParameters)
{
    setRaw ("windowType", 1.0f);
    EXPECT_EQ (inspect->box ("windowTypeBox").getText(), "Hann");
    // ID 5 is the fifth choice, so the parameter becomes 4.
    inspect->box ("windowTypeBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (raw ("windowType"), 4.0f);

    // Without any earlier write, bpmDiv starts at choice 3, which the box shows as "1/4".
    EXPECT_EQ (raw ("bpmDiv"), 3.0f);
    EXPECT_EQ (inspect->box ("bpmDivBox").getText(), "1/4");
    setRaw ("bpmDiv", 7.0f);
    EXPECT_EQ (inspect->box ("bpmDivBox").getText(), "4 bar");

    // The value box under the knob takes typed text once it is confirmed.
    auto* valueBox = dynamic_cast<juce::Label*> (inspect->slider ("grainLenSlider").getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);
    EXPECT_TRUE (valueBox->isEditable());
    // A synchronous notification commits the typed text at once, as confirming an edit would.
    valueBox->setText ("250", juce::sendNotificationSync);
    EXPECT_NEAR (raw ("grainLen"), 250.0f, 0.001f);
    // After the commit the box shows the formatted value, unit included, not the bare "250" typed.
    EXPECT_TRUE (valueBox->getText().endsWith (" ms"));
}

TEST_F (EditorControlsTest, KnobsCarryCaptionSuffixColourAndValueBox)
{
    struct Case
    {
        const char* slider;
        const char* label;
        const char* caption;
        const char* suffix;
        juce::uint32 fill;
        int textBoxWidth;
    };
    const Case cases[] = {
        { "positionLSlider", "positionLLabel", "POS L", " %", 0xffe05a4a, 87 },
        { "positionRSlider", "positionRLabel", "POS R", " %", 0xffe05a4a, 87 },
        { "spreadSlider", "spreadLabel", "SPREAD", " %", 0xb2e05a4a, 87 },
        { "grainLenSlider", "grainLenLabel", "LENGTH", " ms", 0xfff5a623, 87 },
        { "grainPitchSlider", "grainPitchLabel", "PITCH", " %", 0xfff5a623, 87 },
        { "reverseChanceSlider", "reverseChanceLabel", "REVERSE", " %", 0xb2f5a623, 87 },
        { "voicesSlider", "voicesLabel", "VOICES", "", 0xff4cd964, 87 },
        { "panScatterSlider", "panScatterLabel", "PAN VAR", " %", 0xb24cd964, 87 },
        { "deltaPosSlider", "deltaPosLabel", "POS VAR", " %", 0xb24cd964, 57 },
        { "deltaLenSlider", "deltaLenLabel", "LEN VAR", " %", 0xb24cd964, 57 },
        { "deltaPitchSlider", "deltaPitchLabel", "PCH VAR", " %", 0xb24cd964, 57 },
        { "lfoRateSlider", "lfoRateLabel", "RATE", " Hz", 0xffbf5af2, 87 },
        { "lfoDepthSlider", "lfoDepthLabel", "DEPTH", " %", 0xffbf5af2, 87 },
        { "dryWetSlider", "dryWetLabel", "DRY/WET", " %", 0xff0a84ff, 87 },
        { "outputGainSlider", "outputGainLabel", "GAIN", " %", 0xff0a84ff, 87 },
    };

    for (const auto& c : cases)
    {
        auto& slider = inspect->slider (c.slider);
        auto& label = inspect->label (c.label);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << c.slider;
        // The unit comes with the parameter's text, once.
        const auto text = slider.getTextFromValue (slider.getMaximum());
        const juce::String unit (c.suffix);
        EXPECT_TRUE (unit.isEmpty() ? text.containsOnly ("0123456789")
                                    : text.endsWith (unit) && ! text.contains (unit + unit))
            << c.slider << ": " << text;
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (c.fill)) << c.slider;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << c.slider;
        // The three variation knobs have 57-pixel value boxes; every other knob has 87.
        EXPECT_EQ (slider.getTextBoxWidth(), c.textBoxWidth) << c.slider;
        EXPECT_EQ (slider.getTextBoxHeight(), 14) << c.slider;
        EXPECT_EQ (label.getText(), c.caption) << c.slider;
        EXPECT_TRUE (label.getFont().isBold()) << c.slider;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.5f) << c.slider;
    }

    // Lengths show two decimals before their unit, while voices show a bare integer.
    EXPECT_TRUE (inspect->slider ("grainLenSlider").getTextFromValue (250.0).endsWith ("250.00 ms"));
    EXPECT_EQ (inspect->slider ("voicesSlider").getTextFromValue (3.0), "3");

    // The rate knob keeps its skewed feel: the middle of its travel is far below the middle of its range.
    EXPECT_LT (inspect->slider ("lfoRateSlider").proportionOfLengthToValue (0.5), 5.0);
}

TEST_F (EditorControlsTest, ControlsShowTheirTooltips)
{
    struct Case
    {
        const char* member;
        const char* tip;
    };
    const Case cases[] = {
        { "positionLSlider", "POS L - read position in the buffer (left channel)" },
        { "positionRSlider", "POS R - read position in the buffer (right channel)" },
        { "spreadSlider", "SPREAD - stereo distance between L and R positions" },
        { "linkButton", "Link - lock L and R positions together" },
        { "monoButton", "Mono - force mono output (L = R)" },
        { "grainLenSlider", "LENGTH - grain duration in milliseconds" },
        { "grainPitchSlider", "PITCH - grain playback speed (100% = original pitch)" },
        { "reverseChanceSlider", "REVERSE - probability (%) of playing each grain backwards" },
        { "windowTypeBox", "WINDOW - grain envelope shape" },
        { "bpmSyncButton", "BPM - sync grain length to host tempo" },
        { "bpmDivBox", "DIVISION - note subdivision when BPM sync is active" },
        { "voicesSlider", "VOICES - number of simultaneous grain voices" },
        { "panScatterSlider", "PAN VAR - random stereo pan variation per grain" },
        { "deltaPosSlider", "POS VAR - random position offset between voices (%)" },
        { "deltaLenSlider", "LEN VAR - random length variation between voices (%)" },
        { "deltaPitchSlider", "PCH VAR - random pitch variation between voices (%)" },
        { "lfoOnButton", "LFO - enable low-frequency oscillator modulation" },
        { "lfoRateSlider", "RATE - LFO speed in Hz" },
        { "lfoDepthSlider", "DEPTH - LFO modulation amount (%)" },
        { "lfoShapeBox", "SHAPE - LFO waveform: Sine, Triangle, or Sample & Hold" },
        { "lfoTargetBox", "TARGET - which parameter the LFO modulates" },
        { "envFollowButton", "ENV FOLLOW - modulate a parameter based on input level" },
        { "envDepthSlider", "DEPTH - envelope follower modulation amount (%)" },
        { "envTargetBox", "TARGET - Position: shifts read head  /  Level: scales output" },
        { "dryWetSlider", "DRY/WET - blend between dry input and granular output" },
        { "outputGainSlider", "GAIN - output level (0-200%)" },
        { "onOffButton", "ON - enable or bypass the granulator" },
        { "randomButton", "RANDOM - randomise grain position on each new grain" },
        { "pitchQuantizeBox",
          "SCALE - moves each grain's pitch to the nearest note of a scale (root: the original pitch)" },
        { "densitySlider", "DENSITY - share of time each voice sounds; lower leaves rests between grains" },
        { "feedbackSlider", "FEEDBACK - with LIVE on, feeds the granular output back into the capture (%)" },
        { "loadButton", "LOAD - load an audio file (WAV, AIFF, FLAC, Ogg, MP3) for granulation" },
        { "liveButton", "LIVE - capture live audio input as the grain source" },
        { "freezeButton", "FREEZE - lock the live capture buffer (granulate a snapshot)" },
        { "menuButton", "MoteKiln2 menu" },
        { "prevPresetButton", "Previous preset" },
        { "presetCombo", "Select a preset" },
        { "nextPresetButton", "Next preset" },
        { "savePresetButton", "Save current settings as a preset" },
        { "deletePresetButton", "Delete the current preset" },
        { "reloadPresetButton", "Reload the current preset (discard unsaved changes)" },
        { "waveform", "Drag an audio file here - drag the amber handles to set the region" },
        { "playFileButton", "Play file - hold to listen to the source" },
        { "windowTypeLabel", "" },
        { "positionLLabel", "" },
    };

    for (const auto& c : cases)
    {
        // Every listed member must be a tooltip client; one that is not stops the test. Captions
        // such as windowTypeLabel are expected to carry no tip.
        auto* client = dynamic_cast<juce::TooltipClient*> (&inspect->component (c.member));
        ASSERT_NE (client, nullptr) << c.member;
        EXPECT_EQ (client->getTooltip(), c.tip) << c.member;
    }

    // A box's text field shows the box's tip.
    auto& window = inspect->box ("windowTypeBox");
    // A combo box shows its text through a child Label, which carries the box's tip so hovering
    // the text shows it too.
    for (auto* child : window.getChildren())
    {
        if (auto* text = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (text->getTooltip(), "WINDOW - grain envelope shape");
        }
    }

    // The tooltip window exists while the pointer is over the editor (it polls the mouse on timers of
    // its own, which an idle window should not pay for) and belongs to the editor.
    EXPECT_EQ (inspect->tooltipWindow(), nullptr);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto over = inspect->component ("voicesSlider").getBounds().getCentre().toFloat();
    // Entering the editor creates the window as the editor's child.
    editor->mouseEnter (
        juce::MouseEvent (mouse, over, {}, {}, {}, {}, {}, {}, editor.get(), editor.get(), {}, over, {}, 0, false));
    ASSERT_NE (inspect->tooltipWindow(), nullptr);
    EXPECT_EQ (inspect->tooltipWindow()->getParentComponent(), editor.get());
    const juce::Point<float> inside (10.0f, 300.0f), outside (-20.0f, -20.0f);
    // An exit reported at a point still inside the editor, as when the pointer passes onto a child
    // control, keeps the window; only an exit at a point outside, here (-20, -20), removes it.
    editor->mouseExit (
        juce::MouseEvent (mouse, inside, {}, {}, {}, {}, {}, {}, editor.get(), editor.get(), {}, inside, {}, 0, false));
    EXPECT_NE (inspect->tooltipWindow(), nullptr) << "moving between controls keeps it";
    editor->mouseExit (juce::MouseEvent (mouse, outside, {}, {}, {}, {}, {}, {}, editor.get(), editor.get(), {},
                                         outside, {}, 0, false));
    EXPECT_EQ (inspect->tooltipWindow(), nullptr);
}

// Typed values are read with their units; text that is no value of the knob leaves it where it was.
TEST_F (EditorControlsTest, TypedValuesUnderstandUnitsAndIgnoreJunk)
{
    const struct
    {
        const char* slider;
        float before;
        const char* typed;
        // When expected is negative, the typed text is not a value of that knob and the knob's
        // current value must come back.
        double expected; // negative: unchanged
    } cases[] = {
        { "grainLenSlider", 300.0f, "1 s", 1000.0 },  { "grainLenSlider", 300.0f, "1000 ms", 1000.0 },
        { "grainLenSlider", 300.0f, "0.25s", 250.0 }, { "grainLenSlider", 300.0f, "450", 450.0 },
        { "grainLenSlider", 300.0f, "abc", -1.0 },    { "grainLenSlider", 300.0f, "5 Hz", -1.0 },
        { "grainLenSlider", 300.0f, "", -1.0 },       { "lfoRateSlider", 3.0f, "0.5 Hz", 0.5 },
        { "lfoRateSlider", 3.0f, "2 kHz", 20.0 },     { "lfoRateSlider", 3.0f, "fast", -1.0 },
        { "dryWetSlider", 80.0f, "50 %", 50.0 },      { "dryWetSlider", 80.0f, "50%", 50.0 },
        { "dryWetSlider", 80.0f, "half", -1.0 },      { "voicesSlider", 4.0f, "7", 7.0 },
    };
    for (const auto& c : cases)
    {
        auto& slider = dynamic_cast<juce::Slider&> (inspect->component (c.slider));
        slider.setValue (c.before, juce::sendNotificationSync);
        // Each case first sets its knob to "before", so a rejected text is seen to return that
        // value. "1 s" reads as 1000 ms, "0.25s" as 250, and "5 Hz" is rejected for a length. For
        // "2 kHz" the unit is read and 20 is expected back, not 2000.
        const double expected = c.expected < 0.0 ? static_cast<double> (c.before) : c.expected;
        EXPECT_NEAR (slider.getValueFromText (c.typed), expected, 1e-3) << c.slider << " \"" << c.typed << "\"";
    }
}

TEST_F (EditorControlsTest, MonoDisablesLinkAndSpreadOnEveryChange)
{
    auto& mono = inspect->button ("monoButton");
    // Spread's slider and caption must always be enabled together with Link; the lambda checks
    // that and returns Link's state.
    const auto linkSpreadEnabled = [this] {
        const bool link = inspect->component ("linkButton").isEnabled();
        EXPECT_EQ (inspect->component ("spreadSlider").isEnabled(), link);
        EXPECT_EQ (inspect->component ("spreadLabel").isEnabled(), link);
        return link;
    };

    ASSERT_TRUE (linkSpreadEnabled());

    mono.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (raw ("mono"), 1.0f);
    EXPECT_FALSE (linkSpreadEnabled());

    mono.setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (linkSpreadEnabled());

    // A change arriving through the parameter (preset, automation) does the same.
    setRaw ("mono", 1.0f);
    EXPECT_FALSE (linkSpreadEnabled());
    setRaw ("mono", 0.0f);
    EXPECT_TRUE (linkSpreadEnabled());
    // In stereo the Mono button itself stays usable.
    EXPECT_TRUE (mono.isEnabled());
}

// The enablement rule holds when the editor opens with Mono on, as it does when Mono is clicked.
TEST_F (EditorControlsTest, EditorOpenedWithMonoOnDisablesLinkAndSpread)
{
    // Mono is set before a new editor is opened, so the rule must be applied when the editor is
    // built, not only on a change.
    setRaw ("mono", 1.0f);
    openEditor();

    EXPECT_TRUE (inspect->button ("monoButton").getToggleState());
    EXPECT_FALSE (inspect->component ("linkButton").isEnabled());
    EXPECT_FALSE (inspect->component ("spreadSlider").isEnabled());
    EXPECT_FALSE (inspect->component ("spreadLabel").isEnabled());
}

TEST_F (EditorControlsTest, StereoOutputLeavesTheSingleChannelFlagAlone)
{
    // With two output channels the single-channel flag stays off and mono is not forced.
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (internals (*processor).singleOutputChannel().load());
    EXPECT_EQ (raw ("mono"), 0.0f);
    EXPECT_TRUE (inspect->component ("monoButton").isEnabled());
}

TEST (EditorSingleOutputTest, MonoProcessorForcesMonoLinkAndNoSpread)
{
    // The GUI initialiser is declared first, so it outlives the processor and the editor built
    // after it.
    juce::ScopedJuceInitialiser_GUI gui;
    GranulatorAudioProcessor processor;

    juce::AudioProcessor::BusesLayout mono;
    // A mono input and a mono output bus give the processor a single output channel.
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    // Spread starts non-zero, so resetting it to 0 can be seen and must reach the host.
    processor.setRawParameter ("spread", 70.0f);

    HostEar host;
    // The host listener is attached before the editor is built, so changes made while the editor
    // opens are counted.
    processor.addListener (&host);
    {
        // The editor lives in an inner scope, so it is destroyed before the listener is removed.
        GranulatorAudioProcessorEditor editor (processor);
        EditorInspector inspect (editor);

        EXPECT_TRUE (internals (processor).singleOutputChannel().load());
        EXPECT_EQ (processor.rawValue ("mono"), 1.0f);
        EXPECT_EQ (processor.rawValue ("link"), 1.0f);
        EXPECT_EQ (processor.rawValue ("spread"), 0.0f);

        // At least one notification for each forced parameter, so the host's view of mono, link
        // and spread matches the processor's.
        EXPECT_GE (host.changes[parameterIndex (processor, "mono")], 1);
        EXPECT_GE (host.changes[parameterIndex (processor, "link")], 1);
        EXPECT_GE (host.changes[parameterIndex (processor, "spread")], 1);

        for (auto* name : { "monoButton", "linkButton", "spreadSlider", "spreadLabel" })
            EXPECT_FALSE (inspect.component (name).isEnabled()) << name;
        EXPECT_TRUE (inspect.button ("monoButton").getToggleState());
        EXPECT_TRUE (inspect.button ("linkButton").getToggleState());

        // Nothing re-enables them while this editor lives, not even switching mono off and on.
        inspect.button ("monoButton").setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (inspect.component ("monoButton").isEnabled());
    }
    processor.removeListener (&host);
}

TEST_F (EditorControlsTest, LiveAndFreezeSwitchTheCapture)
{
    auto& live = inspect->button ("liveButton");
    auto& freeze = inspect->button ("freezeButton");

    EXPECT_TRUE (live.getClickingTogglesState());
    EXPECT_EQ (live.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff8b1a1a));
    EXPECT_EQ (freeze.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff1a3d5c));
    // FREEZE stays disabled until LIVE is on.
    EXPECT_FALSE (freeze.isEnabled());

    // The capture is switched on a prepared processor; releaseResources at the end pairs with this
    // call.
    processor->prepareToPlay (44100.0, 512);

    live.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (internals (*processor).isLive().load());
    EXPECT_TRUE (freeze.isEnabled());

    freeze.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (internals (*processor).isFrozen().load());
    freeze.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (internals (*processor).isFrozen().load());

    // Switching live off while frozen clears and disables FREEZE and the frozen state.
    freeze.setToggleState (true, juce::sendNotificationSync);
    live.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (internals (*processor).isLive().load());
    EXPECT_FALSE (internals (*processor).isFrozen().load());
    EXPECT_FALSE (freeze.getToggleState());
    EXPECT_FALSE (freeze.isEnabled());

    processor->releaseResources();
}

TEST_F (EditorControlsTest, LoadTurnsLiveOffQuietlyAndLoadsOnlyExistingFiles)
{
    auto& live = inspect->button ("liveButton");
    auto& freeze = inspect->button ("freezeButton");
    processor->prepareToPlay (44100.0, 512);

    live.setToggleState (true, juce::sendNotificationSync);
    freeze.setToggleState (true, juce::sendNotificationSync);

    int liveActions = 0;
    int freezeActions = 0;
    // The click actions are replaced by counters, so the test can show that loading a file does
    // not run them.
    live.onClick = [&liveActions] { ++liveActions; };
    freeze.onClick = [&freezeActions] { ++freezeActions; };

    // Opens the chooser and returns at once; the results are handed to loadDialogFinished by hand
    // below.
    inspect->button ("loadButton").onClick(); // opens the (non-native, here) chooser and returns

    // What the chooser hands back: a cancel, a folder - neither changes anything, live and frozen stay on.
    const auto pathBefore = processor->getStateTree().getProperty ("path").toString();
    inspect->waveform().waveformDirty = false;
    // An empty path stands for a cancelled dialog; the fixture's folder, a directory, must be
    // rejected in the same way.
    editor->loadDialogFinished ({});
    editor->loadDialogFinished (folder.getFullPathName());
    EXPECT_FALSE (inspect->waveform().waveformDirty);
    EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), pathBefore);
    EXPECT_TRUE (internals (*processor).isLive().load()) << "a cancelled dialog changed the sound";
    EXPECT_TRUE (internals (*processor).isFrozen().load());
    EXPECT_TRUE (live.getToggleState());
    EXPECT_TRUE (freeze.getToggleState());

    // A real file: live input goes off, quietly (the LIVE and FREEZE actions do not run), and it loads.
    const auto audio = writeAudioFile ("tone.wav");
    editor->loadDialogFinished (audio.getFullPathName());
    EXPECT_FALSE (internals (*processor).isLive().load());
    EXPECT_FALSE (internals (*processor).isFrozen().load());
    EXPECT_FALSE (live.getToggleState());
    EXPECT_FALSE (freeze.getToggleState());
    EXPECT_FALSE (freeze.isEnabled());
    EXPECT_EQ (liveActions, 0);
    EXPECT_EQ (freezeActions, 0);
    // A successful load marks the waveform stale and stores the new path.
    EXPECT_TRUE (inspect->waveform().waveformDirty);
    EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName());
    EXPECT_EQ (internals (*processor).sourceBuffer().getNumSamples(), 44100);

    processor->releaseResources();
}

TEST_F (EditorControlsTest, PlayFileAuditionsWhileHeldDown)
{
    auto& play = inspect->button ("playFileButton");
    EXPECT_EQ (play.getButtonText(), "Play file");
    EXPECT_FALSE (play.getClickingTogglesState());

    // Hovering alone does not start playback; only the pressed state does.
    play.setState (juce::Button::buttonOver);
    EXPECT_FALSE (internals (*processor).isPlayingFile().load());
    play.setState (juce::Button::buttonDown);
    EXPECT_TRUE (internals (*processor).isPlayingFile().load());
    play.setState (juce::Button::buttonOver);
    EXPECT_FALSE (internals (*processor).isPlayingFile().load());
    // A press followed by a return to the normal state stops playback too, not only a release back
    // to hover.
    play.setState (juce::Button::buttonDown);
    play.setState (juce::Button::buttonNormal);
    EXPECT_FALSE (internals (*processor).isPlayingFile().load());
}
