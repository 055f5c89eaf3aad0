/*
 * Tests the preset actions by driving a PresetHost over the temporary preset folders that
 * PresetFolderFixture provides, then checking the files on disk and the manager's current name,
 * folder, index and snapshot. host.save returns a result that converts to bool and carries an
 * error text when it fails. restoreFactoryPresets returns how many shipped files it put back.
 * Factory files are written before the host is built so that its first scan sees them; files added
 * afterwards need a rescan.
 */
#include "presets/PresetActions.h"
#include "support/PresetFolderFixture.h"
#include "support/PresetHost.h"

namespace
{
    using PresetActionsTest = PresetFolderFixture;
} // namespace

// Saving trims the name and writes Pad.mkln into User, with a GranulatorParameters root and one
// PARAM per parameter. The new preset becomes current, and its snapshot equals the live normalised
// values.
TEST_F (PresetActionsTest, SaveTrimsTheNameWritesIntoUserAndMakesItCurrent)
{
    PresetHost host;
    host.setRaw ("grainLen", 345.0f);
    host.setRaw ("lfoRate", 2.5f);

    ASSERT_TRUE (host.save ("  Pad  "));

    const auto file = folder ("User").getChildFile ("Pad.mkln");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GranulatorParameters");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Pad");
    EXPECT_EQ (xml->getStringAttribute ("presetFolder"), "User");
    // The attribute is present even with no audio loaded, so the check on its value below is about
    // content, not about whether it exists.
    EXPECT_TRUE (xml->hasAttribute ("audioFilePath"));
    EXPECT_EQ (xml->getStringAttribute ("audioFilePath"), "") << "no file loaded: the placeholder is not stored";
    EXPECT_EQ (xml->getNumChildElements(), kNumParameters);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "grainLen")->getDoubleAttribute ("value"), 345.0);
    // The XML declaration and its CRLF line end are pinned byte for byte, so any change to the
    // writer's options shows up here.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto& manager = host.manager;
    EXPECT_EQ (manager.currentName, "Pad");
    EXPECT_EQ (manager.currentFolder, "User");
    // The index is bounds-checked first so that the presets[] lookup on the next line cannot read
    // outside the list.
    ASSERT_TRUE (juce::isPositiveAndBelow (manager.currentIndex, manager.presets.size()));
    EXPECT_EQ (manager.presets[manager.currentIndex].file, file);
    EXPECT_EQ (manager.snapshot, juce::Array<float> (host.normalisedValues().data(), kNumParameters));

    // The file loads back into another sound.
    host.setRaw ("grainLen", 20.0f);
    host.setRaw ("lfoRate", 0.1f);
    // Both values are moved away from the saved ones, so reloading must bring back 345 and 2.5
    // from the file rather than keep 20 and 0.1.
    host.manager.loadPresetByIndex (manager.currentIndex);
    EXPECT_FLOAT_EQ (host.raw ("grainLen"), 345.0f);
    EXPECT_FLOAT_EQ (host.raw ("lfoRate"), 2.5f);
}

// Only paths that start with / or ~ are stored verbatim. The placeholder "path" and relative paths
// are stored as an empty attribute.
TEST_F (PresetActionsTest, SaveStoresOnlyAbsoluteAudioPaths)
{
    const struct
    {
        const char* path;
        const char* stored;
    } cases[] = {
        { "path", "" },
        { "relative/loop.wav", "" },
        { "/samples/loop.wav", "/samples/loop.wav" },
        { "~/loop.wav", "~/loop.wav" },
    };
    PresetHost host;
    // Every round saves under the same name, so Paths.mkln is overwritten and the parse reads the
    // case just saved.
    for (const auto& c : cases)
    {
        host.audioPath = c.path;
        ASSERT_TRUE (host.save ("Paths"));
        const auto xml = juce::XmlDocument::parse (folder ("User").getChildFile ("Paths.mkln"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("audioFilePath"), c.stored) << c.path;
    }
}

// Names that trim to nothing, or that hold only dots and spaces, are refused. The Factory Pad
// stays current at index 0 and no file anywhere under home is added or removed.
TEST_F (PresetActionsTest, BlankNamesDoNothing)
{
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    PresetHost host;
    // Scanning all of home, not just User, catches a stray write into any folder.
    const auto filesBefore = allFilesUnderHome();

    for (const auto* name : { "", "   ", "\t\n", "..", " . . ." })
    {
        EXPECT_FALSE (host.save (name)) << '"' << name << '"';
        EXPECT_EQ (host.manager.currentName, "Pad");
        EXPECT_EQ (host.manager.currentFolder, "Factory");
        EXPECT_EQ (host.manager.currentIndex, 0);
    }
    EXPECT_EQ (allFilesUnderHome(), filesBefore);
}

// cleanPresetName turns separators and reserved characters into underscores, drops leading and
// trailing dots, adds an underscore after reserved device names and cuts names to 200 characters.
// For example, "../escaped" loses its leading dots and its slash becomes an underscore, giving
// "_escaped". Non-ASCII text and doubled spaces are kept.
TEST_F (PresetActionsTest, HostileNamesCannotLeaveTheUserFolder)
{
    // At 300 characters this name is over the limit, so the expected stem is its first 200
    // characters.
    const juce::String longName = juce::String::repeatedString ("a", 300);
    const struct
    {
        juce::String typed;
        juce::String saved;
    } cases[] = {
        { "../escaped", "_escaped" },
        { "../../../../../../tmp/escaped", "_.._.._.._.._.._tmp_escaped" },
        { "..\\back", "_back" },
        { "/etc/escaped", "_etc_escaped" },
        { "Drums/Loop", "Drums_Loop" },
        { ".hidden", "hidden" },
        { "trailing dot.", "trailing dot" },
        { "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h" },
        { "tab\tand\rreturn", "tab_and_return" },
        { "nul", "nul_" },
        { "COM1.old", "COM1_.old" },
        { longName, longName.substring (0, 200) },
        { juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                "e \xe2\x97\x86 Pad")),
          juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                "e \xe2\x97\x86 Pad")) },
        { "-- unsaved --", "-- unsaved --" },
        { "Two  spaces inside", "Two  spaces inside" },
    };

    PresetHost host;
    const auto user = folder ("User");
    for (const auto& c : cases)
    {
        EXPECT_EQ (cleanPresetName (c.typed), c.saved) << c.typed;
        // All cases are saved by one host, so each must get its own file; the count check at the
        // end relies on every stem being distinct.
        ASSERT_TRUE (host.save (c.typed)) << c.typed;

        const auto expectedFile = user.getChildFile (c.saved + ".mkln");
        EXPECT_TRUE (expectedFile.existsAsFile()) << c.typed;
        EXPECT_EQ (host.manager.currentName, c.saved) << c.typed;
        ASSERT_TRUE (juce::isPositiveAndBelow (host.manager.currentIndex, host.manager.presets.size())) << c.typed;
        EXPECT_EQ (host.manager.presets[host.manager.currentIndex].file, expectedFile);
    }

    // Every .mkln file under home must sit directly in User, not in a subfolder or any other
    // directory.
    for (const auto& file : allFilesUnderHome())
    {
        if (file.hasFileExtension (".mkln"))
        {
            EXPECT_EQ (file.getParentDirectory(), user) << file.getFullPathName();
        }
    }
    // Checked on its own because /tmp lies outside the home folder that the loop above scans.
    EXPECT_FALSE (juce::File ("/tmp/escaped.mkln").exists());
    // Exactly one file per case means no save overwrote another case's file or added a numbered
    // variant.
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false, "*.mkln").size(),
               static_cast<int> (std::size (cases)));
}

// Saving under a Factory name writes a separate User file and leaves the Factory bytes alone.
// Saving again under the same name overwrites that User file instead of adding a third entry.
TEST_F (PresetActionsTest, SavingUnderAFactoryNameMakesAUserCopy)
{
    const auto factoryPad = writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    const auto factoryBytes = factoryPad.loadFileAsString();
    PresetHost host;
    host.setRaw ("grainLen", 900.0f);

    ASSERT_TRUE (host.save ("Pad"));
    host.setRaw ("grainLen", 950.0f);
    ASSERT_TRUE (host.save ("Pad")) << "an existing User preset is overwritten";

    EXPECT_EQ (factoryPad.loadFileAsString(), factoryBytes);
    const auto& manager = host.manager;
    // Factory Pad stays at index 0 and User Pad follows at index 1 as the current entry, holding
    // the second save's 950.
    ASSERT_EQ (manager.presets.size(), 2);
    EXPECT_EQ (manager.currentIndex, 1);
    EXPECT_EQ (manager.presets[1].folder, "User");
    EXPECT_DOUBLE_EQ (juce::XmlDocument::parse (manager.presets[1].file)
                          ->getChildByAttribute ("id", "grainLen")
                          ->getDoubleAttribute ("value"),
                      950.0);
}

// For each name, a fresh host saves once and exactly one new file must appear, directly in User.
// The name stored inside the file is the typed text trimmed, not the cleaned file stem. Each file
// is deleted after its round, so every name starts from the same library.
TEST_F (PresetActionsTest, EveryAcceptedNameSavesOneFileInsideUser)
{
    writePreset (folder ("Factory").getChildFile ("Airy Pad.mkln"), { { "grainLen", 300.0f } });
    const auto factoryBytes = folder ("Factory").getChildFile ("Airy Pad.mkln").loadFileAsString();
    // The list mixes tilde prefixes, traversal, absolute paths, a leading dot, an overlong name,
    // non-ASCII text and the name of an existing Factory preset.
    const juce::String names[] = {
        "~Pad",
        "~",
        "~/x",
        "../up",
        "/tmp/absolute",
        "a/b",
        "..x",
        " .hidden",
        juce::String::repeatedString ("n", 300),
        juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")),
        juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9 keys")),
        "Airy Pad",
    };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const auto& typed : names)
    {
        SCOPED_TRACE (typed);
        PresetHost host;
        const auto before = allFilesUnderHome();
        const auto saved = host.save (typed);
        // When the result is false, its error text explains why and is printed with the failure.
        ASSERT_TRUE (saved) << saved.error;

        juce::Array<juce::File> added;
        for (const auto& f : allFilesUnderHome())
            if (! before.contains (f))
                added.add (f);
        ASSERT_EQ (added.size(), 1);
        EXPECT_EQ (added[0].getParentDirectory(), folder ("User"));
        // readStoredName reads the presetName kept inside the file, so punctuation that the file
        // name lost is still preserved there.
        EXPECT_EQ (PresetManager::readStoredName (added[0]), typed.trim());
        const auto& manager = host.manager;
        ASSERT_TRUE (juce::isPositiveAndBelow (manager.currentIndex, manager.presets.size()));
        EXPECT_EQ (manager.presets[manager.currentIndex].file, added[0]);
        added[0].deleteFile();
    }
    // Neither tilde name may resolve into the home folder itself.
    EXPECT_FALSE (home.getChildFile ("Pad.mkln").exists());
    EXPECT_FALSE (home.getChildFile ("x.mkln").exists());
    EXPECT_EQ (folder ("Factory").getChildFile ("Airy Pad.mkln").loadFileAsString(), factoryBytes);
}

// "q/r" and "q:r" both clean to q_r, so the second gets " 2" appended. Saving "q/r" again finds
// its own file by stored name and overwrites it, which leaves two files, with 333 in the first.
TEST_F (PresetActionsTest, NamesThatCleanAlikeGetFilesOfTheirOwn)
{
    PresetHost host;
    host.setRaw ("grainLen", 111.0f);
    ASSERT_TRUE (host.save ("q/r"));
    host.setRaw ("grainLen", 222.0f);
    ASSERT_TRUE (host.save ("q:r"));

    // The first save wrote 111 here; the second wrote 222 into q_r 2.
    const auto first = folder ("User").getChildFile ("q_r.mkln");
    const auto second = folder ("User").getChildFile ("q_r 2.mkln");
    EXPECT_EQ (PresetManager::readStoredName (first), "q/r");
    EXPECT_EQ (PresetManager::readStoredName (second), "q:r");
    EXPECT_EQ (host.manager.presets[host.manager.currentIndex].file, second);

    host.setRaw ("grainLen", 333.0f);
    ASSERT_TRUE (host.save ("q/r")) << "the same name replaces its own preset";
    EXPECT_EQ (folder ("User").findChildFiles (juce::File::findFiles, false, "*.mkln").size(), 2);
    EXPECT_DOUBLE_EQ (
        juce::XmlDocument::parse (first)->getChildByAttribute ("id", "grainLen")->getDoubleAttribute ("value"), 333.0);
}

// The failed save returns false with a non-empty error, and the current preset, folder, index and
// snapshot stay as they were, even though grainLen changed before the attempt.
TEST_F (PresetActionsTest, AFailedWriteSaysWhyAndKeepsTheCurrentPreset)
{
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    PresetHost host;
    auto& manager = host.manager;
    ASSERT_EQ (manager.currentName, "Pad");
    const auto snapshot = manager.snapshot;

    // "User" is a file, not a folder: nothing can be written there, even by a privileged user.
    folder ("User").deleteRecursively();
    // With a plain file where the User folder should be, any write into User fails.
    ASSERT_TRUE (folder ("User").replaceWithText ("not a folder"));
    host.setRaw ("grainLen", 900.0f);

    const auto saved = host.save ("Mine");
    EXPECT_FALSE (saved);
    EXPECT_FALSE (saved.error.isEmpty());
    // fromLines splits at line breaks, so a count of one means the error holds no line break.
    EXPECT_EQ (juce::StringArray::fromLines (saved.error).size(), 1);
    EXPECT_EQ (manager.currentName, "Pad");
    EXPECT_EQ (manager.currentFolder, "Factory");
    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_EQ (manager.snapshot, snapshot);
}

// Restore factory presets puts back the shipped files that are missing or changed, and nothing else: User
// presets and other folders are not touched, and the current preset stays current.
TEST_F (PresetActionsTest, RestoreFactoryPresetsPutsBackDeletedAndChangedOnesOnly)
{
    // The shipped presets in the source tree are the reference that restored files are compared
    // against, byte for byte.
    const juce::File shipped (MOTEKILN2_SOURCE_DIR "/presets/Factory");
    const auto shippedFiles = shipped.findChildFiles (juce::File::findFiles, false, "*.mkln");
    // At least ten are required, which guarantees that indices 0 and 1, used below, exist.
    ASSERT_GE (shippedFiles.size(), 10);

    PresetHost host;
    // The fixture starts with no Factory files, so every shipped file counts as missing and the
    // return value equals their number.
    EXPECT_EQ (restoreFactoryPresets (host.manager), shippedFiles.size()) << "an empty library gets them all";
    for (const auto& file : shippedFiles)
        EXPECT_TRUE (folder ("Factory").getChildFile (file.getFileName()).hasIdenticalContentTo (file));

    writePreset (folder ("User").getChildFile ("Mine.mkln"), { { "grainLen", 123.0f } });
    const auto mine = folder ("User").getChildFile ("Mine.mkln").loadFileAsString();
    // The User file was written after the manager's last scan, so a rescan is needed before
    // findPreset can see it.
    host.manager.rescan();
    // Loading Mine makes a User preset current, so the restore below must keep it current.
    host.manager.loadPresetByIndex (host.manager.findPreset ("Mine", "User"));

    const auto deleted = folder ("Factory").getChildFile (shippedFiles[0].getFileName());
    const auto changed = folder ("Factory").getChildFile (shippedFiles[1].getFileName());
    ASSERT_TRUE (deleted.deleteFile());
    // The file stays present and is valid XML, but its content differs from the shipped file;
    // restore must detect the difference by content.
    ASSERT_TRUE (changed.replaceWithText ("<GranulatorParameters/>"));
    // Two files are put back: the deleted one and the changed one.
    EXPECT_EQ (restoreFactoryPresets (host.manager), 2);
    EXPECT_TRUE (deleted.hasIdenticalContentTo (shippedFiles[0]));
    EXPECT_TRUE (changed.hasIdenticalContentTo (shippedFiles[1]));
    EXPECT_EQ (folder ("User").getChildFile ("Mine.mkln").loadFileAsString(), mine);
    EXPECT_EQ (host.manager.currentName, "Mine");
    EXPECT_EQ (host.manager.presets[host.manager.currentIndex].folder, "User");
    // A third run finds every file identical to its shipped copy and returns 0.
    EXPECT_EQ (restoreFactoryPresets (host.manager), 0) << "nothing left to put back";
}
