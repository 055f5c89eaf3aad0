/*
 * Tests the editor's preset bar: the combo box that lists presets under folder headings, the
 * previous, next and reload buttons, the save and delete dialogs, and the help menu. Each test
 * opens the editor through the fixture and arranges the preset manager's list. It then drives
 * buttons through their onClick handlers, or calls the editor's dialog and menu completion methods
 * directly. Finally it checks the box, parameters, the state tree's "path" and any modal alert. A
 * box refresh is detected by growing the list behind the box's back and then comparing item count
 * with list size.
 */
#include "support/ProcessorInspector.h"
#include "support/EditorFixture.h"

namespace
{
    class EditorPresetBarTest : public EditorFixture
    {
    protected:
        // Runs the fixture's own setup before opening the editor, so every test starts with
        // processor, editor and inspector in place.
        void SetUp() override
        {
            EditorFixture::SetUp();
            openEditor();
        }

        // click calls the button's onClick directly, so the handler runs synchronously within the
        // test without any mouse events.
        juce::ComboBox& box() const { return inspect->presetCombo(); }
        void click (const char* button) const { inspect->button (button).onClick(); }

        // The box was rebuilt from the list since the list last changed.
        bool boxMatchesList() const { return box().getNumItems() == processor->getPresetManager().presets.size(); }

        // Changes the list behind the box's back, so that a later refresh shows.
        void addUnlistedPreset()
        {
            // Adds a fourth preset D in folder User with grainLen 400. The assertion confirms that
            // the box now lags the list, so a later true from boxMatchesList can only come from a
            // refresh.
            processor->getPresetManager().presets.add ({ "User", "D", writePreset ("User", "D", 400.0f) });
            ASSERT_FALSE (boxMatchesList());
        }
    };

    // Stepping through the list needs the preset manager's loadPresetByIndex, which is a placeholder on
    // branches without the preset library; there these tests report themselves skipped.
    class EditorPresetStepTest : public EditorPresetBarTest
    {
    protected:
        void SetUp() override
        {
            EditorPresetBarTest::SetUp();
            // The three presets are listed with index 1 current before the skip check, so subclass
            // tests start from a populated list with B current.
            listThreePresets (1);
            if (! presetManagerLoadsPresets())
                GTEST_SKIP() << "loadPresetByIndex does not load presets on this build";
        }
    };

    // Flattens one popup menu item to its id, text and separator flag, so tests can check the menu
    // by position.
    struct MenuEntry
    {
        int id;
        juce::String text;
        bool separator;
    };

    // MenuItemIterator walks only the top level here, so a submenu shows up as one entry and its
    // items are not visited.
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            entries.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isSeparator });
        return entries;
    }
} // namespace

TEST_F (EditorPresetBarTest, ListsPresetsUnderFolderHeadingsAndSelectsTheCurrentOne)
{
    // Before any list exists, the box is empty and shows its placeholder text.
    EXPECT_EQ (box().getNumItems(), 0);
    EXPECT_EQ (box().getTextWhenNothingSelected(), "-- no preset --");

    listThreePresets (2);
    editor->refreshPresetComboBox();

    struct Row
    {
        bool heading;
        const char* text;
        int id;
    };
    // Headings carry id 0, and preset rows carry list index plus one: A is 1, B is 2, C is 3.
    const Row expected[] = {
        { true, "Factory", 0 }, { false, "A", 1 }, { false, "B", 2 }, { true, "User", 0 }, { false, "C", 3 }
    };

    // The first pass only counts rows, so a length mismatch stops the test before the second loop
    // reads past the end of expected.
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu()); it.next();)
        rows.push_back ({ it.getItem().isSectionHeader, nullptr, it.getItem().itemID });

    ASSERT_EQ (rows.size(), std::size (expected));
    int i = 0;
    for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu()); it.next(); ++i)
    {
        EXPECT_EQ (it.getItem().isSectionHeader, expected[i].heading) << i;
        EXPECT_EQ (it.getItem().text, expected[i].text) << i;
        EXPECT_EQ (it.getItem().itemID, expected[i].id) << i;
    }

    // Current index 2 maps to id 3, which is C.
    EXPECT_EQ (box().getSelectedId(), 3);
    EXPECT_EQ (box().getText(), "C");
    EXPECT_FALSE (wheelMovesSelection (box()));

    // An index of -1 means no current preset, and after a refresh the box selects nothing (id 0).
    processor->getPresetManager().currentIndex = -1;
    editor->refreshPresetComboBox();
    EXPECT_EQ (box().getSelectedId(), 0);
}

TEST_F (EditorPresetStepTest, PreviousAndNextWrapAroundTheList)
{
    auto& pm = processor->getPresetManager();

    struct Step
    {
        int start;
        const char* button;
        int expected;
    };
    // Each row gives a start index, a button and the index expected afterwards. Next from the last
    // preset wraps to 0, and previous from 0 wraps to 2. With no current preset (-1), next gives 0
    // and previous gives 2.
    const Step steps[] = {
        { 1, "nextPresetButton", 2 },  { 2, "nextPresetButton", 0 },  { 0, "prevPresetButton", 2 },
        { -1, "nextPresetButton", 0 }, { -1, "prevPresetButton", 2 }, { 1, "prevPresetButton", 0 },
    };
    // grainLen stored in presets A, B and C, indexed like the list.
    const float grainLens[] = { 100.0f, 200.0f, 300.0f };

    for (const auto& step : steps)
    {
        pm.currentIndex = step.start;
        click (step.button);
        EXPECT_EQ (pm.currentIndex, step.expected) << step.button << " from " << step.start;
        EXPECT_NEAR (raw ("grainLen"), grainLens[step.expected], 0.01f);
        // The box follows every step, and its selected id is the new index plus one.
        EXPECT_EQ (box().getSelectedId(), step.expected + 1);
    }

    // B current: ">" gives C, ">" again A, then "<" C.
    pm.currentIndex = 1;
    click ("nextPresetButton");
    EXPECT_EQ (pm.currentName, "C");
    click ("nextPresetButton");
    EXPECT_EQ (pm.currentName, "A");
    click ("prevPresetButton");
    EXPECT_EQ (pm.currentName, "C");
}

TEST_F (EditorPresetStepTest, ResetReloadsTheCurrentPresetAndClearsTheMarker)
{
    auto& pm = processor->getPresetManager();
    pm.loadPresetByIndex (1);
    editor->refreshPresetComboBox();

    // Moving a slider away from the loaded values makes the box show the name followed by " *".
    inspect->slider ("grainLenSlider").setValue (1700.0, juce::sendNotificationSync);
    render();
    EXPECT_EQ (box().getText(), "B *");

    // Reload restores B's grainLen of 200 and drops the marker from the box text.
    click ("reloadPresetButton");
    render();
    EXPECT_NEAR (raw ("grainLen"), 200.0f, 0.01f);
    EXPECT_EQ (box().getText(), "B");
}

TEST_F (EditorPresetBarTest, ResetWithoutACurrentPresetDoesNothing)
{
    // With no current preset, reload leaves the parameter at 777, skips the refresh (the box still
    // lags the list) and keeps the index at -1.
    listThreePresets (-1);
    editor->refreshPresetComboBox();
    addUnlistedPreset();
    setRaw ("grainLen", 777.0f);

    click ("reloadPresetButton");

    EXPECT_NEAR (raw ("grainLen"), 777.0f, 0.01f);
    EXPECT_FALSE (boxMatchesList());
    EXPECT_EQ (processor->getPresetManager().currentIndex, -1);
}

TEST_F (EditorPresetBarTest, StepsOnAnEmptyListStillReloadThePresetAudioAndRefresh)
{
    auto& pm = processor->getPresetManager();
    const auto audio = writeAudioFile ("preset-tone.wav");

    for (const char* button : { "nextPresetButton", "prevPresetButton" })
    {
        // The box still lists D, which the list no longer holds, until the step refreshes it.
        pm.presets.clear();
        pm.presets.add ({ "User", "D", writePreset ("User", "D", 400.0f) });
        editor->refreshPresetComboBox();
        pm.presets.clear();
        ASSERT_EQ (box().getNumItems(), 1);

        // The state path and the waveform flag are cleared first, so the checks after the click
        // show only that click's effect.
        pm.presetAudioPath = audio.getFullPathName();
        internals (*processor).stateTree().setProperty ("path", "", nullptr);
        inspect->waveform().waveformDirty = false;

        click (button);

        // Even with nothing to step to, a step still applies presetAudioPath to the state tree,
        // marks the waveform dirty and rebuilds the box down to 0 items.
        EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName()) << button;
        EXPECT_TRUE (inspect->waveform().waveformDirty) << button;
        EXPECT_EQ (box().getNumItems(), 0) << button;
    }
}

TEST_F (EditorPresetBarTest, PresetAudioLoadsOnlyFromAnAbsolutePathOfAFile)
{
    auto& pm = processor->getPresetManager();
    const auto audio = writeAudioFile ("tone.wav");

    // A bare file name, a directory, an absolute path to a missing file and an empty string are
    // each rejected: the waveform stays clean and the state path is not set.
    const juce::String refused[] = { "tone.wav", folder.getFullPathName(),
                                     folder.getChildFile ("missing.wav").getFullPathName(), "" };
    for (const auto& path : refused)
    {
        pm.presetAudioPath = path;
        inspect->waveform().waveformDirty = false;
        click ("nextPresetButton");
        EXPECT_FALSE (inspect->waveform().waveformDirty) << path;
        EXPECT_NE (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName()) << path;
    }

    // Only an absolute path to an existing file is accepted.
    pm.presetAudioPath = audio.getFullPathName();
    click ("nextPresetButton");
    EXPECT_TRUE (inspect->waveform().waveformDirty);
    EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName());
}

TEST_F (EditorPresetBarTest, ChoosingFromTheBoxLoadsThatPresetWithoutRebuildingTheList)
{
    listThreePresets (-1);
    editor->refreshPresetComboBox();
    addUnlistedPreset();
    const auto audio = writeAudioFile ("chosen.wav");
    auto& pm = processor->getPresetManager();
    pm.presets.getReference (1).file = writePreset ("Factory", "B", 200.0f, audio.getFullPathName());
    pm.presetAudioPath = audio.getFullPathName(); // as loading B leaves it

    // Id 2 selects list index 1, which is B. The load happens from the selection alone, and the
    // box is not rebuilt.
    box().setSelectedId (2, juce::sendNotificationSync);

    EXPECT_FALSE (boxMatchesList());
    EXPECT_EQ (processor->getStateTree().getProperty ("path").toString(), audio.getFullPathName());

    // The index and parameter checks depend on loadPresetByIndex really loading, so they run only
    // where it does.
    if (presetManagerLoadsPresets())
    {
        EXPECT_EQ (pm.currentIndex, 1);
        EXPECT_NEAR (raw ("grainLen"), 200.0f, 0.01f);
    }
}

TEST_F (EditorPresetBarTest, SaveDialogOffersTheCurrentNameAndSavesOnReturn)
{
    listThreePresets (1);
    editor->refreshPresetComboBox();
    addUnlistedPreset();

    click ("savePresetButton");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_TRUE (dialog->getDescription().contains ("Enter preset name:"));
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    // The name field starts with the current preset's name, B.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "B");
    EXPECT_FALSE (dialog->getTextEditor ("name")->getPasswordCharacter() != 0);
    EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ("Save", "Cancel"));
    // No visible label may sit alongside the dialog's own drawn text.
    for (auto* child : dialog->getChildren())
        EXPECT_FALSE (dynamic_cast<juce::Label*> (child) != nullptr && child->isVisible()) << "text drawn twice";

    // Escape cancels: nothing saved, nothing refreshed.
    EXPECT_TRUE (pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey)));
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_FALSE (boxMatchesList());

    click ("savePresetButton");
    dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    // A name padded with spaces is still accepted when Return is pressed.
    dialog->getTextEditor ("name")->setText ("  Pad  ");
    EXPECT_TRUE (pressKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (boxMatchesList());
}

TEST_F (EditorPresetBarTest, SaveDialogOffersTheUnsavedLabelWithoutACurrentPreset)
{
    click ("savePresetButton");
    ASSERT_NE (modalAlert(), nullptr);
    // With no current preset, the name field offers the unsaved label instead.
    EXPECT_EQ (modalAlert()->getTextEditorContents ("name"), "-- unsaved --");
}

TEST_F (EditorPresetBarTest, SaveCompletionRefreshesOnlyAfterASave)
{
    listThreePresets (1);
    editor->refreshPresetComboBox();

    // A result of 0 means the dialog was cancelled. An empty or whitespace-only name is ignored
    // even when the result is 1.
    const std::pair<int, const char*> ignored[] = { { 0, "Pad" }, { 1, "" }, { 1, "   " } };
    for (const auto& [result, name] : ignored)
    {
        addUnlistedPreset();
        editor->saveDialogFinished (result, name);
        EXPECT_FALSE (boxMatchesList()) << result << " '" << name << "'";
        // Refreshing here brings the box back in line with the list, so the next
        // addUnlistedPreset's assertion holds.
        editor->refreshPresetComboBox();
    }

    addUnlistedPreset();
    editor->saveDialogFinished (1, "  Pad  ");
    EXPECT_TRUE (boxMatchesList());
}

TEST_F (EditorPresetBarTest, DeleteDialogAsksAboutTheCurrentPreset)
{
    listThreePresets (0);
    editor->refreshPresetComboBox();
    addUnlistedPreset();

    click ("deletePresetButton");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete Preset");
    // "A" is a factory preset: the box also says how to get it back.
    EXPECT_TRUE (dialog->getDescription().contains ("Delete \"A\"?"));
    // The restore hint comes last in the description, after the question.
    EXPECT_TRUE (dialog->getDescription().endsWith (
        "Delete \"A\"?\nA factory preset can be put back with \"Restore factory presets\" in the menu."));
    EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ("Delete", "Cancel"));

    // "C" is Cancel's key: nothing deleted, nothing refreshed.
    EXPECT_TRUE (pressKey (*dialog, juce::KeyPress ('c')));
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_FALSE (boxMatchesList());
    // Cancelling keeps the preset file on disk.
    EXPECT_TRUE (processor->getPresetManager().presets[0].file.existsAsFile());

    // "D" is Delete's.
    click ("deletePresetButton");
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_TRUE (pressKey (*modalAlert(), juce::KeyPress ('d')));
    dispatchMessages();
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (boxMatchesList());
}

TEST_F (EditorPresetBarTest, DeleteDialogNamesTheUnsavedLabelAndRefreshesEvenWithoutAPreset)
{
    click ("deletePresetButton");
    ASSERT_NE (modalAlert(), nullptr);
    // With no current preset, the question names the unsaved label.
    EXPECT_TRUE (modalAlert()->getDescription().endsWith ("Delete \"-- unsaved --\"?"));
    closeModalAlerts();

    addUnlistedPreset();
    // A result of 0 leaves the box alone. A result of 1 refreshes it even though no preset was
    // current.
    editor->deleteDialogFinished (0);
    EXPECT_FALSE (boxMatchesList());
    editor->deleteDialogFinished (1);
    EXPECT_TRUE (boxMatchesList());
}

TEST_F (EditorPresetBarTest, HelpMenuHasItsEntriesAndTheZoomSteps)
{
    EXPECT_EQ (inspect->button ("menuButton").getButtonText(), juce::String::charToString ((juce::juce_wchar)0x2630));
    // The menu button draws with the editor's own look and feel.
    EXPECT_EQ (&inspect->button ("menuButton").getLookAndFeel(), &inspect->lookAndFeel());

    const auto entries = entriesOf (editor->createHelpMenu());
    // Nine top-level entries: ids 1 to 4 at positions 0, 2, 4 and 6, separators at 1, 3, 5 and 7,
    // and the Zoom submenu last at 8.
    ASSERT_EQ (entries.size(), 9u);
    EXPECT_TRUE (entries[5].separator);
    EXPECT_TRUE (entries[7].separator);
    EXPECT_EQ (entries[8].text, "Zoom");
    EXPECT_EQ (entries[6].id, 4);
    EXPECT_EQ (entries[6].text, "Restore factory presets");
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].text, "Open Manual...");
    EXPECT_TRUE (entries[1].separator);
    EXPECT_EQ (entries[2].id, 2);
    EXPECT_EQ (entries[2].text, "About MoteKiln2");
    EXPECT_TRUE (entries[3].separator);
    EXPECT_EQ (entries[4].id, 3);
    EXPECT_EQ (entries[4].text, "velkaro.example.org");
}

TEST_F (EditorPresetBarTest, HelpMenuEntriesShowTheirMessageBoxes)
{
    struct Case
    {
        int id;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        { 2, "About MoteKiln2",
          "MoteKiln2  v1.0\nGranular Processor\n\nDeveloped by Brannoch\nVelkaro\n\nvelkaro.example.org" },
    };

    for (const auto& c : cases)
    {
        editor->helpMenuFinished (c.id);
        auto* box = modalAlert();
        ASSERT_NE (box, nullptr) << c.id;
        EXPECT_EQ (box->getName(), c.title);
        // Each alert's description is its title, then ". ", then the message, and it carries a
        // single button.
        EXPECT_EQ (box->getDescription(), juce::String (c.title) + ". " + c.message);
        ASSERT_EQ (box->getNumButtons(), 1);
        closeModalAlerts();
    }

    // Id 0 means the menu was dismissed, so no alert opens.
    editor->helpMenuFinished (0); // dismissed without a choice
    EXPECT_EQ (modalAlert(), nullptr);
}

// The menu's "Restore factory presets" puts the shipped presets back, lists them, and says so.
TEST_F (EditorPresetBarTest, RestoreFactoryPresetsFromTheMenu)
{
    listThreePresets (2);
    editor->refreshPresetComboBox();
    // Id 4 is the restore entry. C was made current by listThreePresets (2), so the last check
    // shows that the current name survives the restore.
    editor->helpMenuFinished (4);
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Restore Factory Presets");
    EXPECT_TRUE (dialog->getDescription().contains ("Put back 13 factory presets.")) << dialog->getDescription();
    closeModalAlerts();

    // The restored files land in the Factory folder under the preset root.
    const auto factory = PresetManager::getRootDir().getChildFile ("Factory");
    EXPECT_TRUE (factory.getChildFile ("Airy Pad.mkln").existsAsFile());
    EXPECT_TRUE (boxMatchesList());
    EXPECT_EQ (processor->getPresetManager().currentName, "C") << "the current preset stays current";
}
