#include "FuzzSupport.h"

#include <cstdint>

// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged project would, and writes
// the state back each time.
namespace
{
    GranulatorAudioProcessor* processor = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    processor = &makeFuzzProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, static_cast<int> (size));
    requireParametersInRange (*processor);
    juce::MemoryBlock written;
    processor->getStateInformation (written);
    return 0;
}
