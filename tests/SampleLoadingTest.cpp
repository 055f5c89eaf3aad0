#include "support/ProcessorFixture.h"

using namespace testsupport;

namespace
{
    class SampleLoadingTest : public ProcessorFixture
    {
    protected:
        void SetUp() override { prepare(); }

        bool passesThrough()
        {
            auto buffer = block (2, kBlock);
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (0, i, 0.01f * static_cast<float> (i % 50));
            const juce::AudioBuffer<float> input (buffer);
            process (buffer);
            for (int i = 0; i < kBlock; ++i)
                if (buffer.getSample (0, i) != input.getSample (0, i))
                    return false;
            return true;
        }
    };
} // namespace

TEST_F (SampleLoadingTest, EveryFormatLoadsItsFirstChannelAtItsOwnRate)
{
    struct Case
    {
        const char* name;
        bool lossy;
    };
    const auto dir = tempFolder ("formats");
    for (auto c : { Case{ "a.wav", false }, Case{ "a.aiff", false }, Case{ "a.flac", false }, Case{ "a.ogg", true } })
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.getChildFile (c.name);
        // Left and right differ, and the file runs at 96 kHz in a 48 kHz host.
        ASSERT_TRUE (writeAudioFile (
            file, 2, 9600, 96000.0,
            [] (int ch, int i) { return ch == 0 ? 0.5f * std::sin (0.05f * static_cast<float> (i)) : -0.25f; }, 16));

        processor.loadAudioFile (file.getFullPathName());
        EXPECT_EQ (processor.getStateTree()["path"].toString(), file.getFullPathName());
        ASSERT_EQ (internals (processor).sourceBuffer().getNumChannels(), 1);
        EXPECT_NEAR (internals (processor).sourceBuffer().getNumSamples(), 9600, c.lossy ? 2000 : 0);
        for (int i = 1000; i < 1100; ++i)
            EXPECT_NEAR (internals (processor).sourceBuffer().getSample (0, i),
                         0.5f * std::sin (0.05f * static_cast<float> (i)), c.lossy ? 0.05f : 1.0e-4f);
        EXPECT_EQ (internals (processor).voicesL().granulators.size(), 1u);
        EXPECT_TRUE (internals (processor).voicesL().granulators[0].isActive.load());
    }

    const auto mp3 = testDataFile ("tone.mp3");
    processor.loadAudioFile (mp3.getFullPathName());
    EXPECT_EQ (processor.getStateTree()["path"].toString(), mp3.getFullPathName());
    EXPECT_GT (internals (processor).sourceBuffer().getNumSamples(), 20000);
    EXPECT_GT (
        internals (processor).sourceBuffer().getMagnitude (0, 0, internals (processor).sourceBuffer().getNumSamples()),
        0.3f);
}

TEST_F (SampleLoadingTest, FailedLoadEmptiesTheEngineKeepsPathAndPassesAudioThrough)
{
    const auto good = tempFolder ("bad").getChildFile ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, 1, 4800, kRate, [] (int, int i) { return 0.3f * std::sin (0.1f * i); }));
    processor.loadAudioFile (good.getFullPathName());
    ASSERT_FALSE (passesThrough());

    const auto notAudio = good.getSiblingFile ("notes.wav");
    notAudio.replaceWithText ("not audio at all");
    for (const auto& path : { good.getSiblingFile ("missing.wav").getFullPathName(), notAudio.getFullPathName(),
                              good.getSiblingFile ("x.txt").getFullPathName(), juce::String ("relative.wav"),
                              good.getParentDirectory().getFullPathName() })
    {
        SCOPED_TRACE (path);
        processor.loadAudioFile (path);
        EXPECT_EQ (processor.getStateTree()["path"].toString(), good.getFullPathName());
        EXPECT_TRUE (internals (processor).voicesL().granulators.empty());
        EXPECT_TRUE (passesThrough());
    }

    // The next good load brings the engine back.
    processor.loadAudioFile (good.getFullPathName());
    EXPECT_FALSE (passesThrough());
}

TEST_F (SampleLoadingTest, EmptyFileGivesAnEmptySourceThatNeverReadsOutside)
{
    const auto empty = tempFolder ("empty").getChildFile ("empty.wav");
    ASSERT_TRUE (writeAudioFile (empty, 1, 0, kRate, [] (int, int) { return 0.0f; }));
    processor.loadAudioFile (empty.getFullPathName());
    EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), 0);
    EXPECT_EQ (processor.getStateTree()["path"].toString(), empty.getFullPathName());

    auto buffer = block (2, kBlock, 0.5f);
    process (buffer);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST_F (SampleLoadingTest, LoadingTwiceRebuildsFreshStreams)
{
    set ("voices", 4);
    loadSource (4800, [] (int i) { return 0.001f * static_cast<float> (i % 100); });
    const auto path = processor.getStateTree()["path"].toString();
    processor.loadAudioFile (path);
    EXPECT_EQ (internals (processor).voicesL().granulators.size(), 4u);
    EXPECT_EQ (internals (processor).voicesR().granulators.size(), 4u);
    EXPECT_EQ (internals (processor).numVoices(), 4u);
}

// A header is not trusted further than the file's bytes go: a few bytes that claim millions of frames
// would otherwise make the load allocate hundreds of megabytes and decode silence.
TEST_F (SampleLoadingTest, HeaderThatClaimsMoreAudioThanTheFileHoldsIsRefused)
{
    const auto dir = tempFolder ("claims");
    const auto good = dir.getChildFile ("good.wav");
    ASSERT_TRUE (writeAudioFile (
        good, 1, 4800, kRate, [] (int, int i) { return 0.3f * std::sin (0.1f * i); }, 16));
    processor.loadAudioFile (good.getFullPathName());
    ASSERT_EQ (internals (processor).sourceBuffer().getNumSamples(), 4800);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    auto* data = static_cast<uint8_t*> (bytes.getData());
    const auto* found = std::search (data, data + bytes.getSize(), "data", "data" + 4);
    ASSERT_NE (found, data + bytes.getSize());
    const auto sizeAt = static_cast<size_t> (found - data) + 4;
    const uint32_t claimed = 200u * 1000u * 1000u; // 100 M frames of 16-bit mono
    for (size_t i = 0; i < 4; ++i)
        data[sizeAt + i] = static_cast<uint8_t> (claimed >> (8 * i));
    const auto liar = dir.getChildFile ("liar.wav");
    ASSERT_TRUE (liar.replaceWithData (bytes.getData(), bytes.getSize()));

    processor.loadAudioFile (liar.getFullPathName());
    EXPECT_TRUE (internals (processor).voicesL().granulators.empty());
    EXPECT_LE (internals (processor).sourceBuffer().getNumSamples(), 4800);
    EXPECT_EQ (processor.getStateTree()["path"].toString(), good.getFullPathName());
    EXPECT_TRUE (passesThrough());
}

// Files the audio fuzzer made the framework's readers fail on: damaged MP3 frames, an AIFF comment
// count far larger than its chunk, an AIFF of zero bits per sample (a division by zero) and a WAV
// sampler chunk that claims gigabytes. Each is
// refused or read safely, and the engine stays usable.
// Every file of the audio fuzzer's corpus (the reproducers of what broke the decoders, and the seeds of
// each format) loads or is refused, and the blocks after it carry only finite samples.
TEST_F (SampleLoadingTest, TheWholeAudioCorpusLoadsSafely)
{
    const juce::File corpus (MOTEKILN2_SOURCE_DIR "/fuzz/corpus/audio");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), 12);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto copy = tempFolder ("corpus").getChildFile (file.getFileName());
        ASSERT_TRUE (file.copyFileTo (copy));
        processor.loadAudioFile (copy.getFullPathName());
        for (int b = 0; b < 4; ++b)
        {
            auto buffer = block (2, kBlock, 0.1f);
            process (buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ", " << i;
        }
    }
}
