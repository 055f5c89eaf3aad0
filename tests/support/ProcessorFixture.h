/*
 * Sets up a processor the way a host would before playback, for processing tests. The preset
 * library is emptied first, then the processor is constructed. prepare() must run before
 * process(). loadSource() writes a generated mono file to disk and loads it through the
 * processor's own file path. block() builds filled buffers to feed process().
 */
#pragma once

#include "AudioFiles.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorInspector.h"

#include <gtest/gtest.h>

namespace testsupport
{
    // A processor prepared as a host would prepare it, with helpers to feed it blocks.
    class ProcessorFixture : public ::testing::Test
    {
    protected:
        static constexpr double kRate = 48000.0;
        static constexpr int kBlock = 512;

        // Every test starts from an empty preset library, before its processor's start-up looks at it.
        struct EmptyLibrary
        {
            EmptyLibrary() { PresetManager::getRootDir().deleteRecursively(); }
        };

        juce::ScopedJuceInitialiser_GUI gui;
        // Members are built in declaration order. Placing this after gui and before processor
        // means the library is already deleted when the processor's constructor looks at it.
        EmptyLibrary emptyLibrary;
        GranulatorAudioProcessor processor;
        juce::MidiBuffer midi;

        // Input and output get the same layout: mono when channels is 1, and stereo for any other
        // count. If the layout is refused, ASSERT_TRUE returns from this function before the rate
        // is set or prepareToPlay runs.
        void prepare (int channels = 2, double rate = kRate, int block = kBlock)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
        }

        void set (const char* id, float value) { processor.setRawParameter (id, value); }

        // Loads a mono source whose sample i is source(i).
        void loadSource (int frames, const std::function<float (int)>& source, double rate = kRate)
        {
            const auto file = tempFolder ("sources").getChildFile ("source.wav");
            // The channel argument is ignored, so the single channel holds source(i). The last
            // argument writes 32-bit samples.
            ASSERT_TRUE (writeAudioFile (
                file, 1, frames, rate, [&] (int, int i) { return source (i); }, 32));
            processor.loadAudioFile (file.getFullPathName());
            // Checks that the processor's source buffer now holds exactly the number of frames
            // that were written.
            ASSERT_EQ (internals (processor).sourceBuffer().getNumSamples(), frames);
        }

        // Every sample of every channel is set to value, so the default gives a silent block.
        juce::AudioBuffer<float> block (int channels, int samples, float value = 0.0f)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
            return buffer;
        }

        void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }
    };
} // namespace testsupport
