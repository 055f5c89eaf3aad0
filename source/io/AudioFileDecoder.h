#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Opens and decodes audio files for the grain source and the command-line renderer, with checks at our
// boundary so that a hostile or damaged file is refused before the framework's decoders trust its header:
// a channel count, sample rate and (for WAV and AIFF) sample size that a real recording has, and no more
// sample frames than the file's bytes can hold (a header that claims hours of audio in a few bytes would
// otherwise make us allocate gigabytes and decode silence). Formats are the framework's basic set (with MP3
// read by libmpg123 on Linux), chosen by the file name's extension, tried in registration order.
//
// Threads: whichever thread calls it (the message thread for loadAudioFile); it touches no shared state.
class AudioFileDecoder
{
public:
    AudioFileDecoder();

    // A reader for the file, or nullptr when no format accepts its name and content or the checks fail.
    std::unique_ptr<juce::AudioFormatReader> openFile (const juce::File& file);

    // A reader chosen by content alone (every format is tried on the bytes).
    std::unique_ptr<juce::AudioFormatReader> openStream (std::unique_ptr<juce::InputStream> stream);

    // Reads up to numChannels channels of every frame into `destination` (resized to fit). False if the
    // reader fails or memory runs out; `destination` is then left empty.
    static bool readAll (juce::AudioFormatReader& reader, int numChannels, juce::AudioBuffer<float>& destination);

    // Reads numFrames frames from readerStart on into the start of `destination`, one reader channel per
    // destination channel (the first two at most). False if the reader fails.
    static bool readFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination, int numFrames,
                            juce::int64 readerStart);

    // Whether a reader's header describes audio the plug-in takes: 1..kMaxChannels channels, a finite
    // sample rate in range, and a length that `numBytes` bytes of `formatName` can hold.
    static bool isPlausible (const juce::AudioFormatReader& reader, juce::int64 numBytes);

    juce::AudioFormatManager& getFormats() noexcept { return formats; }

    // The extensions of the formats it reads, lower case with the dot, as the LOAD dialog lists them.
    static const juce::StringArray& fileExtensions();
    // Whether a path ends in one of them, in any letter case (a recorder's TAKE_01.WAV too).
    static bool hasAudioFileExtension (const juce::String& path);
    // The LOAD dialog's pattern: every extension in lower and upper case ("*.wav;*.WAV;...").
    static juce::String fileChooserPattern();

    static constexpr unsigned int kMaxChannels = 64;
    static constexpr double kMaxSampleRate = 1536000.0;

private:
    juce::AudioFormatManager formats;
};
