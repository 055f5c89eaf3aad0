// The decoder's own checks at the boundary, one hostile header per limit: each file is refused before the
// framework's readers trust it, while the same file with an honest header opens.
#include "io/AudioFileDecoder.h"
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Appends the low 16 bits of v, least significant byte first unless big is set: 0x0102 gives
    // 02 01, or 01 02 with big.
    void put16 (std::vector<uint8_t>& b, uint32_t v, bool big = false)
    {
        for (int i = 0; i < 2; ++i)
            b.push_back (static_cast<uint8_t> (v >> (8 * (big ? 1 - i : i))));
    }

    // Same as put16 over four bytes; WAV fields use the default order, AIFF and FLAC fields pass
    // big.
    void put32 (std::vector<uint8_t>& b, uint32_t v, bool big = false)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back (static_cast<uint8_t> (v >> (8 * (big ? 3 - i : i))));
    }

    // Copies exactly four characters, so every tag must be a four-character identifier.
    void putTag (std::vector<uint8_t>& b, const char* tag)
    {
        b.insert (b.end(), tag, tag + 4);
    }

    struct WavHeader
    {
        // The defaults make the honest file; a case's positional initializer overrides from the
        // front, so { 0 } gives zero channels and { 1, 0 } a zero rate.
        uint32_t channels = 1, rate = 48000, bits = 16, frames = 480;
        uint32_t claimedDataBytes = 0; // 0: what the frames take
        uint32_t extraChunkClaim = 0;  // non-zero: a "smpl" chunk claiming this many bytes (holding 36)
    };

    std::vector<uint8_t> makeWav (const WavHeader& h)
    {
        // The max keeps at least one byte per channel when bits is below 8, so the 4-bit case
        // still writes data; the default 1 channel times 2 bytes gives 2, and 480 frames give 960
        // data bytes.
        const uint32_t bytesPerFrame = h.channels * std::max (1u, h.bits / 8);
        const uint32_t dataBytes = h.frames * bytesPerFrame;
        std::vector<uint8_t> b;
        putTag (b, "RIFF");
        put32 (b, 0); // patched below
        putTag (b, "WAVE");
        putTag (b, "fmt ");
        put32 (b, 16);
        put16 (b, 1);
        put16 (b, h.channels);
        put32 (b, h.rate);
        put32 (b, h.rate * bytesPerFrame);
        put16 (b, bytesPerFrame);
        put16 (b, h.bits);
        // The chunk always holds 36 zero bytes whatever it claims, so a claim of 0x40000000 points
        // far past the end of the file.
        if (h.extraChunkClaim != 0)
        {
            putTag (b, "smpl");
            put32 (b, h.extraChunkClaim);
            b.insert (b.end(), 36, 0);
        }
        putTag (b, "data");
        // An overriding claim leaves the real sample bytes as they are: 200000000 claimed bytes at
        // 2 per frame announce 100 M frames while 960 bytes follow.
        put32 (b, h.claimedDataBytes != 0 ? h.claimedDataBytes : dataBytes);
        for (uint32_t i = 0; i < dataBytes; ++i)
            b.push_back (static_cast<uint8_t> ((i * 37) & 0x7f));
        // The RIFF size counts everything after its own eight-byte header, copied in host byte
        // order.
        const auto riff = static_cast<uint32_t> (b.size() - 8);
        std::memcpy (b.data() + 4, &riff, 4);
        return b;
    }

    // A FLAC stream that holds only its STREAMINFO block, claiming `totalFrames`.
    std::vector<uint8_t> makeFlac (uint64_t totalFrames)
    {
        std::vector<uint8_t> b;
        putTag (b, "fLaC");
        b.push_back (0x80); // last metadata block, type 0 (STREAMINFO)
        b.push_back (0);
        b.push_back (0);
        b.push_back (34);
        put16 (b, 4096, true);    // min block size
        put16 (b, 4096, true);    // max block size
        b.insert (b.end(), 6, 0); // frame sizes unknown
        // 20 bits rate (48000), 3 bits channels - 1 (0), 5 bits bits - 1 (15), 36 bits total frames
        const uint64_t packed = (uint64_t (48000) << 44) | (uint64_t (0) << 41) | (uint64_t (15) << 36) |
                                (totalFrames & ((uint64_t (1) << 36) - 1));
        // The packed 64 bits go out most significant byte first; with 4 tag bytes, 4 block-header
        // bytes and 34 STREAMINFO bytes the file is 42 bytes long.
        for (int i = 7; i >= 0; --i)
            b.push_back (static_cast<uint8_t> (packed >> (8 * i)));
        b.insert (b.end(), 16, 0); // MD5
        return b;
    }

    // An AIFF file with a MARK chunk (or another chunk) of chunkBytes, starting with a count, whose header
    // claims `claimedBytes` (0: its real length).
    std::vector<uint8_t> makeAiffWithMarks (uint16_t count, uint32_t chunkBytes, const char* chunkId = "MARK",
                                            uint32_t claimedBytes = 0)
    {
        std::vector<uint8_t> b;
        putTag (b, "FORM");
        put32 (b, 0, true);
        putTag (b, "AIFF");
        putTag (b, "COMM");
        put32 (b, 18, true);
        put16 (b, 1, true);
        put32 (b, 100, true);
        put16 (b, 16, true);
        const uint8_t rate[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000 as an 80-bit float
        b.insert (b.end(), rate, rate + 10);
        putTag (b, chunkId);
        put32 (b, claimedBytes != 0 ? claimedBytes : chunkBytes, true);
        put16 (b, count, true);
        // chunkBytes includes the two count bytes, so it must be at least 2; the honest 2 + 2 * 8
        // = 18 leaves 16 zero bytes after a count of 2, while a count of 60000 in the same 18
        // bytes is more than the chunk holds.
        b.insert (b.end(), chunkBytes - 2, 0);
        putTag (b, "SSND");
        put32 (b, 8 + 200, true);
        put32 (b, 0, true);
        put32 (b, 0, true);
        // Two hundred bytes are 100 frames of 16-bit mono, the frame count COMM announced.
        b.insert (b.end(), 200, 1);
        const auto form = static_cast<uint32_t> (b.size() - 8);
        // The FORM size is patched big-endian byte by byte, counting everything after its
        // eight-byte header.
        for (int i = 0; i < 4; ++i)
            b[4 + static_cast<size_t> (i)] = static_cast<uint8_t> (form >> (8 * (3 - i)));
        return b;
    }

    bool opens (const std::vector<uint8_t>& bytes, const char* name)
    {
        const auto file = testsupport::tempFolder ("headers").getChildFile (name);
        // A failed write returns false without trying the decoder.
        if (! file.replaceWithData (bytes.data(), bytes.size()))
            return false;
        AudioFileDecoder decoder;
        // Each file is tried by path and again from memory through a stream that keeps its own
        // copy; the result by path is returned and any disagreement fails the test.
        const bool byName = decoder.openFile (file) != nullptr;
        const bool byContent =
            decoder.openStream (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true)) !=
            nullptr;
        EXPECT_EQ (byName, byContent) << name << ": by name and by content agree";
        return byName;
    }
} // namespace

TEST (AudioFileDecoderTest, HostileHeadersAreRefusedOnePerLimit)
{
    // The honest files must open first, so each refusal below comes from its hostile field and not
    // from a decoder that refuses everything.
    ASSERT_TRUE (opens (makeWav ({}), "honest.wav")) << "the honest file opens";
    ASSERT_TRUE (opens (makeAiffWithMarks (2, 2 + 2 * 8), "honest.aiff"));

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* name;
    } cases[] = {
        { "no channels", makeWav ({ 0 }), "a.wav" },
        { "65 channels", makeWav ({ 65, 48000, 16, 4 }), "b.wav" },
        { "sample rate 0", makeWav ({ 1, 0 }), "c.wav" },
        { "sample rate 2 MHz", makeWav ({ 1, 2000000 }), "d.wav" },
        { "4 bits per sample", makeWav ({ 1, 48000, 4 }), "e.wav" },
        { "data claiming 100 M frames", makeWav ({ 1, 48000, 16, 480, 200000000 }), "f.wav" },
        { "a metadata chunk claiming more than the file", makeWav ({ 1, 48000, 16, 480, 0, 0x40000000 }), "g.wav" },
        { "more marks than the chunk holds", makeAiffWithMarks (60000, 2 + 2 * 8), "h.aiff" },
        { "an instrument chunk claiming 3 GB", makeAiffWithMarks (0, 20, "INST", 0xc420bf2a), "h2.aiff" },
        { "5 M frames of FLAC in 42 bytes", makeFlac (5000000), "i.flac" },
        { "FLAC claiming more frames than an int", makeFlac ((uint64_t (1) << 36) - 1), "j.flac" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (opens (c.bytes, c.name)) << c.what;
}
