#include "AudioFileDecoder.h"

#include "Mpg123AudioFormat.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace
{
    // Uncompressed formats store every frame; a little slack covers headers that round sizes up.
    constexpr juce::int64 kUncompressedSlackFrames = 64;
    // Compressed formats can pack a long stretch of silence into a few bytes (a FLAC constant block holds
    // thousands of frames in a dozen bytes), so they get a generous bound that still stops headers that
    // claim billions of frames in a small file.
    constexpr juce::int64 kMaxCompressedFramesPerByte = 4096;
    constexpr juce::int64 kMinCompressedFrames = 1 << 20;

    // The framework's AIFF reader loops over the count that a MARK or COMT chunk claims (up to 65535
    // entries, each a few map insertions) however few bytes the chunk holds. A count that its chunk cannot
    // hold, or such a chunk that runs past the end of the file, is refused before the reader sees it.
    constexpr int kMaxChunksWalked = 4096;
    constexpr juce::int64 kMinEntryBytes = 8; // MARK: id, position, empty name; COMT: time, id, length

    uint32_t bigEndian32 (const uint8_t* b)
    {
        return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | uint32_t (b[3]);
    }

    uint32_t littleEndian32 (const uint8_t* b)
    {
        return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
    }

    // What a chunk walk sees of one chunk: its four-character ID, where its body starts and how long the
    // header says it is, and the whole stream (positioned at the body) with its total length.
    struct Chunk
    {
        const uint8_t* id;
        juce::int64 bodyStart;
        juce::int64 size;
        juce::int64 total;
    };

    // The container both formats share: a 12-byte header (a tag, a size, a form type), then chunks of an
    // ID, a 32-bit size and an even-padded body. Walks the chunks of a stream whose header matches the tag
    // and one of the form types, asking `isPlausible` about each; true unless it refused one. A stream of
    // another format is plausible here (another walk or the format's reader decides about it).
    template <typename ChunkRule>
    bool walkChunks (juce::InputStream& stream, const char* tag, std::initializer_list<const char*> formTypes,
                     uint32_t (*readSize) (const uint8_t*), ChunkRule isPlausible)
    {
        const auto start = stream.getPosition();
        const auto total = stream.getTotalLength();
        uint8_t header[12];
        bool matches = stream.read (header, 12) == 12 && std::memcmp (header, tag, 4) == 0;
        matches = matches && std::any_of (formTypes.begin(), formTypes.end(), [&header] (const char* form) {
                      return std::memcmp (header + 8, form, 4) == 0;
                  });
        bool plausible = true;
        for (int n = 0; matches && plausible && n < kMaxChunksWalked; ++n)
        {
            const auto chunkStart = stream.getPosition();
            uint8_t chunk[8];
            if (stream.read (chunk, 8) != 8)
                break;
            const auto size = static_cast<juce::int64> (readSize (chunk + 4));
            plausible = isPlausible (stream, Chunk{ chunk, chunkStart + 8, size, total });
            const auto next = chunkStart + 8 + size + (size & 1);
            if (next >= total || ! stream.setPosition (next))
                break;
        }
        stream.setPosition (start);
        return plausible;
    }

    bool hasPlausibleAiffChunks (juce::InputStream& stream)
    {
        return walkChunks (stream, "FORM", { "AIFF", "AIFC" }, bigEndian32, [] (juce::InputStream& in, const Chunk& c) {
            // As in a WAV file, every chunk but the audio data must fit in the file: the framework's AIFF
            // reader allocates an instrument chunk as long as its header claims before reading it.
            if (std::memcmp (c.id, "SSND", 4) == 0)
                return true;
            if (c.bodyStart + c.size > c.total)
                return false;
            if (std::memcmp (c.id, "MARK", 4) != 0 && std::memcmp (c.id, "COMT", 4) != 0)
                return true;
            uint8_t count[2];
            if (c.size < 2 || in.read (count, 2) != 2)
                return false;
            return (static_cast<juce::int64> (count[0]) << 8 | count[1]) * kMinEntryBytes <= c.size - 2;
        });
    }

    // The framework's WAV reader reads a metadata chunk (sampler loops, cue points, lists) as long as its
    // header claims and loops over the entries that length could hold. Every chunk but the audio data must
    // therefore fit in the file; the data chunk may be cut short, as a recording that stopped early is.
    bool hasPlausibleWavChunks (juce::InputStream& stream)
    {
        return walkChunks (stream, "RIFF", { "WAVE" }, littleEndian32, [] (juce::InputStream&, const Chunk& c) {
            return std::memcmp (c.id, "data", 4) == 0 || c.bodyStart + c.size <= c.total;
        });
    }

    bool hasPlausibleChunks (juce::InputStream& stream)
    {
        return hasPlausibleAiffChunks (stream) && hasPlausibleWavChunks (stream);
    }

    bool isUncompressed (const juce::String& formatName)
    {
        return formatName.startsWithIgnoreCase ("WAV") || formatName.startsWithIgnoreCase ("AIFF");
    }
} // namespace

AudioFileDecoder::AudioFileDecoder()
{
#if JUCE_MAC || JUCE_IOS
    formats.registerBasicFormats(); // MP3 through the system's decoder
#else
    // The framework's basic set, in its order, with MP3 read by libmpg123 instead of the framework's
    // own decoder, which reads past its arrays on damaged frames.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new Mpg123AudioFormat(), false);
#endif
}

const juce::StringArray& AudioFileDecoder::fileExtensions()
{
    static const juce::StringArray extensions{ ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
    return extensions;
}

bool AudioFileDecoder::hasAudioFileExtension (const juce::String& path)
{
    for (const auto& extension : fileExtensions())
        if (path.endsWithIgnoreCase (extension))
            return true;
    return false;
}

juce::String AudioFileDecoder::fileChooserPattern()
{
    juce::StringArray patterns;
    for (const auto& extension : fileExtensions())
    {
        patterns.add ("*" + extension);
        patterns.add ("*" + extension.toUpperCase());
    }
    return patterns.joinIntoString (";");
}

bool AudioFileDecoder::isPlausible (const juce::AudioFormatReader& reader, juce::int64 numBytes)
{
    if (reader.numChannels < 1 || reader.numChannels > kMaxChannels)
        return false;
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate <= 0.0 || reader.sampleRate > kMaxSampleRate)
        return false;

    const auto frames = reader.lengthInSamples;
    if (frames < 0 || frames > std::numeric_limits<int>::max())
        return false;

    if (isUncompressed (reader.getFormatName()))
    {
        // The framework's readers divide by the bytes per frame: fewer than 8 bits per sample makes it 0.
        if (reader.bitsPerSample < 8 || reader.bitsPerSample > 64)
            return false;
        const auto bytesPerFrame = std::max<juce::int64> (1, static_cast<juce::int64> (reader.numChannels) *
                                                                 std::max<juce::int64> (1, reader.bitsPerSample / 8));
        return frames <= numBytes / bytesPerFrame + kUncompressedSlackFrames;
    }
    return frames <= std::max (kMinCompressedFrames, numBytes * kMaxCompressedFramesPerByte);
}

std::unique_ptr<juce::AudioFormatReader> AudioFileDecoder::openFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;

    const auto numBytes = file.getSize();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        auto stream = file.createInputStream();
        if (stream == nullptr || ! hasPlausibleChunks (*stream))
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader != nullptr)
            return isPlausible (*reader, numBytes) ? std::move (reader) : nullptr;
    }
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileDecoder::openStream (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;

    const auto numBytes = stream->getTotalLength();
    const auto start = stream->getPosition();
    if (! hasPlausibleChunks (*stream))
        return nullptr;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
        if (reader != nullptr)
        {
            // A reader that opened owns the stream from here on and deletes it with itself.
            stream.release();
            return isPlausible (*reader, numBytes) ? std::move (reader) : nullptr;
        }
        stream->setPosition (start);
    }
    return nullptr;
}

bool AudioFileDecoder::readAll (juce::AudioFormatReader& reader, int numChannels, juce::AudioBuffer<float>& destination)
{
    const auto length = static_cast<int> (reader.lengthInSamples);
    const int channels = juce::jlimit (1, static_cast<int> (kMaxChannels), numChannels);
    try
    {
        destination.setSize (channels, length);
        destination.clear();
        if (length == 0 || readFrames (reader, destination, length, 0))
            return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    destination.setSize (0, 0);
    return false;
}

bool AudioFileDecoder::readFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination,
                                   int numFrames, juce::int64 readerStart)
{
    const int channels = destination.getNumChannels();
    if (numFrames <= 0 || channels < 1 || numFrames > destination.getNumSamples())
        return numFrames == 0;
    destination.setNotClear();
    const bool useRight = channels > 1 && reader.numChannels > 1;
    if (! reader.read (&destination, 0, numFrames, readerStart, true, useRight))
        return false;

    // Whole numbers always convert to finite samples; a damaged or hostile file of floating-point
    // samples may hold NaN or infinite ones, which become silence.
    if (reader.usesFloatingPointData)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* samples = destination.getWritePointer (ch);
            for (int i = 0; i < numFrames; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }
    return true;
}
