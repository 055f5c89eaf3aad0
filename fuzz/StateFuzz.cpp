#include "FuzzSupport.h"

#include "io/TreeStreamCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged project would, on a processor
// prepared as a host prepares it; then renders a few blocks (a restored state may load an audio file: the
// corpus names a copy of the project's example audio at a fixed place) and writes the state back. A blob
// that is not a well-formed state must change nothing; whatever was restored must leave only finite samples.
namespace
{
    GranulatorAudioProcessor* processor = nullptr;
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;
    // Where the corpus's states look for audio: a copy of the example texture, made at start-up.
    const char* const kExampleAudio = "/tmp/motekiln2-fuzz-example/texture.wav";

    juce::MemoryBlock stateOf (GranulatorAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void renderBlocks (GranulatorAudioProcessor& p, int count)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.01f * static_cast<float> (i + b * kBlock)));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        std::abort();
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    processor = &makeFuzzProcessor();
    const juce::File example (kExampleAudio);
    example.getParentDirectory().createDirectory();
    juce::File (MOTEKILN2_SOURCE_DIR "/examples/texture.wav").copyFileTo (example);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto before = stateOf (*processor);
    processor->setStateInformation (data, static_cast<int> (size));
    requireParametersInRange (*processor);
    if (! isWellFormedTreeStream (data, size) && ! (stateOf (*processor) == before))
        std::abort(); // a refused blob changed the state

    renderBlocks (*processor, 3);
    stateOf (*processor);
    return 0;
}
