#pragma once

#include "processor/PluginProcessor.h"
#include "support/ProcessorInspector.h"

#include <cmath>
#include <memory>

// What the processor benchmarks share: a ten-second sine written as a 24-bit WAV file, and a processor
// prepared on it as a host would, with 10 voices per bank in the parallel mode, its worker running or
// stopped.
namespace benchmarks
{
    constexpr double kRate = 48000.0;

    // Writes the source into a temporary file, which the caller deletes.
    inline juce::File writeSineSource()
    {
        const auto source = juce::File::createTempFile (".wav");
        juce::WavAudioFormat wav;
        auto stream = source.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kRate, 1, 24, {}, 0));
        stream.release();
        juce::AudioBuffer<float> audio (1, 10 * static_cast<int> (kRate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.01f * static_cast<float> (i)));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return source;
    }

    inline std::unique_ptr<GranulatorAudioProcessor>
    makeProcessor (int block, const juce::File& source, bool useWorker,
                   GranulatorAudioProcessor::Library library = GranulatorAudioProcessor::Library::startUp)
    {
        auto processor = std::make_unique<GranulatorAudioProcessor> (library);
        processor->setRateAndBufferSizeDetails (kRate, block);
        processor->prepareToPlay (kRate, block);
        processor->loadAudioFile (source.getFullPathName());
        processor->setRawParameter (Param::voices, 10);
        processor->setRawParameter (Param::deltaPitch, 50);
        processor->setRawParameter (Param::deltaPos, 50);
        processor->setRawParameter (Param::grainLen, 60);
        if (! useWorker)
            internals (*processor).worker()->stopThread (1000);
        return processor;
    }
} // namespace benchmarks
