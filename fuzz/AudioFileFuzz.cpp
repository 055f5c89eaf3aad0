#include "io/AudioFileDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// Feeds arbitrary bytes to the framework's audio decoders the way a dropped or loaded file reaches them:
// once as a file under each extension the plug-in accepts (the format chosen by name, as loadAudioFile
// does) and once as a stream whose format is found by content. Whatever opens is decoded in full, as the
// grain source would be, and must give finite samples without reading or writing out of bounds.
namespace
{
    AudioFileDecoder* decoder = nullptr;
    juce::File folder;
    const char* const kExtensions[] = { "wav", "aif", "aiff", "flac", "ogg", "mp3" };

    // Decodes in full, as the grain source would; every sample that comes out must be finite.
    void decodeAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> samples;
        if (! AudioFileDecoder::readAll (reader, 2, samples))
            return;
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                if (! std::isfinite (samples.getSample (ch, i)))
                    std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static char dir[] = "/tmp/motekiln2-fuzz-audio-XXXXXX";
    if (::mkdtemp (dir) == nullptr)
        std::abort();
    folder = juce::File (dir);
    decoder = new AudioFileDecoder();
    std::atexit ([] {
        delete decoder;
        folder.deleteRecursively();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (auto* extension : kExtensions)
    {
        const auto file = folder.getChildFile (juce::String ("input.") + extension);
        file.replaceWithData (data, size);
        if (auto reader = decoder->openFile (file))
            decodeAll (*reader);
    }

    if (auto reader = decoder->openStream (std::make_unique<juce::MemoryInputStream> (data, size, true)))
        decodeAll (*reader);
    return 0;
}
