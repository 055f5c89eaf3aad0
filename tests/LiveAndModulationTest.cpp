/*
 * Drives the whole processor through the fixture: each test prepares it, loads a source or
 * switches live input on, sets parameters by id, pushes stereo blocks through process and reads
 * state back through internals(). The live tests follow the capture ring and its write head
 * through wrapping, freezing, held input and a shorter file. The modulation tests follow the LFO
 * phase and its sample-and-hold draw, the grain length that the LFO and tempo sync set, and the
 * envelope follower's level. Choice parameters are set by index, so lfoShape 2 is S & H, lfoTarget
 * 2 is Length, and envTarget 0 and 1 are Position and Level.
 */
#include "support/FixedPlayHead.h"
#include "support/ProcessorFixture.h"

using namespace testsupport;

namespace
{
    class LiveAndModulationTest : public ProcessorFixture
    {
    protected:
        // Runs count stereo blocks of the given length made by block() with input, discarding the
        // output; by default a block is kBlock long with 0 as input.
        void runBlocks (int count, int samples = kBlock, float input = 0.0f)
        {
            for (int b = 0; b < count; ++b)
            {
                auto buffer = block (2, samples, input);
                process (buffer);
            }
        }
    };
} // namespace

TEST_F (LiveAndModulationTest, LiveRingFollowsTheSampleRateAndWraps)
{
    {
        GranulatorAudioProcessor noRate;
        noRate.switchLiveInputOn();
        // Without prepare() the ring still gets 176400 samples, 4 × 44100; prepared at the
        // fixture's 48000 it holds 192000, 4 × 48000.
        EXPECT_EQ (internals (noRate).sourceBuffer().getNumSamples(), 176400);
    }

    prepare();
    processor.switchLiveInputOn();
    ASSERT_EQ (internals (processor).sourceBuffer().getNumSamples(), 192000);
    EXPECT_TRUE (internals (processor).isLive().load());
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 0);

    // 192001 samples of a counter: the write head wraps to 1 and sample 0 holds the newest one.
    int counter = 0;
    // Writes values 1 to 192001, each divided by 200000 to stay under 1, in blocks of 1000 and a
    // last one of 1; index k holds value k + 1 until the 192001st lands on index 0 after the wrap.
    for (int remaining = 192001; remaining > 0;)
    {
        const int n = std::min (remaining, 1000);
        auto buffer = block (2, n);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, static_cast<float> (++counter) / 200000.0f);
        process (buffer);
        remaining -= n;
    }
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 1);
    EXPECT_FLOAT_EQ (internals (processor).sourceBuffer().getSample (0, 0), 192001.0f / 200000.0f);
    EXPECT_FLOAT_EQ (internals (processor).sourceBuffer().getSample (0, 1), 2.0f / 200000.0f);

    // Frozen: the ring and the write head stay.
    processor.setFrozen (true);
    // 0.9 is no counter value, so any write while frozen would show.
    runBlocks (3, kBlock, 0.9f);
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 1);
    EXPECT_FLOAT_EQ (internals (processor).sourceBuffer().getSample (0, 1), 2.0f / 200000.0f);

    // Off and on again at the same rate keeps the capture until it is overwritten.
    processor.switchLiveInputOff();
    EXPECT_FALSE (internals (processor).isFrozen().load());
    // Switching on again leaves the ring's contents but rewinds the write head.
    processor.switchLiveInputOn();
    EXPECT_FLOAT_EQ (internals (processor).sourceBuffer().getSample (0, 5), 6.0f / 200000.0f);
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 0);
}

// A worker that missed its deadline may still render from the live ring: the input waits meanwhile and goes
// in, in order, with the next block that finds the ring free. Held for longer than the buffer lasts, the
// newest input is kept.
TEST_F (LiveAndModulationTest, InputWaitsWhileTheWorkerReadsTheRing)
{
    prepare();
    processor.switchLiveInputOn();
    auto& source = internals (processor).grainSource();
    const auto& ring = internals (processor).sourceBuffer();
    // Each vector lives until the end of the statement that makes it, which covers the
    // captureLiveInput call it is passed to.
    const auto blockOf = [] (float value) { return std::vector<float> (kBlock, value); };

    // The last argument marks the ring as busy: these two blocks wait, leaving the write head and
    // the ring as they were.
    source.captureLiveInput (blockOf (0.25f).data(), kBlock, true);
    source.captureLiveInput (blockOf (0.5f).data(), kBlock, true);
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 0);
    EXPECT_EQ (ring.getSample (0, 0), 0.0f);

    // With the ring free, the two waiting blocks go in first and this one after them, so the head
    // moves three blocks.
    source.captureLiveInput (blockOf (0.75f).data(), kBlock, false);
    EXPECT_EQ (internals (processor).liveWritePosition().load(), 3 * kBlock);
    EXPECT_EQ (ring.getSample (0, 0), 0.25f);
    EXPECT_EQ (ring.getSample (0, kBlock), 0.5f);
    EXPECT_EQ (ring.getSample (0, 2 * kBlock), 0.75f);

    // held + 3 blocks wait, 0.01 up to (held + 3) / 100, three more than are kept: the three
    // oldest are dropped, so the first kept is 0.04, and the head ends after the held blocks plus
    // the 0.9 block.
    const int held = ProcessorInspector::heldBlocks;
    for (int b = 1; b <= held + 3; ++b)
        source.captureLiveInput (blockOf (static_cast<float> (b) / 100.0f).data(), kBlock, true);
    source.captureLiveInput (blockOf (0.9f).data(), kBlock, false);
    EXPECT_EQ (internals (processor).liveWritePosition().load(), (3 + held + 1) * kBlock);
    EXPECT_EQ (ring.getSample (0, 3 * kBlock), 4.0f / 100.0f) << "the oldest held blocks were dropped";
    EXPECT_EQ (ring.getSample (0, (3 + held) * kBlock - 1), static_cast<float> (held + 3) / 100.0f);
    EXPECT_EQ (ring.getSample (0, (3 + held) * kBlock), 0.9f);
}

TEST_F (LiveAndModulationTest, ShorterSourceWhileLiveKeepsWritesInside)
{
    prepare();
    processor.switchLiveInputOn();
    runBlocks (300); // write head far beyond the file's length
    // A 1000-sample file loaded with the head far past it: capture must stay on, and later writes
    // land inside, sample 0 among them.
    loadSource (1000, [] (int) { return 0.1f; });
    ASSERT_TRUE (internals (processor).isLive().load());
    runBlocks (5, kBlock, 0.5f);
    EXPECT_LT (internals (processor).liveWritePosition().load(), 1000);
    EXPECT_FLOAT_EQ (internals (processor).sourceBuffer().getSample (0, 0), 0.5f);
}

TEST_F (LiveAndModulationTest, AuditionPlaysTheSourceStraightAndRestarts)
{
    prepare();
    loadSource (48000, [] (int i) { return static_cast<float> (i) / 100000.0f; });
    set ("outputGain", 30);
    set ("dryWet", 40);

    // While the file plays, both channels carry the source sample by sample, untouched by the 0.7
    // input, the gain of 30 and the dry/wet of 40.
    internals (processor).isPlayingFile() = true;
    int expected = 0;
    for (int b = 0; b < 3; ++b)
    {
        auto buffer = block (2, kBlock, 0.7f);
        process (buffer);
        for (int i = 0; i < kBlock; ++i, ++expected)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), static_cast<float> (expected) / 100000.0f);
    }
    // Three blocks of kBlock give 1536, so kBlock is 512 here.
    EXPECT_EQ (expected, 1536);

    internals (processor).isPlayingFile() = false;
    // One block with playback off rewinds the play position, so the next start plays from the
    // file's first sample.
    runBlocks (1);
    EXPECT_EQ (internals (processor).filePlayPosition().load(), 0);
    internals (processor).isPlayingFile() = true;
    auto buffer = block (2, kBlock);
    process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 10.0f / 100000.0f);
}

TEST_F (LiveAndModulationTest, LfoPhaseWrapsAndSampleAndHoldDrawsAtEachWrap)
{
    prepare();
    loadSource (48000, [] (int) { return 0.1f; });
    // At 1 Hz and 480-sample blocks at 48000 Hz the phase grows 0.01 a block, so 305 blocks cross
    // three wraps, near blocks 100, 200 and 300.
    set ("lfoRate", 1.0f);
    set ("lfoShape", 2);

    float held = internals (processor).sampleAndHoldValue();
    int wraps = 0;
    for (int b = 1; b <= 305; ++b)
    {
        const double before = internals (processor).lfoPhase();
        runBlocks (1, 480);
        const bool wrapped = internals (processor).lfoPhase() < before;
        if (wrapped)
        {
            ++wraps;
            // 480 / 48000 is not exact in binary, so a wrap may land one block either side.
            EXPECT_NEAR (b, 100 * wraps, 1) << b;
            // A wrap draws a new held value, and only a wrap changes it.
            EXPECT_NE (internals (processor).sampleAndHoldValue(), held);
            held = internals (processor).sampleAndHoldValue();
        }
        else
        {
            EXPECT_NEAR (internals (processor).lfoPhase() - before, 0.01, 1e-9);
            EXPECT_EQ (internals (processor).sampleAndHoldValue(), held);
        }
    }
    EXPECT_EQ (wraps, 3);
}

TEST_F (LiveAndModulationTest, FastLfoStaysInsideOneCycle)
{
    // At 20 Hz a 4096-sample block at 44100 Hz covers 4096 × 20 / 44100 ≈ 1.86 cycles, so the
    // phase wraps inside every block, must come back within [0, 1), and a new value is drawn each
    // block.
    prepare (2, 44100.0, 4096);
    loadSource (44100, [] (int) { return 0.1f; });
    set ("lfoRate", 20.0f);
    set ("lfoShape", 2);
    float held = internals (processor).sampleAndHoldValue();
    for (int b = 0; b < 50; ++b)
    {
        runBlocks (1, 4096);
        EXPECT_GE (internals (processor).lfoPhase(), 0.0);
        EXPECT_LT (internals (processor).lfoPhase(), 1.0);
        EXPECT_NE (internals (processor).sampleAndHoldValue(), held);
        held = internals (processor).sampleAndHoldValue();
    }
}

TEST_F (LiveAndModulationTest, LengthLfoSwingsAroundTheBaseAndClamps)
{
    prepare();
    loadSource (96000, [] (int) { return 0.1f; });
    set ("lfoOn", 1);
    set ("lfoTarget", 2);
    set ("lfoDepth", 100);
    // Depth 100 at 1 Hz over 100 blocks of 480 samples sweeps one whole cycle of the length LFO.
    set ("lfoRate", 1.0f);

    for (auto base : { 80.0f, 2000.0f })
    {
        set ("grainLen", base);
        float lo = 1e9f, hi = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            runBlocks (1, 480);
            const float length = internals (processor).voicesL().granulators[0].grainLength.load();
            lo = std::min (lo, length);
            hi = std::max (hi, length);
        }
        // The length swings from half to one and a half times the base, clamped at 2000 ms: base
        // 80 gives 40 to 120, base 2000 gives 1000 to 2000 rather than 3000.
        EXPECT_NEAR (lo, base * 0.5f, base * 0.01f);
        EXPECT_NEAR (hi, std::min (base * 1.5f, 2000.0f), base * 0.01f);
    }
}

TEST_F (LiveAndModulationTest, TempoSyncSetsTheNoteLengthAfterTheLfo)
{
    prepare();
    loadSource (96000, [] (int) { return 0.1f; });
    FixedPlayHead playHead (120.0);
    processor.setPlayHead (&playHead);
    set ("bpmSync", 1);
    set ("lfoOn", 1);
    set ("lfoTarget", 2);

    struct Case
    {
        int division;
        float ms;
    };
    // At 120 BPM a quarter (index 3) lasts 500 ms, a 1/32 (0) 62.5 ms and one bar (5) 2000 ms;
    // four bars (7) would be 8000 ms, so its 2000 shows the clamp, and exact values show the note
    // length winning over the LFO aimed at length.
    for (auto c : { Case{ 3, 500.0f }, Case{ 0, 62.5f }, Case{ 5, 2000.0f }, Case{ 7, 2000.0f } })
    {
        set ("bpmDiv", static_cast<float> (c.division));
        runBlocks (1);
        EXPECT_FLOAT_EQ (internals (processor).voicesR().granulators[0].grainLength.load(), c.ms) << c.division;
    }

    // No position: the last length stays.
    set ("lfoOn", 0);
    set ("bpmDiv", 3);
    // With no tempo, division 3 would give 500 ms, yet the length must stay at the 2000 ms set
    // before.
    playHead.bpm.reset();
    runBlocks (1);
    EXPECT_FLOAT_EQ (internals (processor).voicesR().granulators[0].grainLength.load(), 2000.0f);
    // playHead is local, so it is detached before it goes out of scope.
    processor.setPlayHead (nullptr);
}

// The follower attacks quickly towards the input's peak without passing it, releases slowly once the input
// stops, and the output level follows it down.
TEST_F (LiveAndModulationTest, EnvelopeFollowsThePeakAndScalesTheLevel)
{
    prepare();
    loadSource (48000, [] (int i) { return 0.4f * std::sin (0.02f * static_cast<float> (i)); });
    set ("envFollow", 1);
    set ("envTarget", 1);
    set ("envDepth", 100);
    set ("spread", 100);

    // Attack: 0.5 at the input; within 20 blocks (213 ms) it is most of the way there, rising every block.
    float level = internals (processor).envelopeLevel();
    for (int b = 0; b < 20; ++b)
    {
        runBlocks (1, kBlock, 0.5f);
        const float now = internals (processor).envelopeLevel();
        EXPECT_GT (now, level) << "block " << b;
        EXPECT_LE (now, 0.5f) << "block " << b;
        level = now;
    }
    EXPECT_GT (level, 0.45f);

    // Release: silence lets it fall every block, slowly (a block loses well under 1 %), and the
    // granular output follows it down, whatever the dry/wet.
    set ("dryWet", 100);
    float outputPeak = 0.0f;
    // Four stretches of 750 blocks; one silent block after each gives the output peak, which from
    // the second stretch on must be lower than the stretch before.
    for (int stretch = 0; stretch < 4; ++stretch)
    {
        const float before = internals (processor).envelopeLevel();
        for (int b = 0; b < 750; ++b)
        {
            const float previous = internals (processor).envelopeLevel();
            runBlocks (1);
            const float now = internals (processor).envelopeLevel();
            ASSERT_LT (now, previous);
            ASSERT_GT (now, 0.99f * previous);
        }
        EXPECT_LT (internals (processor).envelopeLevel(), before);
        auto buffer = block (2, kBlock);
        process (buffer);
        const float peak = buffer.getMagnitude (0, 0, kBlock);
        if (stretch > 0)
            EXPECT_LT (peak, outputPeak) << "stretch " << stretch << ": the output follows the envelope down";
        outputPeak = peak;
    }
    EXPECT_LT (outputPeak, 0.01f);
}

TEST_F (LiveAndModulationTest, EnvelopeToPositionPushesTheReadPositionLater)
{
    prepare();
    loadSource (48000, [] (int) { return 0.1f; });
    set ("positionL", 20);
    set ("envFollow", 1);
    set ("envTarget", 0);
    set ("envDepth", 100);
    runBlocks (30, kBlock, 1.0f);
    // positionL 20 gives 0.2 and the envelope adds half its level, clamped to 0..1: a level of 0.9
    // gives 0.65, sample 31200 of the 48000.
    const float offset = internals (processor).envelopeLevel() * 0.5f;
    EXPECT_EQ (internals (processor).voicesL().granulators[0].position.load(),
               static_cast<int32_t> (48000.0f * juce::jlimit (0.0f, 1.0f, 0.2f + offset)));
}
