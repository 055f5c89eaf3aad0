#include "processor/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged project would, and writes
// the state back each time. One processor lives across all inputs, like a plug-in instance in a host.
namespace
{
    GranulatorAudioProcessor* processor = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never touch the real user's presets: the preset library lives under HOME.
    static char home[] = "/tmp/motekiln2-fuzz-XXXXXX";
    if (::mkdtemp (home) != nullptr)
        ::setenv ("HOME", home, 1);

    static juce::ScopedJuceInitialiser_GUI gui;
    static GranulatorAudioProcessor instance;
    processor = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, static_cast<int> (size));
    juce::MemoryBlock written;
    processor->getStateInformation (written);
    return 0;
}
