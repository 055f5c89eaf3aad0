// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting, as a host would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;

    struct Format
    {
        const char* name;
    };

    // The preset library a user has after installing: the factory presets in the folder the plug-in reads.
    juce::File userLibrary()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Audio/Presets/Velkaro/MoteKiln2");
    }

    // A preset file's raw values by parameter ID.
    std::map<juce::String, float> presetValues (const juce::File& file)
    {
        std::map<juce::String, float> values;
        if (auto xml = juce::XmlDocument::parse (file))
            for (auto* child : xml->getChildIterator())
                values[child->getStringAttribute ("id")] = static_cast<float> (child->getDoubleAttribute ("value"));
        return values;
    }

    class HostTest : public ::testing::TestWithParam<const char*>
    {
    protected:
        juce::ScopedJuceInitialiser_GUI gui;

        void SetUp() override
        {
            userLibrary().deleteRecursively();
            const auto factory = userLibrary().getChildFile ("Factory");
            factory.createDirectory();
            for (const auto& preset :
                 juce::File (MOTEKILN2_FACTORY_DIR).findChildFiles (juce::File::findFiles, false, "*.mkln"))
                preset.copyFileTo (factory.getChildFile (preset.getFileName()));
        }

        bool isLv2() const { return juce::String (GetParam()) == "LV2"; }

        static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const char* name)
        {
            for (auto* p : plugin.getParameters())
                if (p->getName (100) == name)
                    return p;
            return nullptr;
        }

        // What the host shows as the parameter's raw value.
        static float shown (juce::AudioProcessorParameter& p)
        {
            return p.getText (p.getValue(), 100).trim().getFloatValue();
        }

        // Runs a few blocks of silence: hosts that hear of values through the plug-in's output events get
        // them there.
        static void runBlocks (juce::AudioPluginInstance& plugin, int blocks)
        {
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                plugin.processBlock (buffer, midi);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }
        }

        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::AudioPluginFormatManager formats;
            formats.addDefaultFormats();

            const juce::String kind = GetParam();
            juce::OwnedArray<juce::PluginDescription> types;
            for (auto* format : formats.getFormats())
            {
                if (format->getName() != kind)
                    continue;

                if (kind == "VST3")
                {
                    format->findAllTypesForFile (types, MOTEKILN2_VST3_PATH);
                }
                else
                {
                    const juce::File bundle (MOTEKILN2_LV2_PATH);
                    format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                   false, false);
                    format->findAllTypesForFile (types, "https://velkaro.example.org/plugins/motekiln2");
                }
            }

            if (types.isEmpty())
                return nullptr;

            juce::String error;
            auto instance = formats.createPluginInstance (*types[0], kRate, kBlock, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }
    };
} // namespace

TEST_P (HostTest, LoadsWithNameParametersAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "MoteKiln2");

    // The wrapper may add the host's own bypass and program parameters after ours.
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 33);
    ASSERT_LE (params.size(), 35);
    const char* names[] = { "PositionL",      "PositionR",   "Spread",        "GrainLength",  "GrainPitch",
                            "OnOff",          "Random",      "Link",          "Mono",         "Voices",
                            "GrainPosVar",    "GrainLenVar", "GrainPitchVar", "DryWet",       "Window Type",
                            "Reverse Chance", "Output Gain", "LFO Rate",      "LFO Depth",    "LFO Target",
                            "LFO Shape",      "BPM Sync",    "BPM Div",       "LFO On",       "Pan Scatter",
                            "Env Follow",     "Env Target",  "Env Depth",     "Region Start", "Region End",
                            "PitchQuantize",  "Density",     "Feedback" };
    juce::StringArray expected (names, 33), seen;
    for (auto* p : params)
        seen.add (p->getName (100));
    for (const auto* added : { "Bypass", "Program" })
        if (seen.size() > 33 && seen.contains (added))
            seen.removeString (added);

    // VST3 keeps the registration order; JUCE's LV2 host lists patch properties in its own order.
    if (juce::String (GetParam()) == "LV2")
    {
        expected.sort (false);
        seen.sort (false);
    }
    EXPECT_EQ (seen, expected);

    using Set = juce::AudioChannelSet;
    // An LV2 plug-in has a fixed set of ports (JUCE exports the default stereo layout), so only the
    // VST3 can be switched to mono by its host.
    const bool isLv2 = juce::String (GetParam()) == "LV2";
    for (const auto& set : { Set::mono(), Set::stereo() })
    {
        if (isLv2 && set == Set::mono())
            continue;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

TEST_P (HostTest, ShowsValuesWithUnitsAndLabels)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    auto find = [&plugin] (const char* name) -> juce::AudioProcessorParameter* {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    };
    const struct
    {
        const char* name;
        float normalised;
        const char* text;
        const char* lv2Text;
    } cases[] = {
        { "GrainLength", 0.0f, "10.00 ms", "10" }, { "DryWet", 1.0f, "100.00 %", "100" },
        { "Window Type", 0.25f, "Hann", "Hann" },  { "BPM Div", 3.0f / 7.0f, "1/4", "1/4" },
        { "LFO Shape", 0.0f, "Sine", "Sine" },     { "Env Target", 1.0f, "Level", "Level" },
        { "LFO Rate", 1.0f, "20.00 Hz", "20" },    { "BPM Sync", 1.0f, "on", "On" },
    };
    // An LV2 host reads the bundle's description: the choices' labels are its scale points, a toggle is a
    // toggle (the framework's LV2 hosting words it itself), numbers stay bare (it shows no units); VST3
    // hosts get the plug-in's own text.
    const bool isLv2 = juce::String (GetParam()) == "LV2";
    for (const auto& c : cases)
    {
        auto* p = find (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->getText (c.normalised, 100).trim(), isLv2 ? c.lv2Text : c.text) << c.name;
    }
}

TEST_P (HostTest, PassesAudioWhenSwitchedOff)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    plugin->enableAllBuses();
    plugin->prepareToPlay (kRate, kBlock);
    juce::AudioProcessorParameter* onOff = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (100) == "OnOff")
            onOff = p;
    ASSERT_NE (onOff, nullptr);
    onOff->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    float last = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.01f * static_cast<float> (block * kBlock + i + ch)));
        juce::AudioBuffer<float> input (buffer);
        plugin->processBlock (buffer, midi);
        last = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                last = std::max (last, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
    }
    EXPECT_LT (last, 1e-6f);
    plugin->releaseResources();
}

TEST_P (HostTest, ListsTheFactoryPresetsAsProgramsAndTheHostSeesWhatThePluginRuns)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (kRate, kBlock);
    runBlocks (*plugin, 4);

    // The programs are the factory presets in the preset bar's order.
    auto files = juce::File (MOTEKILN2_FACTORY_DIR).findChildFiles (juce::File::findFiles, false, "*.mkln");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
    });
    // (JUCE's LV2 hosting lists a bundle's presets in its own order.)
    ASSERT_EQ (plugin->getNumPrograms(), files.size());
    juce::StringArray programs, presets;
    for (int i = 0; i < files.size(); ++i)
    {
        programs.add (plugin->getProgramName (i));
        presets.add (files[i].getFileNameWithoutExtension());
    }
    if (isLv2())
        programs.sort (true);
    EXPECT_EQ (programs, presets);

    // From the first block on, the host shows the start-up preset's values (the library's first preset),
    // not the parameters' defaults; and again after the host chooses another program.
    const struct
    {
        const char* name;
        const char* id;
    } watched[] = { { "GrainLength", "grainLen" },
                    { "DryWet", "dryWet" },
                    { "Voices", "voices" },
                    { "Spread", "spread" },
                    { "Output Gain", "outputGain" } };
    const auto expectShown = [&] (const juce::File& preset) {
        const auto values = presetValues (preset);
        for (const auto& w : watched)
        {
            auto* p = find (*plugin, w.name);
            ASSERT_NE (p, nullptr) << w.name;
            ASSERT_TRUE (values.count (w.id)) << w.id;
            EXPECT_NEAR (shown (*p), values.at (w.id), 0.01f) << w.name << " after " << preset.getFileName();
        }
    };
    expectShown (files[0]);

    const auto chosen = files[files.size() - 2];
    int program = 0;
    while (program < plugin->getNumPrograms() &&
           plugin->getProgramName (program) != chosen.getFileNameWithoutExtension())
        ++program;
    plugin->setCurrentProgram (program);
    runBlocks (*plugin, 4);
    EXPECT_EQ (plugin->getCurrentProgram(), program);
    expectShown (chosen);
    plugin->releaseResources();
}

TEST_P (HostTest, TellsTheHostItsTail)
{
    if (isLv2())
        GTEST_SKIP() << "LV2 has no tail to report";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (kRate, kBlock);

    // A session whose state holds an audio file: the texture sounds for ever; switched off, nothing. The
    // host keeps the plug-in's state inside its own document (the VST3 component's state, base64).
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (document, nullptr);
    auto* component = document->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock ours;
    ASSERT_TRUE (ours.fromBase64Encoding (component->getAllSubText()));
    auto tree = juce::ValueTree::readFromData (ours.getData(), ours.getSize());
    ASSERT_TRUE (tree.hasType ("File"));
    tree.setProperty ("path", juce::File (MOTEKILN2_EXAMPLE_AUDIO).getFullPathName(), nullptr);
    juce::MemoryOutputStream withFile;
    tree.writeToStream (withFile);
    component->deleteAllTextElements();
    component->addTextElement (withFile.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock session;
    juce::AudioProcessor::copyXmlToBinary (*document, session);
    plugin->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    runBlocks (*plugin, 2);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());

    auto* onOff = find (*plugin, "OnOff");
    ASSERT_NE (onOff, nullptr);
    onOff->setValueNotifyingHost (0.0f);
    for (int waited = 0; waited < 3000 && plugin->getTailLengthSeconds() != 0.0; waited += 20)
        runBlocks (*plugin, 1), juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    plugin->releaseResources();
}

TEST_P (HostTest, AHostResizeKeepsTheWindowsShapeAndLimits)
{
    if (isLv2())
        GTEST_SKIP() << "the framework's LV2 hosting does not resize plug-in windows";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("host", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (editor->getWidth(), 960);

    // The host asks for sizes of any shape; the plug-in's window answers with its own shape, in its limits
    // (give or take the rounding of the host's pixel sizes).
    const struct
    {
        int width, height, minimumWidth, maximumWidth;
    } asked[] = { { 1500, 700, 1100, 1500 }, { 300, 200, 718, 722 }, { 4000, 3000, 1918, 1922 } };
    for (const auto& a : asked)
    {
        editor->setSize (a.width, a.height);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_GE (editor->getWidth(), a.minimumWidth) << a.width << " x " << a.height;
        EXPECT_LE (editor->getWidth(), a.maximumWidth) << a.width << " x " << a.height;
        EXPECT_NEAR (static_cast<double> (editor->getWidth()) / editor->getHeight(), 960.0 / 570.0, 0.01)
            << editor->getWidth() << " x " << editor->getHeight();
    }
    window.clearContentComponent();
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostTest, ::testing::Values ("VST3", "LV2"));
