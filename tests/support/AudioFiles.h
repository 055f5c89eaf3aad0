/*
 * Helpers for tests that need audio on disk: empty folders under the test's HOME, a writer that
 * renders a sample function into whichever registered format a file's extension names, and a path
 * into the source tree's test data.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace testsupport
{
    // A fresh folder under the test's temporary HOME.
    inline juce::File tempFolder (const juce::String& name)
    {
        // The folder is deleted and recreated, so calling this twice with the same name wipes what
        // the first caller wrote there.
        auto dir =
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("files").getChildFile (name);
        dir.deleteRecursively();
        dir.createDirectory();
        return dir;
    }

    // Writes an audio file in the format its extension names; sample(ch, i) gives the values.
    inline bool writeAudioFile (const juce::File& file, int channels, int frames, double rate,
                                const std::function<float (int, int)>& sample, int bits = 24)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // An extension that no registered basic format handles makes the whole call return false.
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        if (format == nullptr)
            return false;

        juce::AudioBuffer<float> buffer (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, sample (ch, i));

        // The old file is removed first so the new stream starts from an empty file instead of
        // writing after existing content.
        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;

        // Formats that list quality options get the last one; formats that list none get 0.
        const int quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), bits, {}, quality));
        if (writer == nullptr)
            return false;
        // The stream is released only once a writer exists and owns it; if no writer is made, the
        // unique_ptr still frees the stream on return.
        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    inline juce::File testDataFile (const char* name)
    {
        return juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("tests/data").getChildFile (name);
    }
} // namespace testsupport
