/*
 * Checks the plugin editor's window through EditorFixture, which supplies a processor, the opened
 * editor and an inspector that finds its children by name. The tests cover the window's size and
 * zoom limits, the lifetime of its look-and-feel, where every child sits, the restyled
 * envelope-depth knob, the shared logo, the painted colours, the two-tone title, the LFO tint, the
 * enabling of the variation knobs and the preset combo's modified marker. Several checks call
 * render() first, because the enabling and the combo text are expected to follow a paint. A
 * derived fixture loads files, feeds live input, opens dialogs and saves pictures for a look by
 * eye.
 */
#include "support/EditorFixture.h"

namespace
{
    // Every test in this fixture starts with the editor already open.
    class EditorWindowTest : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            // Runs after the base SetUp, so whatever the fixture prepares exists before the editor
            // is built.
            openEditor();
        }
    };
} // namespace

TEST_F (EditorWindowTest, OpensAtItsLayoutSizeAndResizesOnlyWithinTheZoomRange)
{
    // 960 by 570 is the layout's full size, and the base for the zoom range checked below.
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 570);
    EXPECT_TRUE (editor->isResizable());

    // A host or the corner asks for any size; the window keeps the layout's shape between 75 and 200 %.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Each asked size against the expected result: 400x300 is below 75 %, giving 960*0.75 = 720 by
    // 570*0.75 = 427.5, about 428. 3000x2000 is capped at 200 %, giving 1920 by 1140. 1440x600
    // keeps the width, which is 150 %, and the height follows the shape: 570*1.5 = 855.
    const struct
    {
        juce::Rectangle<int> asked;
        int width, height;
    } cases[] = { { { 0, 0, 400, 300 }, 720, 428 },
                  { { 0, 0, 3000, 2000 }, 1920, 1140 },
                  { { 0, 0, 1440, 600 }, 1440, 855 } };
    for (const auto& c : cases)
    {
        auto bounds = c.asked;
        // The previous bounds are the editor's own, the limits are the whole desktop, and the four
        // flags say only the bottom and right edges are being dragged, as with the corner grip.
        constrainer->checkBounds (bounds, editor->getBounds(),
                                  juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true,
                                  true);
        // A tolerance of 2 allows for rounding when the constrainer keeps the aspect ratio.
        EXPECT_NEAR (bounds.getWidth(), c.width, 2) << c.asked.toString();
        EXPECT_NEAR (bounds.getHeight(), c.height, 2) << c.asked.toString();
    }
}

TEST_F (EditorWindowTest, InstallsItsLookAndFeelAsTheDefaultAndRemovesItOnClose)
{
    // The editor's look-and-feel is the inspector's instance, and that same instance is also the
    // process-wide default.
    EXPECT_EQ (&editor->getLookAndFeel(), &inspect->lookAndFeel());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &inspect->lookAndFeel());

    // The inspector goes before the editor, because it refers to the editor's children.
    inspect.reset();
    editor.reset();
    // Once the editor is gone, the default must not remain the editor's look-and-feel, which would
    // otherwise be left dangling.
    EXPECT_EQ (dynamic_cast<GrainLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorWindowTest, PlacesEveryChildAtItsBounds)
{
    struct Case
    {
        const char* member;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "menuButton", { 120, 2, 24, 26 } },
        { "prevPresetButton", { 148, 2, 26, 26 } },
        { "reloadPresetButton", { 916, 2, 42, 26 } },
        { "deletePresetButton", { 882, 2, 32, 26 } },
        { "savePresetButton", { 834, 2, 46, 26 } },
        { "nextPresetButton", { 806, 2, 26, 26 } },
        { "presetCombo", { 176, 2, 628, 26 } },
        { "waveform", { 1, 31, 958, 174 } },
        { "logo", { 920, 33, 36, 32 } },
        { "loadButton", { 710, 180, 70, 22 } },
        { "liveButton", { 786, 180, 70, 22 } },
        { "freezeButton", { 862, 180, 70, 22 } },
        { "footerLink", { 760, 555, 196, 13 } },
        { "positionLLabel", { 9, 252, 87, 14 } },
        { "positionLSlider", { 9, 266, 87, 86 } },
        { "positionRLabel", { 100, 252, 87, 14 } },
        { "positionRSlider", { 100, 266, 87, 86 } },
        { "spreadLabel", { 9, 390, 87, 14 } },
        { "spreadSlider", { 9, 404, 87, 70 } },
        { "linkButton", { 100, 404, 87, 24 } },
        { "monoButton", { 100, 436, 87, 24 } },
        { "grainLenLabel", { 200, 252, 87, 14 } },
        { "grainLenSlider", { 200, 266, 87, 86 } },
        { "grainPitchLabel", { 291, 252, 87, 14 } },
        { "grainPitchSlider", { 291, 266, 87, 86 } },
        { "reverseChanceLabel", { 200, 390, 87, 14 } },
        { "reverseChanceSlider", { 200, 404, 87, 70 } },
        { "windowTypeLabel", { 291, 390, 87, 14 } },
        { "windowTypeBox", { 291, 404, 87, 22 } },
        { "bpmSyncButton", { 291, 432, 87, 24 } },
        { "bpmDivLabel", { 291, 462, 87, 14 } },
        { "bpmDivBox", { 291, 476, 87, 22 } },
        { "pitchQuantizeLabel", { 291, 504, 87, 14 } },
        { "pitchQuantizeBox", { 291, 518, 87, 22 } },
        { "densityLabel", { 391, 504, 172, 14 } },
        { "densitySlider", { 391, 518, 172, 24 } },
        { "feedbackLabel", { 773, 456, 87, 14 } },
        { "feedbackSlider", { 773, 470, 87, 66 } },
        { "voicesLabel", { 391, 252, 87, 14 } },
        { "voicesSlider", { 391, 266, 87, 86 } },
        { "panScatterLabel", { 482, 252, 87, 14 } },
        { "panScatterSlider", { 482, 266, 87, 86 } },
        { "deltaPosLabel", { 391, 390, 57, 14 } },
        { "deltaPosSlider", { 391, 404, 57, 70 } },
        { "deltaLenLabel", { 450, 390, 57, 14 } },
        { "deltaLenSlider", { 450, 404, 57, 70 } },
        { "deltaPitchLabel", { 509, 390, 57, 14 } },
        { "deltaPitchSlider", { 509, 404, 57, 70 } },
        { "lfoOnButton", { 582, 252, 87, 24 } },
        { "lfoRateLabel", { 582, 284, 87, 14 } },
        { "lfoRateSlider", { 582, 298, 87, 70 } },
        { "lfoDepthLabel", { 582, 374, 87, 14 } },
        { "lfoDepthSlider", { 582, 388, 87, 70 } },
        { "lfoShapeLabel", { 582, 466, 87, 14 } },
        { "lfoShapeBox", { 582, 480, 87, 22 } },
        { "lfoTargetLabel", { 582, 508, 87, 14 } },
        { "lfoTargetBox", { 582, 522, 87, 22 } },
        { "envFollowButton", { 673, 252, 87, 24 } },
        { "envDepthSlider", { 673, 286, 87, 84 } },
        { "envTargetBox", { 673, 378, 87, 22 } },
        { "dryWetLabel", { 773, 252, 87, 14 } },
        { "dryWetSlider", { 773, 266, 87, 86 } },
        { "outputGainLabel", { 864, 252, 87, 14 } },
        { "outputGainSlider", { 864, 266, 87, 86 } },
        { "onOffButton", { 773, 390, 87, 24 } },
        { "randomButton", { 773, 422, 87, 24 } },
        { "playFileButton", { 864, 390, 87, 56 } },
    };

    // Equal counts mean the table lists every child, so a new, unplaced control makes this test
    // fail.
    EXPECT_EQ (std::size (cases), inspect->components().size());

    for (const auto& c : cases)
        EXPECT_EQ (inspect->component (c.member).getBounds(), c.bounds) << c.member;
}

TEST_F (EditorWindowTest, EnvelopeDepthIsRestyledAsAPurpleKnobOnEveryLayout)
{
    auto& depth = inspect->slider ("envDepthSlider");
    // Spoils the knob's style on purpose so that the following resized() has to restore it.
    depth.setSliderStyle (juce::Slider::LinearHorizontal);
    depth.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // The restyling is expected on every layout pass, not only when the editor is built.
    editor->resized();

    EXPECT_EQ (depth.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (depth.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (depth.isTextBoxEditable());
    // The text box is 83 by 14, below the knob.
    EXPECT_EQ (depth.getTextBoxWidth(), 83);
    EXPECT_EQ (depth.getTextBoxHeight(), 14);
    EXPECT_EQ (depth.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffbf5af2));
    // Values are shown with two decimals and a percent unit.
    EXPECT_EQ (depth.getTextFromValue (40.0), "40.00 %");
}

TEST_F (EditorWindowTest, ShowsTheEmbeddedLogo)
{
    // A reference dynamic_cast throws if the logo is not an ImageComponent, which fails the test.
    const auto image = dynamic_cast<juce::ImageComponent&> (inspect->component ("logo")).getImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 200);
    EXPECT_EQ (image.getHeight(), 174);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xfff7f7f7));

    // Decoded once per process: a second editor gets the very same picture.
    GranulatorAudioProcessor other;
    // A second editor is built on its own processor, independent of the fixture's.
    GranulatorAudioProcessorEditor second (other);
    EXPECT_TRUE (EditorInspector (second).component ("logo").isVisible());
    // juce::Image equality compares the shared pixel data, so this passes only if both editors
    // hold the same decoded image.
    EXPECT_EQ (dynamic_cast<juce::ImageComponent&> (EditorInspector (second).component ("logo")).getImage(), image);
}

TEST_F (EditorWindowTest, PaintsHeaderSectionsAndDivider)
{
    const auto picture = render();

    // Header probes sit at y 15, inside the header bar. The mark at x 7 lies just right of the bar
    // sample at x 3.
    EXPECT_TRUE (coloursClose (picture.getPixelAt (3, 15), juce::Colour (0xff1a1a1a)));  // header bar
    EXPECT_TRUE (coloursClose (picture.getPixelAt (7, 15), juce::Colour (0xffe05a4a)));  // header mark
    EXPECT_TRUE (coloursClose (picture.getPixelAt (60, 30), juce::Colour (0xff2a2a2a))); // header rule
    EXPECT_TRUE (coloursClose (picture.getPixelAt (3, 207), juce::Colour (0xff0d0d0d))); // window

    // Each section: its colour's strip at alpha 0x99 over the section fill, and the plain fill below.
    const juce::Colour accents[] = { juce::Colour (0xffe05a4a), juce::Colour (0xfff5a623), juce::Colour (0xff4cd964),
                                     juce::Colour (0xffbf5af2), juce::Colour (0xff0a84ff) };
    for (int i = 0; i < 5; ++i)
    {
        // Sections sit 191 pixels apart from x 5: for i = 2, x is 387, the strip is probed at
        // (537, 212) and the plain fill at (537, 549).
        const int x = 191 * i + 5;
        // The expected strip is the section fill blended toward the accent by 0x99/255, that is
        // 0.6.
        const auto strip = juce::Colour (0xff141414).interpolatedWith (accents[i], 0x99 / 255.0f);
        EXPECT_TRUE (coloursClose (picture.getPixelAt (x + 150, 212), strip)) << "section " << i;
        EXPECT_TRUE (coloursClose (picture.getPixelAt (x + 150, 549), juce::Colour (0xff141414))) << "section " << i;
    }

    // The divider between the LFO and the envelope-follower columns, a one-pixel line on x = 671 that
    // antialiasing may share with its left neighbour.
    const int divider = picture.getPixelAt (670, 300).getRed() + picture.getPixelAt (671, 300).getRed() - 2 * 0x14;
    EXPECT_NEAR (divider, 0x2a - 0x14, 3);
    // Five pixels right of the line the fill is plain again, so the divider is no wider than
    // expected.
    EXPECT_TRUE (coloursClose (picture.getPixelAt (676, 300), juce::Colour (0xff141414)));
}

TEST_F (EditorWindowTest, TitleIsTwoTone)
{
    const auto picture = render();

    // The scan covers x 14 to 109 and y 6 to 23, the title's area in the header.
    int coral = 0, white = 0, whiteInFirstWord = 0;
    for (int x = 14; x < 110; ++x)
    {
        for (int y = 6; y < 24; ++y)
        {
            const auto c = picture.getPixelAt (x, y);
            const bool isCoral = c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 100;
            const bool isWhite = c.getRed() > 170 && c.getGreen() > 170 && c.getBlue() > 170;
            coral += isCoral ? 1 : 0;
            white += isWhite ? 1 : 0;
            // Columns left of x 30 are taken as the first word, which must hold no white pixel at
            // all.
            whiteInFirstWord += (isWhite && x < 30) ? 1 : 0;
        }
    }

    // More than 40 pixels of each kind proves both colours are drawn, not just a stray edge.
    EXPECT_GT (coral, 40);
    EXPECT_GT (white, 40);
    EXPECT_EQ (whiteInFirstWord, 0);
}

TEST_F (EditorWindowTest, TintsTheLfoSectionWhileLfoIsOn)
{
    const juce::Point<int> emptySpot{ 720, 480 }; // right column of the LFO section, below every control
    const auto fill = juce::Colour (0xff141414);

    // Tolerance 0: with the LFO off, the spot is the exact section fill.
    EXPECT_TRUE (coloursClose (render().getPixelAt (emptySpot.x, emptySpot.y), fill, 0));

    setRaw ("lfoOn", 1.0f);
    // With the LFO on, the fill is blended toward the accent by 0x0a/255, about 0.04, with a
    // tolerance of 1.
    EXPECT_TRUE (coloursClose (render().getPixelAt (emptySpot.x, emptySpot.y),
                               fill.interpolatedWith (juce::Colour (0xffbf5af2), 0x0a / 255.0f), 1));

    // The other sections stay untinted.
    EXPECT_TRUE (coloursClose (render().getPixelAt (150, 549), fill, 0));
}

TEST_F (EditorWindowTest, VariationKnobsFollowTheVoiceCountOnPaint)
{
    const char* variation[] = { "deltaPosSlider", "deltaPosLabel",    "deltaLenSlider",
                                "deltaLenLabel",  "deltaPitchSlider", "deltaPitchLabel" };

    setRaw ("voices", 1.0f);
    // The enabling is checked after a paint, so each change of voices is followed by a render.
    render();
    for (auto* name : variation)
        EXPECT_FALSE (inspect->component (name).isEnabled()) << name;

    setRaw ("voices", 2.0f);
    render();
    for (auto* name : variation)
        EXPECT_TRUE (inspect->component (name).isEnabled()) << name;

    // Going back to one voice must disable the knobs again, so the state follows the value in both
    // directions.
    setRaw ("voices", 1.0f);
    render();
    for (auto* name : variation)
        EXPECT_FALSE (inspect->component (name).isEnabled()) << name;
}

TEST_F (EditorWindowTest, ModifiedMarkerFollowsTheValues)
{
    // The rest of the test expects the current preset to show as "B", with combo id 2.
    listThreePresets (1);
    auto& pm = processor->getPresetManager();
    // The snapshot is filled with the current values, so the editor sees them as matching the
    // preset: no marker.
    for (auto* param : processor->getParameters())
        pm.snapshot.add (param->getValue());
    // The combo is refreshed after the snapshot is filled, so its first state already compares
    // against it.
    editor->refreshPresetComboBox();
    auto& box = inspect->presetCombo();

    render();
    EXPECT_EQ (box.getText(), "B");

    const float before = raw ("grainLen");
    // A synchronous notification updates the parameter at once, before the render.
    inspect->slider ("grainLenSlider").setValue (900.0, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box.getText(), "B *");
    // Text that matches no item leaves the combo with no selected id.
    EXPECT_EQ (box.getSelectedId(), 0);

    // Back at the preset's value, the marker goes and the list's item is selected again.
    inspect->slider ("grainLenSlider").setValue (before, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box.getText(), "B");
    EXPECT_EQ (box.getSelectedId(), 2);

    // Choosing the preset again in the list loads it (its file holds the snapshot's values).
    inspect->slider ("grainLenSlider").setValue (900.0, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box.getText(), "B *");
    // Picking the item reloads the preset's file. Its values equal the snapshot, so the marker
    // goes.
    box.setSelectedId (2, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box.getText(), "B");

    // Without a name the marker stands on the unsaved label.
    pm.currentName.clear();
    inspect->slider ("grainLenSlider").setValue (1500.0, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box.getText(), "-- unsaved -- *");
}

TEST_F (EditorWindowTest, NoMarkerWithoutACurrentPreset)
{
    // -1 leaves the list without a current preset.
    listThreePresets (-1);
    auto& pm = processor->getPresetManager();
    for (auto* param : processor->getParameters())
        pm.snapshot.add (param->getValue());
    editor->refreshPresetComboBox();

    inspect->slider ("grainLenSlider").setValue (900.0, juce::sendNotificationSync);
    render();

    EXPECT_EQ (inspect->presetCombo().getSelectedId(), 0);
    // With nothing to compare against, changed values show no marker.
    EXPECT_FALSE (inspect->presetCombo().getText().endsWith (" *"));
}

namespace
{
    // Renders the window in the states a user meets most and keeps the pictures for a look by eye
    // (editor-pictures in the build folder).
    class EditorPicturesTest : public EditorWindowTest
    {
    protected:
        // Pixels in the waveform panel that are clearly green (the drawn source).
        static int greenPixelsInWaveform (const juce::Image& picture)
        {
            // Counts pixels in x 10 to 899 and y 40 to 199 whose green exceeds red by more than 60
            // and blue by more than 30.
            int count = 0;
            for (int y = 40; y < 200; ++y)
                for (int x = 10; x < 900; ++x)
                {
                    const auto c = picture.getPixelAt (x, y);
                    count += (c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 30) ? 1 : 0;
                }
            return count;
        }

        void feedLiveInput (int blocks)
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // Time runs on across blocks through b * 512 + i, so the tone has no jump at
                    // block edges. The signal is a 330 Hz sine shaped by a 3 Hz sine, with a peak
                    // of 0.6.
                    const double t = (b * 512 + i) / 44100.0;
                    const auto s = (float)(0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t) *
                                           std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t));
                    block.setSample (0, i, s);
                    block.setSample (1, i, s);
                }
                // The same buffer is refilled before each call, since processBlock may overwrite
                // it in place.
                processor->processBlock (block, midi);
            }
        }
    };
} // namespace

TEST_F (EditorPicturesTest, FreshFileAndLiveStates)
{
    const auto fresh = render();
    savePicture (fresh, "1-fresh");
    EXPECT_EQ (inspect->presetCombo().getSelectedId(), 0);
    EXPECT_TRUE (coloursClose (fresh.getPixelAt (790, 191), juce::Colour (0xff2c2c2e))); // LIVE, off

    // The processor is prepared before the file load, so the source is set up at 44.1 kHz.
    processor->prepareToPlay (44100.0, 512);
    editor->loadDialogFinished (writeAudioFile ("tone.wav").getFullPathName());
    setRaw ("regionStart", 20.0f);
    setRaw ("regionEnd", 70.0f);
    setRaw ("voices", 4.0f);
    listThreePresets (1);
    editor->refreshPresetComboBox();
    // Calling the timer directly updates the waveform without waiting on the message loop.
    inspect->waveform().timerCallback();

    const auto loaded = render();
    savePicture (loaded, "2-file-loaded");
    EXPECT_EQ (inspect->presetCombo().getText(), "B");
    EXPECT_GT (greenPixelsInWaveform (loaded), 2000);
    EXPECT_TRUE (inspect->component ("deltaPosSlider").isEnabled());

    inspect->button ("liveButton").setToggleState (true, juce::sendNotificationSync);
    feedLiveInput (120);
    // FREEZE is switched on only after LIVE has been fed 120 blocks, about 1.4 s of input.
    inspect->button ("freezeButton").setToggleState (true, juce::sendNotificationSync);
    setRaw ("lfoOn", 1.0f);
    inspect->waveform().timerCallback();

    const auto live = render();
    savePicture (live, "3-live-frozen-lfo");
    EXPECT_TRUE (coloursClose (live.getPixelAt (790, 191), juce::Colour (0xff8b1a1a))); // LIVE, on
    EXPECT_TRUE (coloursClose (live.getPixelAt (866, 191), juce::Colour (0xff1a3d5c))); // FREEZE, on
    EXPECT_GT (greenPixelsInWaveform (live), 2000);

    // Pairs the prepareToPlay above.
    processor->releaseResources();
}

TEST_F (EditorPicturesTest, SaveAndDeleteDialogs)
{
    listThreePresets (1);
    editor->refreshPresetComboBox();

    const auto current = processor->getPresetManager().currentName;
    ASSERT_TRUE (current.isNotEmpty());
    // Collects the texts of the alert's buttons in child order, so the comparisons also check
    // their order.
    auto buttonTexts = [] (juce::AlertWindow& alert) {
        juce::StringArray texts;
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
        return texts;
    };

    // Save: its title, a name field holding the current preset's name, Save and Cancel.
    editor->openSaveDialog();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Save Preset");
    EXPECT_EQ (modalAlert()->getTextEditorContents ("name"), current);
    EXPECT_EQ (buttonTexts (*modalAlert()), juce::StringArray ({ "Save", "Cancel" }));
    savePicture (modalAlert()->createComponentSnapshot (modalAlert()->getLocalBounds()), "4-save-dialog");
    // Each alert is closed before the next opens, so modalAlert() returns the new one.
    closeModalAlerts();

    // Delete: its title, Delete and Cancel.
    editor->openDeleteDialog();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Delete Preset");
    EXPECT_EQ (buttonTexts (*modalAlert()), juce::StringArray ({ "Delete", "Cancel" }));
    savePicture (modalAlert()->createComponentSnapshot (modalAlert()->getLocalBounds()), "5-delete-dialog");
    closeModalAlerts();

    // The help menu's result 2 is expected to open the About box.
    editor->helpMenuFinished (2);
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "About MoteKiln2");
    savePicture (modalAlert()->createComponentSnapshot (modalAlert()->getLocalBounds()), "6-about");
}

// The values that used to be cut off, and the end handle under the LOAD button: kept for a look by eye
// (and, as editor-worst-values.png, for the README).
TEST_F (EditorPicturesTest, WorstValuesAndAHandleUnderTheSourceButtons)
{
    processor->prepareToPlay (44100.0, 512);
    editor->loadDialogFinished (writeAudioFile ("tone.wav").getFullPathName());
    setRaw ("grainLen", 2000.0f);
    setRaw ("grainPitch", -200.0f);
    setRaw ("voices", 6.0f);
    setRaw ("deltaPos", 100.0f);
    setRaw ("deltaLen", 100.0f);
    setRaw ("deltaPitch", 200.0f);
    setRaw ("outputGain", 200.0f);
    setRaw ("regionStart", 12.0f);
    setRaw ("regionEnd", 78.0f);
    inspect->waveform().timerCallback();
    // The layout is redone after the values change, before the picture is taken.
    editor->resized();

    const auto picture = render();
    savePicture (picture, "7-worst-values");
    EXPECT_GT (greenPixelsInWaveform (picture), 2000);
}
