/*
 * Checks the preset files shipped in presets/Factory in two ways. First, each must match, byte for
 * byte, the file that writeFactoryPresets writes into the scratch folder. Second, each must parse
 * as a GranulatorParameters document that names itself and its folder and carries exactly the
 * processor's parameter IDs. The files are then copied into the fixture's Factory folder, so a
 * fresh processor's preset manager lists them. The test loads each preset by index, compares every
 * stored value with the processor, and requires all presets to differ.
 */
#include "factory-presets/FactoryPresets.h"
#include "support/PresetFixture.h"

#include <set>

namespace
{
    class FactoryPresetsTest : public PresetFixture
    {
    protected:
        // The path comes from MOTEKILN2_SOURCE_DIR, so the test reads the checked-in files in the
        // source tree, not copies in the scratch folder.
        static juce::File shippedFolder() { return juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("presets/Factory"); }

        static juce::Array<juce::File> shippedFiles()
        {
            // Only .mkln files directly in the folder are found, not those in subfolders; sorting
            // gives them a fixed order from run to run.
            auto files = shippedFolder().findChildFiles (juce::File::findFiles, false, "*.mkln");
            files.sort();
            return files;
        }
    };
} // namespace

TEST_F (FactoryPresetsTest, ShippedPresetsAreTheGeneratorsOutput)
{
    const auto generated = scratch.getChildFile ("generated");
    ASSERT_EQ (writeFactoryPresets (generated), factoryPresetNames().size());

    const auto shipped = shippedFiles();
    // Requiring at least 8 files means an empty or missing folder cannot pass the comparison loop
    // without checking anything.
    ASSERT_GE (shipped.size(), 8);
    ASSERT_EQ (shipped.size(), factoryPresetNames().size());
    for (const auto& file : shipped)
    {
        const auto twin = generated.getChildFile (file.getFileName());
        ASSERT_TRUE (twin.existsAsFile()) << file.getFileName();
        EXPECT_TRUE (file.hasIdenticalContentTo (twin))
            << file.getFileName() << ": regenerate with motekiln2-factory-presets presets/Factory";
    }
}

TEST_F (FactoryPresetsTest, EveryShippedPresetLoadsAndSoundsDifferent)
{
    folder ("Factory").createDirectory();
    for (const auto& file : shippedFiles())
    {
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr) << file.getFileName();
        EXPECT_EQ (xml->getTagName(), "GranulatorParameters");
        EXPECT_EQ (xml->getStringAttribute ("presetName"), file.getFileNameWithoutExtension());
        EXPECT_EQ (xml->getStringAttribute ("presetFolder"), "Factory");
        EXPECT_TRUE (xml->hasAttribute ("audioFilePath"));
        EXPECT_EQ (xml->getStringAttribute ("audioFilePath"), "");
        juce::StringArray ids;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            ids.add (param->getStringAttribute ("id"));
        // Both lists are sorted the same way, so only which IDs appear and how often they repeat
        // matters, not the order of the PARAM elements.
        ids.sort (false);
        auto expectedIDs = parameterIDs();
        expectedIDs.sort (false);
        EXPECT_EQ (ids, expectedIDs) << file.getFileName();
        // The copies must be in place before the processor below is built, because its preset
        // manager already lists them right after construction.
        ASSERT_TRUE (file.copyFileTo (folder ("Factory").getChildFile (file.getFileName())));
    }

    GranulatorAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_EQ (manager.presets.size(), shippedFiles().size());
    EXPECT_EQ (manager.currentName, "Airy Pad") << "a new instance starts on the first factory preset";

    std::set<std::vector<float>> sounds;
    // Counting down from the last index means the very first load already moves away from the
    // preset a new instance starts on.
    for (int i = manager.presets.size(); --i >= 0;)
    {
        const auto& entry = manager.presets.getReference (i);
        manager.loadPresetByIndex (i);
        ASSERT_EQ (manager.currentIndex, i) << entry.name;

        const auto xml = juce::XmlDocument::parse (entry.file);
        for (auto* param : xml->getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");
            EXPECT_NEAR (raw (processor, id.toRawUTF8()), param->getDoubleAttribute ("value"), 1e-3)
                << entry.name << " " << id;
        }
        // The set keeps one entry per distinct value vector, so two presets with equal normalised
        // values collapse into one and the size check catches them.
        sounds.insert (normalisedValues (processor));
    }
    EXPECT_EQ (sounds.size(), static_cast<size_t> (manager.presets.size())) << "two factory presets are the same";
}
