// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting, as a host would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;

    struct Format
    {
        const char* name;
    };

    class HostTest : public ::testing::TestWithParam<const char*>
    {
    protected:
        juce::ScopedJuceInitialiser_GUI gui;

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

    // The wrapper may add the host's own bypass parameter after ours.
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 33);
    ASSERT_LE (params.size(), 34);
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
    if (params.size() == 34)
    {
        EXPECT_TRUE (seen.contains ("Bypass"));
        seen.removeString ("Bypass");
    }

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

INSTANTIATE_TEST_SUITE_P (Formats, HostTest, ::testing::Values ("VST3", "LV2"));
