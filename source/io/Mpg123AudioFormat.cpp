/*
 * Adapts libmpg123 to the framework's AudioFormat and AudioFormatReader interfaces.
 * createReaderFor makes a decoder handle that may output only 32-bit float mono or stereo, wraps
 * it in a reader and calls open, which routes the library's reads and seeks through the
 * framework's InputStream, checks the format and measures the length. readSamples then decodes in
 * chunks into an interleaved scratch buffer and spreads it over the destination channels, seeking
 * only when a read does not continue where the last one ended. The reader owns the handle, and its
 * base class owns the stream.
 */
#include "Mpg123AudioFormat.h"

#include <mpg123.h>

#include <vector>

namespace
{
    // Bounds what a hostile file can make the decoder produce for one call.
    constexpr int kMaxChannels = 2;

    ssize_t readFromStream (void* handle, void* buffer, size_t numBytes)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        // Each callback reads at most 1 << 20 bytes (1 MiB), so the size_t request always fits the
        // int that InputStream::read takes.
        const auto wanted = static_cast<int> (std::min<size_t> (numBytes, 1 << 20));
        return static_cast<ssize_t> (stream->read (buffer, wanted));
    }

    off_t seekInStream (void* handle, off_t offset, int whence)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        // SEEK_SET uses the offset as it is; the other two add it to a base. Example: SEEK_END
        // with offset -128 on a 10,000-byte stream targets byte 9,872.
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += stream->getPosition();
        else if (whence == SEEK_END)
            target += stream->getTotalLength();
        // A negative target or a refused setPosition returns -1, the failure value that
        // lseek-style seek callbacks give.
        if (target < 0 || ! stream->setPosition (target))
            return -1;
        return static_cast<off_t> (stream->getPosition());
    }

    class Mpg123Reader : public juce::AudioFormatReader
    {
    public:
        Mpg123Reader (juce::InputStream* stream, mpg123_handle* decoder)
            : AudioFormatReader (stream, "MP3 file"), mh (decoder)
        {
        }

        ~Mpg123Reader() override
        {
            // The handle is closed before it is freed; the reader owns it from construction on,
            // even when open fails.
            mpg123_close (mh);
            mpg123_delete (mh);
        }

        // Opens the stream and reads the format; false if it is not MP3 that the decoder can play.
        bool open()
        {
            // No cleanup callback is given, so the library never frees the stream.
            if (mpg123_replace_reader_handle (mh, readFromStream, seekInStream, nullptr) != MPG123_OK ||
                mpg123_open_handle (mh, input) != MPG123_OK)
                return false;

            long rate = 0;
            int channels = 0, encoding = 0;
            // createReaderFor enabled only 32-bit float mono or stereo, so any other channel count
            // or encoding refuses the file.
            if (mpg123_getformat (mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
                channels > kMaxChannels || encoding != MPG123_ENC_FLOAT_32)
                return false;

            // An exact length needs a pass over the frames; the decoder reads headers only.
            mpg123_scan (mh);
            const auto length = mpg123_length (mh);
            // A negative length is the library's error value.
            if (length < 0)
                return false;

            sampleRate = static_cast<double> (rate);
            numChannels = static_cast<unsigned int> (channels);
            lengthInSamples = length;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            // The scan moved the decoder, so it is rewound to frame 0 to match the position
            // member's starting value.
            return mpg123_seek (mh, 0, SEEK_SET) >= 0;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // This zeroes the part of the request that lies past lengthInSamples and shortens
            // numSamples to match, so a read that starts past the end reaches zero here.
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            // position is the frame the decoder yields next, so reading straight on never seeks.
            if (startSampleInFile != position)
            {
                if (mpg123_seek (mh, static_cast<off_t> (startSampleInFile), SEEK_SET) < 0)
                    return false;
                position = startSampleInFile;
            }

            const auto channels = static_cast<int> (numChannels);
            int done = 0;
            while (done < numSamples)
            {
                // Chunks bound the scratch buffer at 4096 frames times 2 channels, or 8192 floats.
                const int wanted = std::min (numSamples - done, kChunkFrames);
                interleaved.resize (static_cast<size_t> (wanted * channels));
                size_t bytes = 0;
                const int result = mpg123_read (mh, reinterpret_cast<unsigned char*> (interleaved.data()),
                                                interleaved.size() * sizeof (float), &bytes);
                // Only whole frames count. Example: 16,384 bytes of stereo floats give 16384 / (4
                // × 2) = 2048 frames.
                const int frames = static_cast<int> (bytes / (sizeof (float) * static_cast<size_t> (channels)));

                for (int ch = 0; ch < numDestChannels; ++ch)
                {
                    if (destChannels[ch] == nullptr)
                        continue;
                    // The int pointers hold floats, since the reader reports
                    // usesFloatingPointData.
                    auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done;
                    // Extra destination channels repeat the last source channel: mono feeds every
                    // channel from channel 0, and stereo feeds channel 2 from channel 1.
                    const int source = std::min (ch, channels - 1);
                    for (int i = 0; i < frames; ++i)
                        dest[i] = interleaved[static_cast<size_t> (i * channels + source)];
                }
                done += frames;
                position += frames;

                // The end of the stream, a damaged frame or a format change mid-stream: the rest is silence.
                if (frames == 0 || (result != MPG123_OK && result != MPG123_NEW_FORMAT))
                    break;
            }

            // Whatever was not decoded becomes silence, and the read still returns true.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr && done < numSamples)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) +
                                                            startOffsetInDestBuffer + done,
                                                        numSamples - done);
            return true;
        }

    private:
        static constexpr int kChunkFrames = 4096;
        mpg123_handle* mh;
        // The frame the decoder produces next; 0 matches the rewind at the end of open.
        juce::int64 position = 0;
        // Scratch space reused across calls, resized to each chunk.
        std::vector<float> interleaved;
    };
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : AudioFormat ("MP3 file", ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return { 32 };
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    int error = MPG123_OK;
    // A nullptr decoder name lets the library choose its default.
    auto* mh = mpg123_new (nullptr, &error);
    if (mh == nullptr)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }

    // FORCE_FLOAT makes it output floats, QUIET keeps its messages off stderr, and RESYNC_LIMIT
    // caps how far it searches for the next frame after damage.
    mpg123_param (mh, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_param (mh, MPG123_RESYNC_LIMIT, 4096, 0.0);
    // With every output format cleared first, the loop enables only 32-bit float in mono or
    // stereo, once for each rate the library lists.
    mpg123_format_none (mh);
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    // On failure the reader is destroyed at return, which closes and frees the handle and, through
    // its base, deletes the stream unless input is cleared.
    auto reader = std::make_unique<Mpg123Reader> (sourceStream, mh);
    if (reader->open())
        return reader.release();

    // The reader owns the stream now; hand it back when the caller keeps it.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}
