#include "presets/PresetManager.h"
#include "presets/UserSettings.h"
#include "support/EditorFixture.h"

#include <cstdlib>

namespace
{
    class EditorZoomTest : public EditorFixture
    {
    protected:
        void TearDown() override
        {
            unsetenv ("GDK_SCALE");
            EditorFixture::TearDown();
        }

        // Where a control lands in the window.
        juce::Rectangle<int> inWindow (const juce::String& name) const
        {
            auto& control = inspect->component (name);
            return editor->getLocalArea (&control, control.getLocalBounds());
        }

        // A new instance, as a host makes one for a reopened session; the old window goes first.
        void newInstance()
        {
            inspect.reset();
            editor.reset();
            processor = std::make_unique<GranulatorAudioProcessor>();
        }
    };
} // namespace

TEST_F (EditorZoomTest, EveryStepScalesTheWholeWindowAndDrawsItAtItsOwnResolution)
{
    openEditor();
    setRaw ("grainLen", 420.0f);
    const char* controls[] = { "presetCombo",   "waveform",      "loadButton",     "grainLenSlider", "grainLenLabel",
                               "windowTypeBox", "densitySlider", "envDepthSlider", "feedbackSlider", "playFileButton" };
    std::map<juce::String, juce::Rectangle<int>> atFull;
    for (const auto* name : controls)
        atFull[name] = inWindow (name);

    for (const float zoom : { 0.75f, 1.0f, 1.5f, 2.0f })
    {
        editor->setZoom (zoom);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (960 * zoom));
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (570 * zoom));
        EXPECT_FLOAT_EQ (editor->getZoom(), zoom);
        for (const auto* name : controls)
        {
            const auto expected = atFull[name].toFloat() * zoom;
            const auto actual = inWindow (name).toFloat();
            EXPECT_NEAR (actual.getX(), expected.getX(), 1.0f) << name << " at " << zoom;
            EXPECT_NEAR (actual.getY(), expected.getY(), 1.0f) << name << " at " << zoom;
            EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0f) << name << " at " << zoom;
            EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0f) << name << " at " << zoom;
        }

        // The picture at each step, for the eye; the header's colours land where the zoom puts them.
        const auto picture = render();
        savePicture (picture, "zoom-" + juce::String (juce::roundToInt (zoom * 100.0f)));
        EXPECT_TRUE (coloursClose (picture.getPixelAt (juce::roundToInt (7 * zoom), juce::roundToInt (15 * zoom)),
                                   juce::Colour (0xffe05a4a)));
        // The knob's value text stays inside its box at every step (the box is as wide as its column).
        auto& length = inspect->slider ("grainLenSlider");
        const auto text = length.getTextFromValue (length.getMaximum());
        EXPECT_LE (juce::Font (12.0f).getStringWidthFloat (text) * zoom,
                   static_cast<float> (inWindow ("grainLenSlider").getWidth()));
    }

    // The waveform is drawn afresh at 200 %: a one-pixel line stays one screen pixel, not two.
    editor->setZoom (2.0f);
    const auto picture = render();
    const auto waveform = inWindow ("waveform");
    int brightRows = 0;
    for (int y = waveform.getY(); y < waveform.getBottom(); ++y)
        if (picture.getPixelAt (waveform.getX() + 40, y).getBrightness() > 0.12f)
            ++brightRows;
    savePicture (picture.getClippedImage ({ 0, 0, 900, 500 }), "zoom-200-crop");
    EXPECT_GT (brightRows, 0);
}

TEST_F (EditorZoomTest, TheSessionKeepsItsZoomAndTheUserDefaultFillsIn)
{
    openEditor();
    editor->setZoom (1.5f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // A reopened session (a new instance restoring the state) opens at 150 %, or at the largest step
    // that fits where the screen is smaller (this test display's may be).
    newInstance();
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_FLOAT_EQ (processor->getEditorZoom(), 1.5f);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    float expected = 0.75f;
    for (const float step : GranulatorAudioProcessorEditor::kZoomSteps)
        if (step <= 1.5f && 960 * step <= area.getWidth() && 570 * step + 40 <= area.getHeight())
            expected = step;
    openEditor();
    EXPECT_FLOAT_EQ (editor->getZoom(), expected);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (960 * expected));

    // The user picks 125 % in the menu: it becomes the default for windows whose session holds none.
    editor->zoomChosen (1.25f);
    newInstance();
    openEditor();
    EXPECT_FLOAT_EQ (editor->getZoom(), 1.25f);
}

TEST_F (EditorZoomTest, AMissingOrBrokenSettingsFileMeansFullSize)
{
    const auto file = UserSettings::getFile();
    const char* contents[] = { nullptr,
                               "",
                               "garbage \x01\x02",
                               "<MoteKiln2Settings zoom=\"abc\"/>",
                               "<MoteKiln2Settings zoom=\"9\"/>",
                               "<MoteKiln2Settings zoom=\"1e999\"/>",
                               "<Other zoom=\"1.5\"/>" };
    for (const auto* text : contents)
    {
        file.deleteFile();
        if (text != nullptr)
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (text));
        }
        EXPECT_FLOAT_EQ (UserSettings::readZoom(), 1.0f) << (text != nullptr ? text : "(missing)");
    }

    // Writing keeps the other entries, and a broken file is replaced whole.
    ASSERT_TRUE (UserSettings::writeLastFolder (folder));
    ASSERT_TRUE (UserSettings::writeZoom (1.75f));
    EXPECT_FLOAT_EQ (UserSettings::readZoom(), 1.75f);
    EXPECT_EQ (UserSettings::readLastFolder(), folder);
}

TEST_F (EditorZoomTest, ADesktopScaleTheFrameworkMissesIsMadeUpOnce)
{
    setenv ("GDK_SCALE", "2", 1);
    openEditor();
    // The framework's displays here carry no scale, so the editor applies the desktop's 2 itself; the
    // user's zoom (what is stored) stays what it was.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->scale, 1.0);
    editor->setZoom (1.0f);
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1140);
    EXPECT_FLOAT_EQ (editor->getZoom(), 1.0f);
    EXPECT_FLOAT_EQ (processor->getEditorZoom(), 1.0f);
    savePicture (render(), "zoom-desktop-scale-2");
}

TEST_F (EditorZoomTest, TabWalksTheControlsInReadingOrderAndArrowsStepTheFocusedKnob)
{
    openEditor();
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (&inspect->content());
    // Every stop is named; a knob's value box (where a value is typed) follows its knob.
    juce::StringArray titles;
    for (auto* component : order)
    {
        const auto title = component->getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << typeid (*component).name();
        if (title.endsWith (" value"))
            EXPECT_EQ (title, titles[titles.size() - 1] + " value");
        else
            titles.add (title);
    }

    // FREEZE waits for LIVE, so it is no stop yet.
    const juce::StringArray expected{ "Menu",
                                      "Previous preset",
                                      "Preset",
                                      "Next preset",
                                      "Save preset",
                                      "Delete preset",
                                      "Reset preset",
                                      "Waveform and region",
                                      "LOAD",
                                      "LIVE",
                                      "POS L",
                                      "POS R",
                                      "SPREAD",
                                      "Link",
                                      "Mono",
                                      "LENGTH",
                                      "PITCH",
                                      "REVERSE",
                                      "WINDOW",
                                      "BPM",
                                      "DIVISION",
                                      "SCALE",
                                      "VOICES",
                                      "PAN VAR",
                                      "POS VAR",
                                      "LEN VAR",
                                      "PCH VAR",
                                      "DENSITY",
                                      "LFO ON",
                                      "LFO RATE",
                                      "LFO DEPTH",
                                      "LFO SHAPE",
                                      "LFO TARGET",
                                      "ENV FOLLOW",
                                      "ENV DEPTH",
                                      "ENV TARGET",
                                      "DRY/WET",
                                      "GAIN",
                                      "ON",
                                      "RANDOM",
                                      "Play file",
                                      "FEEDBACK",
                                      "MoteKiln2 website" };
    EXPECT_EQ (titles, expected) << titles.joinIntoString (" | ");

    // A screen reader hears the value with its unit; the arrow keys move the knob by one step.
    auto& length = inspect->slider ("grainLenSlider");
    setRaw ("grainLen", 420.0f);
    dispatchMessages();
    // (The framework's slider handler reads its value as this text; it exists once the window is on screen.)
    EXPECT_EQ (length.getTextFromValue (length.getValue()), "420.00 ms");
    const double before = length.getValue();
    EXPECT_TRUE (length.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (length.getValue(), before);
    EXPECT_LE (length.getValue() - before, (length.getMaximum() - length.getMinimum()) / 50.0);
}

TEST_F (EditorZoomTest, TheReadmePicturesShowAFactoryPresetWithTheDemoTexture)
{
    // As a user meets it: the factory presets installed, one chosen, the demo's texture loaded and playing.
    const auto factory = PresetManager::getRootDir().getChildFile ("Factory");
    factory.createDirectory();
    for (const auto& preset :
         juce::File (MOTEKILN2_SOURCE_DIR "/presets/Factory").findChildFiles (juce::File::findFiles, false, "*.mkln"))
        preset.copyFileTo (factory.getChildFile (preset.getFileName()));
    newInstance();
    processor->prepareToPlay (48000.0, 512);
    openEditor();
    auto& presets = processor->getPresetManager();
    const int chosen = presets.findPreset ("Octave Shimmer", "Factory");
    ASSERT_GE (chosen, 0);
    presets.loadPresetByIndex (chosen);
    editor->refreshPresetComboBox();
    editor->loadDialogFinished (juce::File (MOTEKILN2_SOURCE_DIR "/examples/texture.wav").getFullPathName());
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        block.clear();
        processor->processBlock (block, midi);
    }
    inspect->waveform().timerCallback();
    EXPECT_EQ (inspect->presetCombo().getText(), "Octave Shimmer");

    editor->setZoom (1.0f);
    savePicture (render(), "readme");
    editor->setZoom (2.0f);
    const auto large = render();
    // The top left of the window at 200 %: the preset bar, the waveform and the first section.
    savePicture (large.getClippedImage ({ 0, 0, 960, 560 }), "readme-200-crop");
}
