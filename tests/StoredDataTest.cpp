// Saved states and preset files written by version 1.0.0 (tests/data/stored, with the raw and normalised
// value of every parameter as that version held them) must restore to exactly the same values.
#include "support/PresetFixture.h"

namespace
{
    // One line of a values file: a parameter ID and the raw and normalised value the stored
    // version held for it.
    struct StoredValue
    {
        juce::String id;
        float raw, normalised;
    };

    const juce::File storedFolder()
    {
        return juce::File (MOTEKILN2_SOURCE_DIR "/tests/data/stored");
    }

    // Each line of the named file is split on spaces; only lines with exactly three tokens become
    // entries, so blank lines and lines with more or fewer tokens are skipped.
    std::vector<StoredValue> readValues (const char* name)
    {
        std::vector<StoredValue> values;
        for (const auto& line : juce::StringArray::fromLines (storedFolder().getChildFile (name).loadFileAsString()))
        {
            const auto parts = juce::StringArray::fromTokens (line, " ", "");
            if (parts.size() == 3)
                values.push_back ({ parts[0], parts[1].getFloatValue(), parts[2].getFloatValue() });
        }
        return values;
    }

    class StoredDataTest : public PresetFixture
    {
    protected:
        // Entry i must match the processor's i-th parameter by ID, and both its raw and its
        // normalised value must be exactly equal, so a restore has to reproduce the stored floats
        // bit for bit.
        static void expectValues (GranulatorAudioProcessor& processor, const std::vector<StoredValue>& expected)
        {
            ASSERT_EQ (expected.size(), 30u);
            const auto& parameters = processor.getParameters();
            for (size_t i = 0; i < expected.size(); ++i)
            {
                // A parameter that is not ranged fails the ASSERT and ends this helper for the
                // rest of the list.
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
                ASSERT_NE (parameter, nullptr);
                EXPECT_EQ (parameter->paramID, expected[i].id);
                EXPECT_EQ (raw (processor, expected[i].id.toRawUTF8()), expected[i].raw) << expected[i].id;
                EXPECT_EQ (parameter->getValue(), expected[i].normalised) << expected[i].id;
            }
        }
    };
} // namespace

TEST_F (StoredDataTest, SavedStateRestoresTheSameValuesAndPreset)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (storedFolder().getChildFile ("state-1.0.0.bin").loadFileAsData (block));
    const auto preset = folder ("User").getChildFile ("Stored Everything.mkln");
    preset.getParentDirectory().createDirectory();
    ASSERT_TRUE (storedFolder().getChildFile ("everything.mkln").copyFileTo (preset));

    GranulatorAudioProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    auto expected = readValues ("everything-values.txt");
    // Index 3 must be grainLen; its expectation is replaced by 700 and the normalised value the
    // parameter's own range gives for 700, while the snapshot check below still uses the unaltered
    // file.
    ASSERT_EQ (expected[3].id, "grainLen");
    expected[3] = {
        "grainLen", 700.0f, processor.getParameterTree().getParameter ("grainLen")->convertTo0to1 (700.0f)
    }; // changed after the save
    expectValues (processor, expected);

    const auto& manager = processor.getPresetManager();
    EXPECT_EQ (manager.currentName, "Stored Everything");
    EXPECT_EQ (manager.currentFolder, "User");
    EXPECT_EQ (manager.currentIndex, manager.findPreset ("Stored Everything", "User"));
    // The snapshot holds the preset's 30 normalised values and is compared with the unedited
    // values file within a small tolerance.
    ASSERT_EQ (manager.snapshot.size(), 30);
    const auto savedValues = readValues ("everything-values.txt");
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR (manager.snapshot[i], savedValues[static_cast<size_t> (i)].normalised, 1.0e-6f) << i;
}

TEST_F (StoredDataTest, PresetFilesApplyTheSameValues)
{
    for (const auto* name : { "everything", "few" })
    {
        SCOPED_TRACE (name);
        // Emptying the preset library before each processor is built keeps presets from an earlier
        // iteration or test out of its start-up.
        PresetManager::getRootDir().deleteRecursively();
        GranulatorAudioProcessor processor;
        ASSERT_TRUE (
            processor.getPresetManager().applyPresetFile (storedFolder().getChildFile (juce::String (name) + ".mkln")));
        expectValues (processor, readValues ((juce::String (name) + "-values.txt").toRawUTF8()));
    }
}
