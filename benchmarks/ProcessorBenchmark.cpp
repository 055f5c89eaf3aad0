// processBlock at 10 voices in the parallel mode (right bank on the worker) against the same work with
// both banks on the audio thread, for a range of block sizes at 48 kHz. Prints median and 99th
// percentile microseconds per block.
#include "processor/PluginProcessor.h"
#include "support/ProcessorInspector.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double kRate = 48000.0;

    struct Figures
    {
        double median, p99;
    };

    Figures measure (GranulatorAudioProcessor& processor, int block, int iterations)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<double> times;
        times.reserve (static_cast<size_t> (iterations));
        for (int i = 0; i < iterations + 50; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, block);
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            if (i >= 50)
                times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        }
        std::sort (times.begin(), times.end());
        return { times[times.size() / 2], times[static_cast<size_t> (0.99 * static_cast<double> (times.size() - 1))] };
    }

    std::unique_ptr<GranulatorAudioProcessor> makeProcessor (int block, const juce::File& source, bool useWorker)
    {
        auto processor = std::make_unique<GranulatorAudioProcessor>();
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
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto source = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        auto stream = source.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kRate, 1, 24, {}, 0));
        stream.release();
        juce::AudioBuffer<float> audio (1, 10 * static_cast<int> (kRate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.01f * static_cast<float> (i)));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    std::printf ("processBlock, 10 voices per bank, parallel mode, 48 kHz (microseconds per block)\n");
    std::printf ("%6s  %12s %12s  %12s %12s  %8s\n", "block", "worker med", "worker p99", "single med", "single p99",
                 "speed-up");
    for (int block : { 32, 64, 128, 256, 512, 1024 })
    {
        const int iterations = std::max (400, 400000 / block);
        auto parallel = makeProcessor (block, source, true);
        auto single = makeProcessor (block, source, false);
        const auto p = measure (*parallel, block, iterations);
        const auto s = measure (*single, block, iterations);
        std::printf ("%6d  %12.1f %12.1f  %12.1f %12.1f  %7.2fx\n", block, p.median, p.p99, s.median, s.p99,
                     s.median / p.median);
    }
    source.deleteFile();
    return 0;
}
