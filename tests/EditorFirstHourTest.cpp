// What a musician meets in the first hour: LOAD opens where the last file came from, a drop replaces a
// live capture as LOAD does, the save dialog takes typing at once and shows the name it will store, the
// handles grab on their whole shape, the editor says when BPM has no tempo, when there is no source and
// when the Standalone's input is muted, the menu opens the manual, and the modified marker follows the
// values and the file.
#include "presets/UserSettings.h"
#include "support/EditorFixture.h"
#include "support/ProcessorInspector.h"
#include "ui/DragWaveform.h"

namespace
{
    // Each test starts with an editor already open from SetUp. A test that needs the editor built
    // under other conditions calls openEditor again after arranging them.
    class EditorFirstHourTest : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            openEditor();
        }

        void TearDown() override
        {
            // findStandaloneInputMute is a static hook shared by every editor. One test points it
            // at a lambda that captures a local juce::Value by reference, so it is cleared here
            // before the next test builds an editor that would call it.
            GranulatorAudioProcessorEditor::findStandaloneInputMute = nullptr;
            EditorFixture::TearDown();
        }

        // Builds a single-click event at `where` in the target's own coordinates, with no modifier
        // keys and default pressure. The target is both the event component and the originator, so
        // handlers can be called directly without a real mouse.
        juce::MouseEvent mouseOn (juce::Component& target, juce::Point<float> where)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                     juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), 1, false);
        }

        // Presses at `where` in the waveform view and drags 40 pixels to the left.
        void pressAndDrag (juce::Point<float> where)
        {
            auto& view = inspect->waveform();
            view.mouseDown (mouseOn (view, where));
            view.mouseDrag (mouseOn (view, where - juce::Point<float> (40.0f, 0.0f)));
            // The release is sent at the same point as the last drag, so the drag ends where it
            // was taken and no further movement is implied.
            view.mouseUp (mouseOn (view, where - juce::Point<float> (40.0f, 0.0f)));
        }

        void processBlocks (int count)
        {
            // One stereo block of 512 samples is reused. Clearing it before each call feeds the
            // processor silence rather than the previous block's output.
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < count; ++b)
            {
                block.clear();
                processor->processBlock (block, midi);
            }
        }

        // Pixels of the waveform's centre band in the prompt's grey: the "DRAG & DROP  or  LOAD" line.
        int promptPixels()
        {
            // The coordinates below add the view's position, so they are in the rendered editor's
            // space and not the view's.
            const auto picture = render();
            const auto& view = inspect->waveform();
            const int centreX = view.getX() + view.getWidth() / 2;
            // A window 180 pixels wide and 16 rows high, starting 8 pixels below the view's
            // centre, is scanned. A pixel counts when coloursClose judges it within 24 of that
            // colour.
            const int textY = view.getY() + view.getHeight() / 2 + 8;
            int count = 0;
            for (int y = textY; y < textY + 16; ++y)
                for (int x = centreX - 90; x < centreX + 90; ++x)
                    count += coloursClose (picture.getPixelAt (x, y), juce::Colour (0xff8e8e93), 24) ? 1 : 0;
            return count;
        }
    };

    // A host's play head with a fixed tempo (or none).
    struct FixedTempo : juce::AudioPlayHead
    {
        // An empty optional still yields a PositionInfo, only without a tempo. This models a host
        // that has a play head but reports no BPM, unlike passing nullptr.
        std::optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm.has_value())
                info.setBpm (*bpm);
            return info;
        }
    };

    // Returns the dialog's first HintText child, or nullptr. In the save dialog this is the
    // preview shown under the name field.
    HintText* previewIn (juce::AlertWindow& dialog)
    {
        for (auto* child : dialog.getChildren())
            if (auto* hint = dynamic_cast<HintText*> (child))
                return hint;
        return nullptr;
    }

    // The button text must match exactly, so a renamed button makes the callers' ASSERT_NE fail
    // rather than pass on a different button.
    juce::TextButton* buttonIn (juce::AlertWindow& dialog, const juce::String& text)
    {
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }
} // namespace

TEST_F (EditorFirstHourTest, LoadOpensWhereTheLastFileCameFrom)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (UserSettings::readLastFolder(), home) << "the home folder the first time";

    const auto takes = folder.getChildFile ("takes");
    takes.createDirectory();
    const auto audio = writeAudioFile ("takes/TAKE_01.WAV");
    // This is called as if the file chooser returned the path. The parent folder "takes" becomes
    // the remembered one, and the settings file is written.
    editor->loadDialogFinished (audio.getFullPathName());
    EXPECT_EQ (UserSettings::readLastFolder(), takes);
    EXPECT_TRUE (UserSettings::getFile().existsAsFile());

    // A cancelled dialog, or a choice that is no file, leaves the remembered folder alone.
    editor->loadDialogFinished ({});
    // The fixture's folder is a directory, not a file, so this choice is ignored like the empty
    // one above.
    editor->loadDialogFinished (folder.getFullPathName());
    EXPECT_EQ (UserSettings::readLastFolder(), takes);
}

TEST_F (EditorFirstHourTest, ADropWhileLiveSwitchesLiveOffAsLoadDoes)
{
    auto& live = inspect->button ("liveButton");
    auto& freeze = inspect->button ("freezeButton");
    processor->prepareToPlay (44100.0, 512);
    // sendNotificationSync runs the buttons' click handlers at once, so the processor is live and
    // frozen before any blocks run.
    live.setToggleState (true, juce::sendNotificationSync);
    freeze.setToggleState (true, juce::sendNotificationSync);
    // Four blocks give the live ring something captured that the drop must replace.
    processBlocks (4);

    const auto audio = writeAudioFile ("dropped.wav");
    inspect->waveform().filesDropped ({ audio.getFullPathName() }, 100, 50);

    EXPECT_FALSE (internals (*processor).isLive().load()) << "the capture would overwrite the dropped file";
    EXPECT_FALSE (internals (*processor).isFrozen().load());
    EXPECT_FALSE (live.getToggleState());
    EXPECT_FALSE (freeze.getToggleState());
    EXPECT_FALSE (freeze.isEnabled());
    EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName());

    // The blocks after the drop leave the dropped file as the source.
    processBlocks (4);
    // After four more blocks the source still holds 44100 samples, so the live ring has not taken
    // the source back.
    EXPECT_EQ (internals (*processor).sourceBuffer().getNumSamples(), 44100);
    processor->releaseResources();
}

TEST_F (EditorFirstHourTest, SaveDialogTakesTypingAtOnceAndShowsTheStoredName)
{
    // listThreePresets(1) and the refresh give the dialog a name to offer. The highlighted range
    // (0, 1) below means that offered name is one character, fully selected.
    listThreePresets (1);
    editor->refreshPresetComboBox();
    editor->openSaveDialog();
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    auto* preview = previewIn (*dialog);
    ASSERT_NE (preview, nullptr);

    // The name field has the focus with the offered name selected: typing replaces it.
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 1));
    EXPECT_EQ (preview->getText(), "") << "the offered name is stored as it is";

    const juce::String longName = juce::String::repeatedString ("Shimmer", 40);
    struct Case
    {
        juce::String typed;
        const char* preview; // the start of what the dialog says under the field
        bool saves;
    };
    // An empty preview prefix matches any text under startsWith, so the "Pad" rows really check
    // only that Save stays enabled. "Bass/Lead?" traces to "Bass_Lead_", with the slash and
    // question mark each becoming an underscore. The long name is 7 × 40 = 280 characters.
    const Case cases[] = {
        { "Pad", "", true },
        { "  Pad  ", "", true },
        { "Bass/Lead?", "Saved as:\nBass_Lead_", true },
        { "~home", "Saved as:\n_home", true },
        { longName, "Too long for a file name; saved as:\n", true },
        { "..", "This name has nothing a file name can keep", false },
        { "   ", "Type a name", false },
    };
    for (const auto& c : cases)
    {
        // Passing true asks for a change notification, but it arrives through the message loop.
        // That is why each case dispatches messages before reading the preview.
        field->setText (c.typed, true);
        dispatchMessages (10); // the field reports its change through the message loop, as typing does
        EXPECT_TRUE (preview->getText().startsWith (c.preview)) << c.typed << ": " << preview->getText();
        ASSERT_NE (buttonIn (*dialog, "Save"), nullptr);
        EXPECT_EQ (buttonIn (*dialog, "Save")->isEnabled(), c.saves) << c.typed;
    }
    EXPECT_TRUE (preview->getText().isNotEmpty());
    field->setText ("Bass/Lead: take 2?", true);
    dispatchMessages (10);
    // The snapshot is saved for looking at by eye; nothing is asserted on it.
    savePicture (dialog->createComponentSnapshot (dialog->getLocalBounds()), "11-save-dialog-preview");

    // Typed over the selection and confirmed with Enter: saved under what was typed.
    field->setText ("B", juce::dontSendNotification);
    field->selectAll();
    field->insertTextAtCaret ("Night Drone");
    dispatchMessages (10);
    EXPECT_EQ (preview->getText(), "");
    // pressKey returns whether the dialog handled the key. Return is expected to act as Save and
    // close the modal box.
    EXPECT_TRUE (pressKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
    // A user preset lands in the User folder under the typed name with the .mkln extension.
    EXPECT_TRUE (PresetManager::getRootDir().getChildFile ("User/Night Drone.mkln").existsAsFile());
    EXPECT_EQ (processor->getPresetManager().currentName, "Night Drone");
}

TEST_F (EditorFirstHourTest, HandlesGrabOnTheirWholeTriangleAndLine)
{
    auto& view = inspect->waveform();
    const float h = static_cast<float> (view.getHeight());
    struct Case
    {
        const char* where;
        bool endHandle; // which handle the point is measured from
        float dx, y;
        const char* moves; // "start", "end" or "none"
    };
    // Each dx is measured from the chosen handle's x. Negative offsets from the end handle point
    // into the region, where its triangles sit, and y = 9 or h − 9 is near the top or bottom edge.
    // At mid-height, −14 falls between the two triangles and −30 lies past the tip, so neither may
    // grab.
    const Case cases[] = {
        { "middle of the end handle's top triangle", true, -9.0f, 9.0f, "end" },
        { "near the end handle's tip", true, -16.0f, 9.0f, "end" },
        { "middle of the end handle's bottom triangle", true, -9.0f, h - 9.0f, "end" },
        { "the end handle's line, half-way down", true, 6.0f, 0.5f * h, "end" },
        { "middle of the start handle's top triangle", false, 9.0f, 9.0f, "start" },
        { "the start handle's bottom tip", false, 16.0f, h - 9.0f, "start" },
        { "inside the region, between the end handle's triangles", true, -14.0f, 0.5f * h, "none" },
        { "beyond the end handle's tip", true, -30.0f, 9.0f, "none" },
    };
    for (const auto& c : cases)
    {
        // The region is reset and the view ticked before every case, so handleX reflects 20 and 70
        // and not the previous case's drag.
        setRaw ("regionStart", 20.0f);
        setRaw ("regionEnd", 70.0f);
        view.timerCallback();
        // handleX(true) gives the start handle and handleX(false) the end handle, hence the
        // negation of endHandle.
        const float x = view.handleX (! c.endHandle) + c.dx;
        pressAndDrag ({ x, c.y });
        // Any grab moves its handle by the 40-pixel drag, so an exact comparison with the reset
        // value tells whether it moved.
        const bool startMoved = raw ("regionStart") != 20.0f;
        const bool endMoved = raw ("regionEnd") != 70.0f;
        const std::string moved = startMoved ? "start" : (endMoved ? "end" : "none");
        EXPECT_EQ (moved, c.moves) << c.where;
        EXPECT_FALSE (startMoved && endMoved) << c.where;
    }

    // The grab area is the view's own: at 200 % a press on the triangle's middle in the window still lands on it.
    editor->setVisible (true);
    editor->setZoom (2.0f);
    setRaw ("regionEnd", 70.0f);
    view.timerCallback();
    // A point 9 pixels left of the end handle, near the top, is mapped into editor space at 2×
    // zoom and back. This shows hit testing and handleAt agree after scaling.
    const auto inWindow = editor->getLocalPoint (&view, juce::Point<float> (view.handleX (false) - 9.0f, 9.0f));
    EXPECT_EQ (editor->getComponentAt (inWindow.roundToInt()), &view);
    EXPECT_EQ (view.handleAt (view.getLocalPoint (editor.get(), inWindow)), DragWaveform::Handle::end);
}

TEST_F (EditorFirstHourTest, BpmSaysWhenItWaitsForATempoAndWhatPlays)
{
    processor->prepareToPlay (44100.0, 512);
    editor->loadDialogFinished (writeAudioFile ("tone.wav").getFullPathName());
    auto& hint = inspect->bpmHint();
    auto& bpm = inspect->button ("bpmSyncButton");
    EXPECT_FALSE (hint.isVisible()) << "nothing to say while BPM is off";

    // No play head at all (a Standalone), then a host that gives no tempo: BPM waits, LENGTH plays.
    FixedTempo host;
    // The same expectations are checked first with no play head and then with a play head that
    // gives no tempo.
    for (auto* playHead : { static_cast<juce::AudioPlayHead*> (nullptr), static_cast<juce::AudioPlayHead*> (&host) })
    {
        processor->setPlayHead (playHead);
        setRaw ("bpmSync", 1.0f);
        // The blocks let the processor read the play head. The view's tick then updates the hint
        // from what the processor found.
        processBlocks (2);
        inspect->waveform().timerCallback();
        EXPECT_TRUE (hint.isVisible());
        EXPECT_EQ (hint.getText(), "waiting for tempo");
        EXPECT_TRUE (bpm.getTooltip().contains ("waiting for a tempo")) << bpm.getTooltip();
    }

    // A tempo: the length that plays is a quarter note of it, whatever LENGTH says.
    host.bpm = 120.0;
    processBlocks (2);
    inspect->waveform().timerCallback();
    // A quarter note at 120 BPM is 60000 / 120 = 500 ms. At 92.5 BPM it is about 648.6 ms, so only
    // the tempo prefix is checked there.
    EXPECT_EQ (hint.getText(), "120 BPM: 500 ms");
    EXPECT_FALSE (bpm.getTooltip().contains ("waiting"));

    host.bpm = 92.5;
    processBlocks (2);
    inspect->waveform().timerCallback();
    EXPECT_TRUE (hint.getText().startsWith ("92.5 BPM: ")) << hint.getText();

    savePicture (render(), "8-bpm-tempo-hint");
    host.bpm.reset();
    processBlocks (2);
    inspect->waveform().timerCallback();
    savePicture (render(), "9-bpm-waiting-hint");

    setRaw ("bpmSync", 0.0f);
    EXPECT_FALSE (hint.isVisible());
    EXPECT_EQ (bpm.getTooltip(), "BPM - sync grain length to host tempo");
    // The play head is cleared before `host`, a local, goes out of scope, so the processor is not
    // left pointing at it.
    processor->setPlayHead (nullptr);
    processor->releaseResources();
}

TEST_F (EditorFirstHourTest, TheEmptySourcePromptShowsWheneverThereIsNoSource)
{
    processor->prepareToPlay (44100.0, 512);
    // The fresh window's count is the baseline each empty-source case must reproduce exactly.
    const int fresh = promptPixels();
    EXPECT_GT (fresh, 20) << "a fresh window asks for a file";

    struct Case
    {
        const char* state;
        std::function<void()> makeIt;
    };
    const Case cases[] = {
        { "streams running over an empty source", [this] { processor->prepareGranulator(); } },
        { "a live ring switched off before it captured anything",
          [this] {
              // LIVE is switched off before any block runs, so the ring never captured audio.
              inspect->button ("liveButton").setToggleState (true, juce::sendNotificationSync);
              inspect->button ("liveButton").setToggleState (false, juce::sendNotificationSync);
          } },
    };
    for (const auto& c : cases)
    {
        c.makeIt();
        processBlocks (4);
        inspect->waveform().timerCallback();
        EXPECT_EQ (promptPixels(), fresh) << c.state;
    }

    editor->loadDialogFinished (writeAudioFile ("tone.wav").getFullPathName());
    inspect->waveform().timerCallback();
    // Fewer than 5 leaves room for a few waveform pixels that happen to fall near the prompt
    // colour.
    EXPECT_LT (promptPixels(), 5) << "a file is shown, not the prompt";
    processor->releaseResources();
}

TEST_F (EditorFirstHourTest, TheStandalonesMutedInputIsNamedOnLive)
{
    juce::Value muted (true);
    // The hook returns the address of a local Value, so its state drives the tooltip. TearDown
    // clears the hook.
    GranulatorAudioProcessorEditor::findStandaloneInputMute = [&muted] { return &muted; };
    // The editor opened in SetUp was built before the hook was set, so a new one is opened to pick
    // it up.
    openEditor();
    auto& live = inspect->button ("liveButton");
    EXPECT_TRUE (live.getTooltip().contains ("input is muted")) << live.getTooltip();
    EXPECT_TRUE (live.getTooltip().contains ("untick \"Mute audio input\"")) << live.getTooltip();

    processor->prepareToPlay (44100.0, 512);
    live.setToggleState (true, juce::sendNotificationSync);
    processBlocks (8);
    inspect->waveform().timerCallback();
    savePicture (render(), "10-live-input-muted");

    muted = false;
    dispatchMessages (10); // a value tells its listeners through the message loop
    EXPECT_EQ (live.getTooltip(), "LIVE - capture live audio input as the grain source");
    muted = true;
    dispatchMessages (10);
    EXPECT_TRUE (live.getTooltip().contains ("input is muted"));
    processor->releaseResources();

    // A plug-in host has no such switch: LIVE keeps its plain tooltip.
    GranulatorAudioProcessorEditor::findStandaloneInputMute = [] { return static_cast<juce::Value*> (nullptr); };
    openEditor();
    EXPECT_EQ (inspect->button ("liveButton").getTooltip(), "LIVE - capture live audio input as the grain source");
}

TEST_F (EditorFirstHourTest, TheMenuOpensTheManualOrSaysWhereItIs)
{
    const auto places = GranulatorAudioProcessorEditor::manualLocations();
    ASSERT_FALSE (places.isEmpty());
    EXPECT_EQ (places[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".local/share/doc/motekiln2/manual/index.html"));
    EXPECT_TRUE (places.contains (juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("docs/manual/index.html")))
        << "built from source, the source tree's manual is found";

    const auto missing = folder.getChildFile ("nowhere/index.html");
    const auto manual = folder.getChildFile ("manual/index.html");
    manual.create();
    std::vector<juce::URL> opened;
    bool browserStarts = true;
    // The browser launcher is replaced by a recorder. It returns browserStarts, so the tests can
    // choose whether opening succeeds.
    inspect->launchBrowser() = [&] (const juce::URL& page) {
        opened.push_back (page);
        return browserStarts;
    };

    // Found, and a browser starts: the first manual that exists opens, nothing to say.
    editor->helpMenuFinished (1);
    closeModalAlerts();
    // The list is tried in order: the missing file is skipped and the existing manual opens.
    editor->openManual ({ missing, manual });
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened.back().getLocalFile(), manual);
    EXPECT_EQ (modalAlert(), nullptr);

    // Found, but no browser: the box says where it is.
    browserStarts = false;
    editor->openManual ({ missing, manual });
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_TRUE (modalAlert()->getDescription().contains (manual.getFullPathName())) << modalAlert()->getDescription();
    closeModalAlerts();

    // Not found: the box says where it should be.
    editor->openManual ({ missing });
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_TRUE (modalAlert()->getDescription().contains (missing.getFullPathName()));
    // The count is 3 because the browserless attempt was recorded as the third entry. The
    // not-found case launched nothing.
    EXPECT_EQ (opened.size(), 3u);
}

TEST_F (EditorFirstHourTest, TheModifiedMarkerFollowsTheValuesAndTheFile)
{
    processor->prepareToPlay (44100.0, 512);
    const auto kept = writeAudioFile ("kept.wav");
    const auto other = writeAudioFile ("other.wav");
    auto& pm = processor->getPresetManager();
    pm.presets.clear();
    // Take is added second, so it has combo ID 2, and it carries a file. Recipe has ID 1 and none.
    // The steps below treat 200 as Take's grainLen, so turning the knob back there clears the
    // marker.
    pm.presets.add ({ "Factory", "Recipe", writePreset ("Factory", "Recipe", 100.0f) });
    pm.presets.add ({ "User", "Take", writePreset ("User", "Take", 200.0f, kept.getFullPathName()) });
    ASSERT_TRUE (presetManagerLoadsPresets());
    editor->refreshPresetComboBox();
    auto& box = inspect->presetCombo();

    struct Step
    {
        const char* action;
        std::function<void()> doIt;
        const char* shows;
    };
    const auto drop = [this] (const juce::File& file) {
        inspect->waveform().filesDropped ({ file.getFullPathName() }, 0, 0);
    };
    // The marker follows the file only for a preset that keeps one. Loading into Recipe leaves
    // "Recipe" unmarked, and only its knob marks it.
    const Step steps[] = {
        { "a preset that keeps a file chosen", [&] { box.setSelectedId (2, juce::sendNotificationSync); }, "Take" },
        { "a knob turned", [&] { setRaw ("grainLen", 900.0f); }, "Take *" },
        { "the knob back at the preset's value", [&] { setRaw ("grainLen", 200.0f); }, "Take" },
        { "another file loaded", [&] { editor->loadDialogFinished (other.getFullPathName()); }, "Take *" },
        { "the preset chosen again", [&] { box.setSelectedId (2, juce::sendNotificationSync); }, "Take" },
        { "another file dropped", [&] { drop (other); }, "Take *" },
        { "the preset's own file dropped", [&] { drop (kept); }, "Take" },
        { "a preset without a file chosen", [&] { box.setSelectedId (1, juce::sendNotificationSync); }, "Recipe" },
        { "a file loaded into it", [&] { drop (other); }, "Recipe" },
        { "one of its knobs turned", [&] { setRaw ("grainLen", 900.0f); }, "Recipe *" },
    };
    for (const auto& step : steps)
    {
        step.doIt();
        // A render precedes each read, so any text update made while drawing has happened before
        // the box is checked.
        render();
        EXPECT_EQ (box.getText(), step.shows) << step.action;
    }

    // A name too long for the box gives way to the marker, which stays in sight.
    pm.currentName = juce::String::repeatedString ("Very Long Preset Name ", 12);
    render();
    // U+2026 is the ellipsis character. The name is cut with it, and " *" stays at the end rather
    // than being clipped.
    EXPECT_TRUE (box.getText().endsWith (juce::String::charToString (0x2026) + " *")) << box.getText();
    const juce::Label* text = nullptr;
    for (auto* child : box.getChildren())
        if ((text = dynamic_cast<const juce::Label*> (child)) != nullptr)
            break;
    ASSERT_NE (text, nullptr);
    // The label's font must fit the whole shown text within the label's width, so the marker is
    // not drawn off the edge.
    EXPECT_LE (text->getFont().getStringWidthFloat (box.getText()), static_cast<float> (text->getWidth()));
    processor->releaseResources();
}
