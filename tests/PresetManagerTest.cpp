/*
 * Tests how the PresetManager owned by GranulatorAudioProcessor scans the preset root, orders its
 * list, applies the first preset during construction and loads files by index or by path. Each
 * test writes its files first and then builds a processor, because scanning and the first load
 * happen during construction. A refused load must leave the parameter values, currentIndex,
 * currentName, currentFolder, snapshot and presetAudioPath exactly as they were. The listed helper
 * reduces the manager's list to (folder, name) pairs so that whole lists can be compared.
 */
#include "support/PresetFixture.h"

namespace
{
    class PresetManagerTest : public PresetFixture
    {
    };

    // The pairs keep the list order, so any change in ordering shows up as a mismatch between the
    // vectors.
    std::vector<std::pair<juce::String, juce::String>> listed (const PresetManager& manager)
    {
        std::vector<std::pair<juce::String, juce::String>> entries;
        for (const auto& entry : manager.presets)
            entries.emplace_back (entry.folder, entry.name);
        return entries;
    }
} // namespace

// Construction applies Alpha because sorting ignores case and puts it before beta. Its values are
// applied and its audio path is kept in presetAudioPath, but no audio is loaded: the state keeps
// the "path" placeholder and the source buffer stays cleared.
TEST_F (PresetManagerTest, NewInstanceStartsOnFirstPresetWithoutItsAudio)
{
    const auto wav = writeWav ("pad.wav", 1000, 0.5f);
    writePreset (folder ("Factory").getChildFile ("beta.mkln"), { { "grainLen", 500.0f } });
    // The last two arguments give the root tag and the audio path stored in the file.
    writePreset (folder ("Factory").getChildFile ("Alpha.mkln"), { { "grainLen", 300.0f }, { "voices", 4.0f } },
                 "GranulatorParameters", wav.getFullPathName());

    GranulatorAudioProcessor processor;
    const auto& manager = processor.getPresetManager();

    EXPECT_EQ (manager.currentIndex, 0);
    EXPECT_EQ (manager.currentName, "Alpha");
    EXPECT_EQ (manager.currentFolder, "Factory");
    EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 300.0f);
    EXPECT_FLOAT_EQ (raw (processor, "voices"), 4.0f);
    EXPECT_EQ (manager.presetAudioPath, wav.getFullPathName());
    EXPECT_EQ (processor.getStateTree()["path"].toString(), "path") << "start-up must not load the preset's audio";
    EXPECT_TRUE (internals (processor).sourceBuffer().hasBeenCleared());

    const auto values = normalisedValues (processor);
    // The snapshot holds one normalised value per parameter, matching the values just applied.
    ASSERT_EQ (manager.snapshot.size(), kNumParameters);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (manager.snapshot[i], values[static_cast<size_t> (i)]) << i;
}

// Folders are listed in case-insensitive order, dotted names included, and the .mkln files inside
// each folder are sorted the same way. The extension is matched without case. Other file types and
// presets in nested subfolders are left out.
TEST_F (PresetManagerTest, ListsFoldersThenFilesIgnoringCaseOneLevelDown)
{
    for (const auto* name : { "b.mkln", "A.mkln", "c.MKLN", ".hidden.mkln" })
        writePreset (folder ("Factory").getChildFile (name), {});
    writeText (folder ("Factory").getChildFile ("notes.txt"), "not a preset");
    writePreset (folder ("Factory").getChildFile ("Deeper").getChildFile ("deep.mkln"), {});
    writePreset (folder ("User").getChildFile ("Mine.mkln"), {});
    writePreset (folder ("bass").getChildFile ("Sub.mkln"), {});
    writePreset (folder (".secret").getChildFile ("Hidden.mkln"), {});

    GranulatorAudioProcessor processor;

    const std::vector<std::pair<juce::String, juce::String>> expected{
        { ".secret", "Hidden" }, { "bass", "Sub" },  { "Factory", ".hidden" }, { "Factory", "A" },
        { "Factory", "b" },      { "Factory", "c" }, { "User", "Mine" },
    };
    EXPECT_EQ (listed (processor.getPresetManager()), expected);
    // Index 3 is A, because .secret/Hidden, bass/Sub and Factory/.hidden come before it.
    EXPECT_EQ (processor.getPresetManager().presets[3].file, folder ("Factory").getChildFile ("A.mkln"));
}

// A .mkln file lying directly in the root is moved into Factory during construction and replaces
// the Factory file of the same name. Other root files stay where they are. Factory/Pad is first in
// the list, so its grainLen of 700, taken from the moved file, is applied.
TEST_F (PresetManagerTest, StrayPresetsMoveIntoFactoryReplacingNamesakes)
{
    writePreset (PresetManager::getRootDir().getChildFile ("Pad.mkln"), { { "grainLen", 700.0f } });
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 100.0f } });
    writePreset (folder ("User").getChildFile ("Keep.mkln"), {});
    writeText (PresetManager::getRootDir().getChildFile ("readme.txt"), "stays");

    GranulatorAudioProcessor processor;

    EXPECT_FALSE (PresetManager::getRootDir().getChildFile ("Pad.mkln").exists());
    EXPECT_TRUE (PresetManager::getRootDir().getChildFile ("readme.txt").existsAsFile());
    EXPECT_TRUE (folder ("User").getChildFile ("Keep.mkln").existsAsFile());
    const std::vector<std::pair<juce::String, juce::String>> expected{ { "Factory", "Pad" }, { "User", "Keep" } };
    EXPECT_EQ (listed (processor.getPresetManager()), expected);
    EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 700.0f) << "the stray file replaced the one in Factory";
}

// Eleven entries are listed: the good preset first and current, then the broken files, all named
// to sort by their leading digits. The indices -1 and 11 lie outside the list. Every load tried
// here must change nothing.
TEST_F (PresetManagerTest, RefusedLoadsChangeNothing)
{
    const auto factory = folder ("Factory");
    writePreset (factory.getChildFile ("0 Good.mkln"), { { "grainLen", 250.0f } }, "GranulatorParameters", "/a.wav");

    juce::String deep;
    // 600 nested opening tags with no closing ones make the "too deep" case.
    for (int i = 0; i < 600; ++i)
        deep << "<PARAM>";
    const struct
    {
        const char* name;
        juce::String text;
    } broken[] = {
        { "1 empty", "" },
        { "2 not xml", "grainLen=900" },
        { "3 truncated", "<?xml version=\"1.0\"?>\n<GranulatorParameters><PARAM id=\"grainLen\" value=\"900\"" },
        { "4 other root", "<OtherPlugin><PARAM id=\"grainLen\" value=\"900\"/></OtherPlugin>" },
        { "5 entities", "<!DOCTYPE x [<!ENTITY e \"<PARAM id='grainLen' value='900'/>\">]>"
                        "<GranulatorParameters>&e;</GranulatorParameters>" },
        { "6 too deep", "<GranulatorParameters>" + deep },
        { "6 instruction", "<?xml version=\"1.0\"?><GranulatorParameters><PARAM id=\"grainLen\" value=\"900\"/>"
                           "<?x?>text</GranulatorParameters>" },
        { "7 too large", "<GranulatorParameters><!--" + juce::String::repeatedString ("x", 1 << 20) +
                             "--><PARAM id=\"grainLen\" value=\"900\"/></GranulatorParameters>" },
    };
    for (const auto& b : broken)
        writeText (factory.getChildFile (juce::String (b.name) + ".mkln"), b.text);
    const char badUtf8[] = "<?xml version=\"1.0\"?>\n<GranulatorParameters presetName=\"\xc3\">"
                           "<PARAM id=\"grainLen\" value=\"900\"/></GranulatorParameters>";
    // sizeof minus one leaves out the terminating zero, so the file holds exactly the bytes given.
    ASSERT_TRUE (factory.getChildFile ("8 bad utf8.mkln").replaceWithData (badUtf8, sizeof (badUtf8) - 1));
    // Listed at construction and then deleted before the loads, so its entry points at no file.
    const auto missing = writePreset (factory.getChildFile ("9 missing.mkln"), { { "grainLen", 900.0f } });

    GranulatorAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_EQ (manager.presets.size(), 11);
    ASSERT_EQ (manager.currentName, "0 Good");
    missing.deleteFile();
    // voices is moved away from the preset's value, so any load that touched the parameters would
    // change the comparison.
    setRaw (processor, "voices", 6.0f);
    const auto before = normalisedValues (processor);
    const auto snapshotBefore = manager.snapshot;

    for (const int index : { -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })
    {
        manager.loadPresetByIndex (index);
        EXPECT_EQ (normalisedValues (processor), before) << index;
        EXPECT_EQ (manager.currentIndex, 0) << index;
        EXPECT_EQ (manager.currentName, "0 Good") << index;
        EXPECT_EQ (manager.currentFolder, "Factory") << index;
        EXPECT_EQ (manager.snapshot, snapshotBefore) << index;
        EXPECT_EQ (manager.presetAudioPath, "/a.wav") << index;
    }
    // Refused loads must not swap the parameter state's type, not even for a root such as
    // OtherPlugin.
    EXPECT_EQ (processor.getParameterTree().state.getType().toString(), "GranulatorParameters");
}

// applyPresetFile matches the root tag without regard to case and changes only the parameters the
// file names; unknown ids are ignored.
TEST_F (PresetManagerTest, AppliesOnlyWhatTheFileSaysAndKeepsValuesSane)
{
    const auto file = writeText (folder ("User").getChildFile ("Odd.mkln"),
                                 "<granulatorPARAMETERS presetName=\"Odd\">\n"
                                 "  <PARAM id=\"grainLen\" value=\"5\"/>\n"      // below the range: clamped
                                 "  <PARAM id=\"spread\" value=\"12.3456\"/>\n"  // snapped to the 0.01 step
                                 "  <PARAM id=\"dryWet\"/>\n"                    // no value: the default
                                 "  <PARAM id=\"positionL\" value=\"nan\"/>\n"   // not a number: kept
                                 "  <PARAM id=\"outputGain\" value=\"1e39\"/>\n" // beyond a float: kept
                                 "  <PARAM id=\"noSuchParameter\" value=\"3\"/>\n"
                                 "</granulatorPARAMETERS>\n");

    GranulatorAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    // These values are set first so that each expectation can tell a kept value from a replaced
    // one.
    setRaw (processor, "voices", 7.0f);
    setRaw (processor, "dryWet", 40.0f);
    setRaw (processor, "positionL", 33.0f);
    setRaw (processor, "outputGain", 150.0f);

    ASSERT_TRUE (manager.applyPresetFile (file));

    EXPECT_FLOAT_EQ (raw (processor, "voices"), 7.0f) << "a parameter the file does not mention keeps its value";
    // 5 lies below grainLen's range and is clamped up to 10.
    EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 10.0f);
    // 12.3456 rounds to the nearest 0.01 step, giving 12.35.
    EXPECT_NEAR (raw (processor, "spread"), 12.35f, 1e-4f);
    // The PARAM has no value, so the default of 100 replaces the 40 set above.
    EXPECT_FLOAT_EQ (raw (processor, "dryWet"), 100.0f);
    EXPECT_FLOAT_EQ (raw (processor, "positionL"), 33.0f);
    EXPECT_FLOAT_EQ (raw (processor, "outputGain"), 150.0f);
    EXPECT_EQ (processor.getParameterTree().state.getType().toString(), "GranulatorParameters")
        << "the tag is matched without case but the state keeps its own type";
    // Root attributes such as presetName are copied into the parameter state.
    EXPECT_EQ (processor.getParameterTree().state["presetName"].toString(), "Odd");
    // The file names no audio, so the remembered audio path is cleared.
    EXPECT_TRUE (manager.presetAudioPath.isEmpty());
}

// After a rescan the current preset is found again by folder and name. Adding Aaa moves Zap from
// index 1 to 2. Once Zap's file is renamed, currentIndex becomes -1 while the name, folder and
// snapshot are kept.
TEST_F (PresetManagerTest, RescanKeepsNameOfPresetThatWentAway)
{
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    writePreset (folder ("Factory").getChildFile ("Zap.mkln"), { { "grainLen", 30.0f } });

    GranulatorAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    // Index 1 is Zap, since Pad sorts before it.
    manager.loadPresetByIndex (1);
    ASSERT_EQ (manager.currentIndex, 1);
    ASSERT_FLOAT_EQ (raw (processor, "grainLen"), 30.0f);

    writePreset (folder ("Factory").getChildFile ("Aaa.mkln"), {});
    manager.rescan();
    EXPECT_EQ (manager.currentIndex, 2) << "the current preset is found again at its new index";

    ASSERT_TRUE (
        folder ("Factory").getChildFile ("Zap.mkln").moveFileTo (folder ("Factory").getChildFile ("Zip.mkln")));
    manager.rescan();
    EXPECT_EQ (manager.currentIndex, -1);
    EXPECT_EQ (manager.currentName, "Zap");
    EXPECT_EQ (manager.currentFolder, "Factory");
    EXPECT_EQ (manager.snapshot.size(), kNumParameters);
}

// Presets are shared between musicians: files with overlong UTF-8 once overflowed a buffer before the XML
// reader ran, and one lying first in the library crashed every start of the plug-in; a malformed character
// reference made the XML reader itself read past the end of the text.
TEST_F (PresetManagerTest, HostileFilesAreRefusedByTheLoaderAndTheStartUp)
{
    // Each file from the test data folder becomes the first Factory entry, with a good preset
    // behind it. It must still be listed, but neither start-up nor an explicit load may apply it,
    // and loading the good entry afterwards must still work.
    const juce::File hostile (MOTEKILN2_SOURCE_DIR "/tests/data/hostile");
    for (const auto* name :
         { "overlong-utf8-preset.mkln", "overlong-utf8-preset-long.mkln", "malformed-reference.mkln", "bom-only.mkln" })
    {
        SCOPED_TRACE (name);
        // The root is wiped each round so that only this round's two files are listed.
        PresetManager::getRootDir().deleteRecursively();
        // The "0 " prefix sorts this file ahead of "1 Good", so start-up reaches it first.
        const auto first = folder ("Factory").getChildFile (juce::String ("0 ") + name);
        first.getParentDirectory().createDirectory();
        ASSERT_TRUE (hostile.getChildFile (name).copyFileTo (first));
        writePreset (folder ("Factory").getChildFile ("1 Good.mkln"), { { "grainLen", 250.0f } });

        GranulatorAudioProcessor processor;
        auto& manager = processor.getPresetManager();
        ASSERT_EQ (manager.presets.size(), 2) << "an unreadable file is still listed";
        EXPECT_EQ (manager.currentIndex, -1) << "start-up must not apply it";
        EXPECT_TRUE (manager.currentName.isEmpty());
        EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 80.0f);

        setRaw (processor, "voices", 3.0f);
        const auto before = normalisedValues (processor);
        EXPECT_FALSE (manager.applyPresetFile (first));
        manager.loadPresetByIndex (0);
        EXPECT_EQ (manager.currentIndex, -1);
        EXPECT_EQ (normalisedValues (processor), before);

        manager.loadPresetByIndex (1);
        EXPECT_EQ (manager.currentName, "1 Good") << "the rest of the library still works";
        EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 250.0f);
    }
}

// Files whose names are not valid UTF-8 are left out of the list, and only Fine remains.
TEST_F (PresetManagerTest, FilesWithMalformedNamesAreSkipped)
{
    writePreset (folder ("User").getChildFile ("Fine.mkln"), {});
    const auto userPath = folder ("User").getFullPathName().toStdString();
    // Each name starts with a separator so that it appends directly to the User path.
    for (const char* badName : { "/\xe0\x8f\x8d.mkln", "/\xc3.mkln", "/\xed\xa0\x80.mkln" })
    {
        // The files are created through the C library with the raw byte path.
        auto* f = std::fopen ((userPath + badName).c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fputs ("<GranulatorParameters/>", f);
        std::fclose (f);
    }

    GranulatorAudioProcessor processor;
    ASSERT_EQ (processor.getPresetManager().presets.size(), 1);
    EXPECT_EQ (processor.getPresetManager().presets[0].name, "Fine");
}

// Prefixes of a valid preset are written to 1 Cut and loaded; none may be applied, and 0 Full
// stays current with its snapshot and values. Complete documents written to the same file, one
// with a trailing comment and one with a self-closing root, must load.
TEST_F (PresetManagerTest, PresetCutOffInsideItsRootIsRefused)
{
    const auto full = writePreset (folder ("Factory").getChildFile ("0 Full.mkln"), { { "grainLen", 250.0f } });
    const auto text = full.loadFileAsString();
    GranulatorAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_EQ (manager.currentName, "0 Full");
    setRaw (processor, "grainLen", 900.0f);
    const auto before = normalisedValues (processor);
    const auto snapshot = manager.snapshot;

    const auto cut = folder ("Factory").getChildFile ("1 Cut.mkln");
    // Lengths start at 40 and grow in steps of 7, stopping before the full text is reached.
    for (int length = 40; length < text.length() - 1; length += 7)
    {
        ASSERT_TRUE (cut.replaceWithText (text.substring (0, length)));
        // 1 Cut did not exist when the processor was built, so it is listed only after a rescan.
        manager.rescan();
        manager.loadPresetByIndex (1);
        EXPECT_EQ (manager.currentName, "0 Full") << length;
        EXPECT_EQ (manager.snapshot, snapshot) << length;
        EXPECT_EQ (normalisedValues (processor), before) << length;
    }

    // Complete documents still load, with a trailing comment or a self-closing root.
    for (const auto* complete :
         { "<GranulatorParameters><PARAM id=\"voices\" value=\"4\"/></GranulatorParameters>\n<!-- x -->\n",
           "<GranulatorParameters presetName=\"Cut\"/>" })
    {
        // The file is already listed from the loop above, so no rescan is needed before loading
        // index 1.
        ASSERT_TRUE (cut.replaceWithText (complete));
        manager.loadPresetByIndex (1);
        EXPECT_EQ (manager.currentName, "1 Cut") << complete;
    }
}
