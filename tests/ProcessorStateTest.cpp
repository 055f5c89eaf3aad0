/*
 * Tests how GranulatorAudioProcessor writes and restores its host state: a "File" tree that holds
 * the audio path, the preset bookkeeping and the snapshot text, with the parameter tree as its
 * child. The restore helpers either serialise a built tree or pass raw bytes to
 * setStateInformation. StreamBytes assembles the expected binary layout, so the byte format that
 * hosts store is pinned. Other tests feed truncated, random, foreign and overflowing blocks and
 * expect parameters, audio, preset and snapshot to stay as they were. The last test covers
 * deleteCurrentPreset.
 */
#include "presets/PresetActions.h"
#include "support/PresetFixture.h"

#include <cstring>

namespace
{
    class ProcessorStateTest : public PresetFixture
    {
    protected:
        // writeToStream produces the same binary form the processor writes, and the bytes are
        // handed over as a host would hand them.
        static void restore (GranulatorAudioProcessor& p, const juce::ValueTree& tree)
        {
            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            p.setStateInformation (out.getData(), static_cast<int> (out.getDataSize()));
        }

        // Passes a block through unchanged, for truncated or random bytes that no tree could
        // produce.
        static void restore (GranulatorAudioProcessor& p, const juce::MemoryBlock& block)
        {
            p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        }
    };

    // Builds the bytes of the framework's value-tree stream by hand, to pin the layout hosts store.
    struct StreamBytes
    {
        std::vector<uint8_t> bytes;

        // Names and string values are stored with a terminating zero, so it is appended along with
        // the characters.
        StreamBytes& text (const char* s)
        {
            bytes.insert (bytes.end(), s, s + std::strlen (s) + 1);
            return *this;
        }

        // Writes a count in the stream's compressed form: one byte giving how many bytes follow,
        // then the value little-endian in that many bytes, while zero is a single 0 byte. For
        // example, 300 (0x012C) is written as 2, 0x2C, 0x01.
        StreamBytes& compressed (uint32_t v)
        {
            if (v == 0)
            {
                bytes.push_back (0);
                return *this;
            }
            const size_t n = v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4;
            bytes.push_back (static_cast<uint8_t> (n));
            for (size_t i = 0; i < n; ++i)
                bytes.push_back (static_cast<uint8_t> (v >> (8 * i)));
            return *this;
        }

        // The size covers the marker byte, the characters and the terminating zero, which is
        // length plus 2. For "path" the size is 6, followed by the string marker 5.
        StreamBytes& stringValue (const char* s)
        {
            compressed (static_cast<uint32_t> (std::strlen (s) + 2)).bytes.push_back (5);
            return text (s);
        }

        // Size 9 is the marker byte 4 plus the eight bytes of the double.
        StreamBytes& doubleValue (double d)
        {
            compressed (9).bytes.push_back (4);
            uint8_t raw[8];
            std::memcpy (raw, &d, 8); // the test machines are little-endian, as the stream is
            bytes.insert (bytes.end(), raw, raw + 8);
            return *this;
        }
    };
} // namespace

// A fresh processor writes exactly four properties in a fixed order, with the path and name
// placeholders and an empty folder and snapshot, plus one parameters child with a valued PARAM per
// parameter. Restoring that state into another fresh processor must load no audio, select no
// preset and change no parameter.
TEST_F (ProcessorStateTest, FreshStateHoldsPlaceholdersAndEveryParameter)
{
    GranulatorAudioProcessor processor;
    const auto tree = stateTreeOf (processor);

    EXPECT_EQ (tree.getType().toString(), "File");
    ASSERT_EQ (tree.getNumProperties(), 4);
    const char* const order[] = { "path", "presetName", "presetFolder", "presetSnapshot" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), order[i]);
    EXPECT_EQ (tree["path"].toString(), "path");
    EXPECT_EQ (tree["presetName"].toString(), "-- unsaved --");
    EXPECT_EQ (tree["presetFolder"].toString(), "");
    EXPECT_EQ (tree["presetSnapshot"].toString(), "");

    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto params = tree.getChild (0);
    EXPECT_EQ (params.getType().toString(), "GranulatorParameters");
    ASSERT_EQ (params.getNumChildren(), kNumParameters);
    juce::StringArray ids;
    for (const auto& child : params)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_TRUE (child.hasProperty ("value")) << child["id"].toString();
        ids.add (child["id"].toString());
    }
    // Both lists are sorted because the check is on which ids appear, not on their order.
    ids.sort (false);
    auto expectedIDs = parameterIDs();
    expectedIDs.sort (false);
    EXPECT_EQ (ids, expectedIDs);

    GranulatorAudioProcessor other;
    const auto before = normalisedValues (other);
    restore (other, stateOf (processor));
    EXPECT_EQ (other.getPresetManager().currentIndex, -1);
    EXPECT_EQ (other.getStateTree()["path"].toString(), "path");
    EXPECT_TRUE (internals (other).sourceBuffer().hasBeenCleared()) << "no audio was loaded";
    EXPECT_EQ (normalisedValues (other), before);
}

// Only the leading bytes are pinned: the root with its four properties, the parameters node, the
// whole first PARAM and the start of the second. Parameters further on can change without breaking
// this test.
TEST_F (ProcessorStateTest, StateBytesFollowTheTreeStreamLayout)
{
    GranulatorAudioProcessor processor;
    const auto block = stateOf (processor);

    StreamBytes expected;
    expected.text ("File").compressed (4);
    expected.text ("path").stringValue ("path");
    expected.text ("presetName").stringValue ("-- unsaved --");
    expected.text ("presetFolder").stringValue ("");
    expected.text ("presetSnapshot").stringValue ("");
    // compressed(1) is the root's child count; after the child's type, compressed(0) is its
    // property count and kNumParameters its child count.
    expected.compressed (1).text ("GranulatorParameters").compressed (0).compressed (kNumParameters);
    // The parameter tree creates its children in the order of its ID map.
    expected.text ("PARAM").compressed (2).text ("id").stringValue ("bpmDiv").text ("value").doubleValue (3.0);
    // The first PARAM has no children.
    expected.compressed (0);
    expected.text ("PARAM").compressed (2).text ("id").stringValue ("bpmSync");

    ASSERT_GE (block.getSize(), expected.bytes.size());
    const auto* data = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (std::vector<uint8_t> (data, data + expected.bytes.size()), expected.bytes);
}

// A state saved while User/Pad was current makes that entry current in a processor that started on
// Alpha, applies Pad's values, and restores a snapshot within 1e-6 of both the live values and the
// source's snapshot.
TEST_F (ProcessorStateTest, RestoredPresetIsCurrentWithItsSnapshot)
{
    writePreset (folder ("Factory").getChildFile ("Alpha.mkln"), { { "grainLen", 111.0f } });
    writePreset (folder ("User").getChildFile ("Pad.mkln"),
                 { { "grainLen", 432.1f }, { "lfoRate", 0.37f }, { "voices", 6.0f }, { "deltaPitch", 0.05f } });

    GranulatorAudioProcessor source;
    // Index 1 is User/Pad, since the Factory folder sorts before User.
    source.getPresetManager().loadPresetByIndex (1);
    ASSERT_EQ (source.getPresetManager().currentName, "Pad");
    const auto block = stateOf (source);

    GranulatorAudioProcessor target;
    ASSERT_EQ (target.getPresetManager().currentName, "Alpha");
    restore (target, block);

    const auto& manager = target.getPresetManager();
    EXPECT_EQ (manager.currentIndex, 1);
    EXPECT_EQ (manager.currentName, "Pad");
    EXPECT_EQ (manager.currentFolder, "User");
    EXPECT_FLOAT_EQ (raw (target, "grainLen"), 432.1f);
    EXPECT_FLOAT_EQ (raw (target, "voices"), 6.0f);

    // The editor's modified marker compares live values with the snapshot at 1e-6; six significant
    // digits in the saved text keep well inside that.
    const auto live = normalisedValues (target);
    ASSERT_EQ (manager.snapshot.size(), kNumParameters);
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_NEAR (manager.snapshot[i], live[static_cast<size_t> (i)], 1e-6f) << parameterIDs()[i];
        EXPECT_NEAR (manager.snapshot[i], source.getPresetManager().snapshot[i], 1e-6f) << parameterIDs()[i];
    }
}

TEST_F (ProcessorStateTest, SnapshotTextRoundTrips)
{
    GranulatorAudioProcessor processor;
    processor.getPresetManager().currentName = "X";
    processor.getPresetManager().snapshot = { 0.0f, 0.5f, 0.0351759f, 5e-05f, 1.0f, 0.123456789f };
    // Each value is written with six significant digits and followed by a comma, trailing comma
    // included: 0.123456789 becomes 0.123457, and 5e-05 keeps its exponent form.
    EXPECT_EQ (stateTreeOf (processor)["presetSnapshot"].toString(), "0,0.5,0.0351759,5e-05,1,0.123457,");

    const struct
    {
        const char* text;
        juce::Array<float> expected;
    } cases[] = {
        { "0.5,,0.25,", { 0.5f, 0.25f } },
        // Anything but numbers in 0..1 is refused whole and the snapshot stays as it was.
        { "0.5,abc,0.25", { 0.5f, 0.25f } },
        { "0.5,0.25x", { 0.5f, 0.25f } },
        { "5e77777777777777777777777", { 0.5f, 0.25f } },
        { "0.5,nan", { 0.5f, 0.25f } },
        { "0.5,1.5", { 0.5f, 0.25f } },
        { "1e-05,0.75", { 1e-05f, 0.75f } },
        { "", { 1e-05f, 0.75f } }, // empty text keeps the snapshot
    };
    // The cases run in order on one processor, so a refused case must keep the snapshot left by
    // the last accepted one. The first case sets {0.5, 0.25}, with the empty field skipped, and
    // "1e-05,0.75" later replaces it.
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("File");
        tree.setProperty ("presetName", "X", nullptr);
        tree.setProperty ("presetSnapshot", c.text, nullptr);
        restore (processor, tree);
        ASSERT_EQ (processor.getPresetManager().snapshot.size(), c.expected.size()) << c.text;
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ (processor.getPresetManager().snapshot[i], c.expected[i]) << c.text;
    }
}

// Audio is reloaded only from an absolute path that names an existing file. second.wav replaces
// the 1000 samples of first.wav with 3000. The deleted file, the relative path, the scratch
// location and the placeholder all leave first.wav loaded. In every case the stored path text is
// kept as given and written back.
TEST_F (ProcessorStateTest, AudioIsRestoredOnlyFromAnExistingAbsolutePath)
{
    const auto first = writeWav ("first.wav", 1000, 0.25f);
    const auto second = writeWav ("second.wav", 3000, 0.5f);
    const auto gone = writeWav ("gone.wav", 2000, 0.75f);
    gone.deleteFile();
    // The same existing file, named relative to the working directory, must not be loaded.
    const auto relative = second.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());

    const struct
    {
        juce::String path;
        int expectedLength;
    } cases[] = {
        { second.getFullPathName(), 3000 },
        { gone.getFullPathName(), 1000 },
        { relative, 1000 },
        { scratch.getFullPathName(), 1000 },
        { "path", 1000 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor per case, with first.wav loaded, makes 1000 samples the sign that
        // nothing was reloaded.
        GranulatorAudioProcessor processor;
        processor.loadAudioFile (first.getFullPathName());
        ASSERT_EQ (internals (processor).sourceBuffer().getNumSamples(), 1000);

        juce::ValueTree tree ("File");
        tree.setProperty ("path", c.path, nullptr);
        restore (processor, tree);

        EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), c.expectedLength) << c.path;
        EXPECT_EQ (processor.getStateTree()["path"].toString(), c.path) << "the stored path is kept for the next save";
        EXPECT_EQ (stateTreeOf (processor)["path"].toString(), c.path);
    }
}

// Each bad block is restored into a processor showing Factory Pad with loaded audio and a changed
// voices value. Values, audio length, state type, path and current preset must all stay as they
// were. The blocks are: empty, half of a good state, random noise of several sizes, two hand-made
// headers and a well-formed tree whose root is not "File".
TEST_F (ProcessorStateTest, BadBlocksChangeNothing)
{
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 432.0f } });
    const auto wav = writeWav ("loop.wav", 1234, 0.5f);

    GranulatorAudioProcessor processor;
    processor.loadAudioFile (wav.getFullPathName());
    setRaw (processor, "voices", 5.0f);
    const auto good = stateOf (processor);
    const auto values = normalisedValues (processor);
    const auto snapshot = processor.getPresetManager().snapshot;

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();
    blocks.emplace_back (good.getData(), good.getSize() / 2);
    // A fixed seed makes the noise the same on every run.
    juce::Random random (20240607);
    for (const int size : { 1, 3, 16, 100, 1000, 10000 })
    {
        juce::MemoryBlock noise (static_cast<size_t> (size));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        blocks.push_back (noise);
    }
    // Parses, but claims two billion children and then a 5-byte integer.
    const uint8_t hugeCount[] = { 'F', 'i', 'l', 'e', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    const uint8_t longInt[] = { 'F', 'i', 'l', 'e', 0, 5, 1, 1, 1, 1, 1 };
    blocks.emplace_back (hugeCount, sizeof (hugeCount));
    blocks.emplace_back (longInt, sizeof (longInt));
    // A well-formed tree that is not ours: another preset and another file must not take over.
    juce::ValueTree foreign ("Other");
    foreign.setProperty ("path", "/nowhere.wav", nullptr);
    foreign.setProperty ("presetName", "Else", nullptr);
    juce::MemoryOutputStream foreignBytes;
    foreign.writeToStream (foreignBytes);
    blocks.push_back (foreignBytes.getMemoryBlock());

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        restore (processor, blocks[i]);
        EXPECT_EQ (normalisedValues (processor), values) << "block " << i;
        EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), 1234) << "block " << i;
        EXPECT_EQ (processor.getStateTree().getType().toString(), "File") << "block " << i;
        EXPECT_EQ (processor.getStateTree()["path"].toString(), wav.getFullPathName()) << "block " << i;
        EXPECT_EQ (processor.getPresetManager().currentIndex, 0) << "block " << i;
        EXPECT_EQ (processor.getPresetManager().currentName, "Pad") << "block " << i;
        // Unreadable data re-applies the state last written, whose snapshot text has six digits.
        ASSERT_EQ (processor.getPresetManager().snapshot.size(), snapshot.size()) << "block " << i;
        for (int k = 0; k < snapshot.size(); ++k)
            EXPECT_NEAR (processor.getPresetManager().snapshot[k], snapshot[k], 1e-6f) << "block " << i;
    }
}

// Restore applies the known parameters, converting numeric text such as "25.5", and leaves
// grainLen at 500 when its value is NaN. A property and a child it does not know are kept and
// written back, and the written parameters node again lists every parameter.
TEST_F (ProcessorStateTest, RestoreKeepsUnknownContentAndSanitisesValues)
{
    GranulatorAudioProcessor processor;
    setRaw (processor, "grainLen", 500.0f);

    juce::ValueTree params ("GranulatorParameters");
    params.appendChild ({ "PARAM", { { "id", "voices" }, { "value", 3.0 } } }, nullptr);
    params.appendChild ({ "PARAM", { { "id", "grainLen" }, { "value", std::numeric_limits<double>::quiet_NaN() } } },
                        nullptr);
    params.appendChild ({ "PARAM", { { "id", "spread" }, { "value", "25.5" } } }, nullptr);
    juce::ValueTree tree ("File");
    tree.setProperty ("hostNote", "kept", nullptr);
    tree.appendChild (params, nullptr);
    tree.appendChild ({ "Extra", { { "x", 1 } } }, nullptr);
    restore (processor, tree);

    EXPECT_FLOAT_EQ (raw (processor, "voices"), 3.0f);
    EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 500.0f);
    EXPECT_FLOAT_EQ (raw (processor, "spread"), 25.5f);

    const auto written = stateTreeOf (processor);
    EXPECT_EQ (written["hostNote"].toString(), "kept");
    EXPECT_TRUE (written.getChildWithName ("Extra").isValid());
    EXPECT_EQ (written.getChildWithName ("GranulatorParameters").getNumChildren(), kNumParameters);
    // Two children, the parameters node and Extra, show that restoring did not add a second
    // parameters node.
    EXPECT_EQ (written.getNumChildren(), 2);
}

// Numbers stored as text are read strictly: text that is not a finite number in range (a huge exponent that
// overflows the framework's reader among them) leaves the parameter at its current value.
TEST_F (ProcessorStateTest, StoredTextValuesAreReadStrictly)
{
    // Every case uses a fresh processor with grainLen at 500, so 500 in this table means the text
    // was refused. Surrounding spaces, a plus sign and an exponent are accepted; units, hex,
    // infinity, NaN, overflow and empty text are refused.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "250", 250.0f },
        { " 250.5 ", 250.5f },
        { "+300", 300.0f },
        { "2.5e2", 250.0f },
        { "120ms", 500.0f },
        { "abc", 500.0f },
        { "5e77777777777777777777777", 500.0f },
        { "1e400", 500.0f },
        { "inf", 500.0f },
        { "nan", 500.0f },
        { "", 500.0f },
        { "0x10", 500.0f },
    };
    for (const auto& c : cases)
    {
        GranulatorAudioProcessor processor;
        setRaw (processor, "grainLen", 500.0f);
        juce::ValueTree params ("GranulatorParameters");
        params.appendChild ({ "PARAM", { { "id", "grainLen" }, { "value", c.text } } }, nullptr);
        juce::ValueTree tree ("File");
        tree.appendChild (params, nullptr);
        restore (processor, tree);
        EXPECT_FLOAT_EQ (raw (processor, "grainLen"), c.expected) << '"' << c.text << '"';
    }
}

// The blob that made the framework's number reader overflow: restored without undefined behaviour (the
// sanitizer builds and the state fuzzer run it), its unreadable snapshot refused, every value finite.
TEST_F (ProcessorStateTest, ExponentOverflowBlobIsReadStrictly)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE (
        juce::File (MOTEKILN2_SOURCE_DIR "/tests/data/hostile/state-exponent-overflow.bin").loadFileAsData (blob));
    GranulatorAudioProcessor processor;
    // A one-element snapshot makes a refused snapshot easy to see: it must still be exactly {0.25}
    // after the restore.
    processor.getPresetManager().snapshot = { 0.25f };
    restore (processor, blob);

    EXPECT_EQ (processor.getPresetManager().snapshot, juce::Array<float> ({ 0.25f }));
    // getValue is the normalised value, and every parameter must hold a finite one.
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

// A bad block must not undo what the user did since the host last saved, nor replace the live ring.
TEST_F (ProcessorStateTest, BadBlocksKeepUnsavedChangesAndTheLiveRing)
{
    // The blocks are: empty, one byte, prefixes of the good state, noise, a tree with a foreign
    // root and a File tree that names the same audio and another preset, adds an unknown child and
    // has no parameters. Each must leave grainLen at 700, live input on, the ring length and the
    // current Pad as they were.
    writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    const auto wav = writeWav ("loop.wav", 1234, 0.5f);

    GranulatorAudioProcessor processor;
    processor.loadAudioFile (wav.getFullPathName());
    const auto good = stateOf (processor);
    setRaw (processor, "grainLen", 700.0f); // after the last save
    // Live input replaces the source buffer with a ring of a different length, as the assertion
    // below confirms. A restore that reloaded loop.wav would therefore show up as 1234 samples.
    processor.switchLiveInputOn();
    const auto ringLength = internals (processor).sourceBuffer().getNumSamples();
    ASSERT_NE (ringLength, 1234);
    const auto values = normalisedValues (processor);
    const auto snapshot = processor.getPresetManager().snapshot;

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();
    blocks.emplace_back (good.getData(), 1);
    for (const auto fraction : { 0.1, 0.5, 0.9, 0.99 })
        blocks.emplace_back (good.getData(), static_cast<size_t> (static_cast<double> (good.getSize()) * fraction));
    juce::Random random (7);
    juce::MemoryBlock noise (500);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    blocks.push_back (noise);
    for (auto tree : { juce::ValueTree ("Other"), juce::ValueTree ("File") })
    {
        tree.setProperty ("path", wav.getFullPathName(), nullptr);
        tree.setProperty ("presetName", "Else", nullptr);
        if (tree.hasType ("File"))
            tree.appendChild ({ "Garbage", { { "x", 1 } } }, nullptr);
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        blocks.push_back (bytes.getMemoryBlock());
    }

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        restore (processor, blocks[i]);
        EXPECT_EQ (normalisedValues (processor), values) << "block " << i;
        EXPECT_FLOAT_EQ (raw (processor, "grainLen"), 700.0f) << "block " << i;
        EXPECT_TRUE (processor.isLiveInput()) << "block " << i;
        EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), ringLength) << "block " << i;
        EXPECT_EQ (processor.getStateTree()["path"].toString(), wav.getFullPathName()) << "block " << i;
        EXPECT_EQ (processor.getPresetManager().currentName, "Pad") << "block " << i;
        EXPECT_EQ (processor.getPresetManager().snapshot, snapshot) << "block " << i;
    }
}

// Deleting a preset through the editor leaves the running sound and the loaded audio alone and the saved
// state says no preset is current.
TEST_F (ProcessorStateTest, DeleteRemovesOnlyTheCurrentPresetAndItsBookkeeping)
{
    const auto pad = writePreset (folder ("Factory").getChildFile ("Pad.mkln"), { { "grainLen", 300.0f } });
    const auto zap = writePreset (folder ("User").getChildFile ("Zap.mkln"), { { "grainLen", 40.0f } });
    const auto wav = writeWav ("loop.wav", 500, 0.5f);

    GranulatorAudioProcessor processor;
    processor.loadAudioFile (wav.getFullPathName());
    processor.getPresetManager().loadPresetByIndex (1);
    const auto values = normalisedValues (processor);

    // User/Zap at index 1 is current. Its file is removed, the list shrinks to Pad, and index,
    // name, folder and snapshot are cleared, so the written state falls back to the placeholder
    // name.
    deleteCurrentPreset (processor.getPresetManager());

    EXPECT_FALSE (zap.exists());
    EXPECT_TRUE (pad.existsAsFile());
    const auto& manager = processor.getPresetManager();
    EXPECT_EQ (manager.currentIndex, -1);
    EXPECT_TRUE (manager.currentName.isEmpty());
    EXPECT_TRUE (manager.currentFolder.isEmpty());
    EXPECT_TRUE (manager.snapshot.isEmpty());
    ASSERT_EQ (manager.presets.size(), 1);
    EXPECT_EQ (normalisedValues (processor), values) << "deleting changes no parameter";
    EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), 500) << "nor the loaded audio";
    EXPECT_EQ (stateTreeOf (processor)["presetName"].toString(), "-- unsaved --");

    // A second call with nothing current must add or remove no file under home.
    const auto filesBefore = allFilesUnderHome();
    deleteCurrentPreset (processor.getPresetManager());
    EXPECT_EQ (allFilesUnderHome(), filesBefore) << "with no current preset nothing is deleted";
    EXPECT_TRUE (pad.existsAsFile());
}
