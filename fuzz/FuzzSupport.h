#pragma once

#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <unistd.h>

namespace fuzzing
{
    inline juce::ScopedJuceInitialiser_GUI* gui = nullptr;
    inline GranulatorAudioProcessor* processor = nullptr;

    // Registered after the framework's own statics exist, so it runs before they are destroyed.
    inline void tearDown()
    {
        delete processor;
        delete gui;
        processor = nullptr;
        gui = nullptr;
    }
} // namespace fuzzing

// One processor for a whole fuzzing run, like a plug-in instance that a host keeps feeding. HOME is
// pointed at a fresh temporary folder first, so the preset library the processor sets up never touches
// the real user's files. Call from LLVMFuzzerInitialize.
inline GranulatorAudioProcessor& makeFuzzProcessor()
{
    static char home[] = "/tmp/motekiln2-fuzz-XXXXXX";
    if (::mkdtemp (home) != nullptr)
        ::setenv ("HOME", home, 1);

    fuzzing::gui = new juce::ScopedJuceInitialiser_GUI();
    fuzzing::processor = new GranulatorAudioProcessor();
    std::atexit (fuzzing::tearDown);
    return *fuzzing::processor;
}

// Every parameter's normalised value, in the processor's order.
inline juce::Array<float> normalisedValues (GranulatorAudioProcessor& processor)
{
    juce::Array<float> values;
    for (auto* parameter : processor.getParameters())
        values.add (parameter->getValue());
    return values;
}

// Stops the run (a crash for the fuzzer) when some parameter left its range or became NaN.
inline void requireParametersInRange (GranulatorAudioProcessor& processor)
{
    for (const auto v : normalisedValues (processor))
        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
}
