#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads MP3 files through libmpg123, the decoder the Linux distributions keep. The framework's own MP3
// reader indexes past its arrays on damaged frames (found by fuzzing), so on Linux this one is registered
// in its place; macOS reads MP3 with the system's decoder. Read-only: there is no writer.
//
// Threads: a reader is used by one thread at a time, as the framework's readers are.
class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using AudioFormat::createWriterFor;
};
