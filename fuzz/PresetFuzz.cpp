#include "processor/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// Writes arbitrary bytes as a preset file and applies it through the preset manager, as choosing a
// damaged or hostile preset in the list would. A refused file must leave everything as it was, and no
// file may leave a parameter outside its range.
namespace
{
    GranulatorAudioProcessor* processor = nullptr;
    juce::File presetFile;

    juce::Array<float> normalisedValues()
    {
        juce::Array<float> values;
        for (auto* parameter : processor->getParameters())
            values.add (parameter->getValue());
        return values;
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static char home[] = "/tmp/motekiln2-fuzz-XXXXXX";
    if (::mkdtemp (home) != nullptr)
        ::setenv ("HOME", home, 1);

    static juce::ScopedJuceInitialiser_GUI gui;
    static GranulatorAudioProcessor instance;
    processor = &instance;
    presetFile = juce::File (home).getChildFile ("input.mkln");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    presetFile.replaceWithData (data, size);

    auto& manager = processor->presetManager;
    const auto audioPathBefore = manager.presetAudioPath;
    const auto valuesBefore = normalisedValues();

    const bool applied = manager.applyPresetFile (presetFile);
    const auto values = normalisedValues();
    if (! applied && (manager.presetAudioPath != audioPathBefore || values != valuesBefore))
        std::abort();

    for (const auto v : values)
        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
    return 0;
}
