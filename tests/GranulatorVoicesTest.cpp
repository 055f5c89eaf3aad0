#include "engine/GranulatorVoices.h"
#include "support/EngineSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int64_t kFirstSeed = 9000;

    bool isSilent (const std::vector<float>& block)
    {
        for (float sample : block)
            if (sample != 0.0f)
                return false;
        return true;
    }
} // namespace

class GranulatorVoicesTest : public testing::Test
{
protected:
    juce::AudioBuffer<float> source = makeSineSource (48000);
    size_t numVoices = 4;
    GranulatorVoices bank{ source, numVoices };

    // Rebuilds the bank for count streams with known seeds and the processor-owned settings.
    void prepareStreams (size_t count, float reverseChance = 0.0f, float panScatter = 0.0f)
    {
        numVoices = count;
        bank.rebuild (count);
        for (size_t i = 0; i < count; ++i)
        {
            auto& g = bank.granulators[i];
            g.setSeed (kFirstSeed + static_cast<int64_t> (i));
            g.reverseChance = reverseChance;
            g.panScatter = panScatter;
        }
    }
};

// The mix is each stream's own output scaled by 1 / count (times, in stereo, the pan gains of the grain
// each sample belongs to, so a pan changes where its grain does). Copies of the streams, rendered alone,
// predict it.
TEST_F (GranulatorVoicesTest, MixIsEachStreamScaledByVoiceCount)
{
    const struct
    {
        size_t voices;
        bool stereo;
    } cases[] = { { 1, false }, { 4, false }, { 1, true }, { 4, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voices << " voices, stereo " << c.stereo);
        prepareStreams (c.voices, 30.0f, 100.0f);
        bank.setParameters (44100.0, 5.0f, 0.3f, 1.0f, false, true, 0.5f, 0.5f, 1.0f);
        auto alone = bank.granulators;
        const float gain = 1.0f / static_cast<float> (c.voices);

        for (int block = 0; block < 4; ++block)
        {
            const int n = 300;
            std::vector<float> left (n, 5.0f), right (n, 5.0f), expectedL (n, 0.0f), expectedR (n, 0.0f);
            if (c.stereo)
                bank.processBlockStereo (left.data(), right.data(), n);
            else
                bank.processBlock (left.data(), n);

            for (auto& g : alone)
            {
                // One sample at a time, so each sample is weighted with the pan of the grain it belongs to.
                for (size_t j = 0; j < static_cast<size_t> (n); ++j)
                {
                    const float panL = c.stereo ? g.gainL : 1.0f, panR = g.gainR;
                    float own = 0.0f;
                    g.processBlock (&own, 1);
                    expectedL[j] += own * (panL * gain);
                    expectedR[j] += own * (panR * gain);
                }
            }

            for (size_t j = 0; j < left.size(); ++j)
            {
                if (c.voices == 1 && ! c.stereo)
                {
                    ASSERT_EQ (left[j], expectedL[j]) << "block " << block << " sample " << j;
                }
                ASSERT_NEAR (left[j], expectedL[j], 1.0e-6f) << "block " << block << " sample " << j;
                if (c.stereo)
                {
                    ASSERT_NEAR (right[j], expectedR[j], 1.0e-6f) << "block " << block << " sample " << j;
                }
            }
            EXPECT_FALSE (isSilent (left));
        }
    }
}

TEST_F (GranulatorVoicesTest, StreamCountOtherThanVoiceCountRendersSilence)
{
    prepareStreams (3);
    bank.setParameters (44100.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    std::vector<float> mono (256), left (256), right (256);
    bank.processBlock (mono.data(), 256);
    ASSERT_FALSE (isSilent (mono));

    // The count moved on and the bank has not caught up yet.
    numVoices = 5;
    for (int block = 0; block < 3; ++block)
    {
        std::fill (mono.begin(), mono.end(), 1.0f);
        std::fill (left.begin(), left.end(), 1.0f);
        std::fill (right.begin(), right.end(), 1.0f);
        bank.processBlock (mono.data(), 256);
        bank.processBlockStereo (left.data(), right.data(), 256);
        EXPECT_TRUE (isSilent (mono));
        EXPECT_TRUE (isSilent (left));
        EXPECT_TRUE (isSilent (right));
    }

    bank.setParameters (44100.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (bank.granulators.size(), 5u);
    bank.processBlock (mono.data(), 256);
    EXPECT_FALSE (isSilent (mono));

    numVoices = 0;
    bank.setParameters (44100.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    std::fill (mono.begin(), mono.end(), 1.0f);
    bank.processBlock (mono.data(), 256);
    EXPECT_TRUE (isSilent (mono)) << "an empty bank";
}

TEST_F (GranulatorVoicesTest, PositionMapsIntoRegion)
{
    const struct
    {
        float regionStart, regionEnd, position;
        int32_t expected;
    } cases[] = {
        { 0.2f, 0.6f, 0.5f, 19200 }, { 0.2f, 0.6f, 0.0f, 9600 }, { 0.2f, 0.6f, 1.0f, 28800 },
        { 0.5f, 1.0f, 2.0f, 48000 }, { 0.5f, 1.0f, -3.0f, 0 },   { 0.5f, 0.25f, 1.0f, 12000 },
    };

    for (const auto& c : cases)
    {
        Granulator g (source);
        g.regionStart = c.regionStart;
        g.regionEnd = c.regionEnd;
        EXPECT_EQ (GranulatorVoices::mapPosition (g, c.position, 48000), c.expected)
            << c.regionStart << ".." << c.regionEnd << " at " << c.position;
    }

    // Every stream of the bank gets the mapped base position (no position variation here: a grain
    // pushed past the region end would move the base back).
    prepareStreams (4);
    for (auto& g : bank.granulators)
    {
        g.regionStart = 0.2f;
        g.regionEnd = 0.6f;
    }
    bank.setParameters (44100.0, 80.0f, 0.5f, 1.0f, false, true, 0.0f, 1.0f, 2.0f);
    for (const auto& g : bank.granulators)
        EXPECT_EQ (g.position.load(), 19200);

    bank.setPosition (0.25f);
    for (const auto& g : bank.granulators)
        EXPECT_EQ (g.position.load(), 14400);
}

TEST_F (GranulatorVoicesTest, StreamZeroNeverDeviates)
{
    // Base: position 4800, 20 ms (882 samples, lastIndex 881), pitch 1; variations at their maximum.
    prepareStreams (4);
    bank.setParameters (44100.0, 20.0f, 0.1f, 1.0f, false, true, 1.0f, 1.0f, 2.0f);

    std::vector<int> deviations (4, 0);
    float sample = 0.0f;
    for (int i = 0; i < 30000; ++i)
    {
        bank.processBlock (&sample, 1);
        for (size_t v = 0; v < bank.granulators.size(); ++v)
        {
            const auto& g = bank.granulators[v];
            if (! g.grainEnded)
                continue;
            const bool deviates = g.grainStart != 4800 || g.lastIndex.load() != 881 || g.pitch != 1.0f;
            deviations[v] += deviates ? 1 : 0;
        }
    }

    EXPECT_EQ (deviations[0], 0);
    for (size_t v = 1; v < deviations.size(); ++v)
        EXPECT_GT (deviations[v], 5) << "stream " << v;
}

TEST_F (GranulatorVoicesTest, HardLeftStreamAddsNothingRight)
{
    prepareStreams (1);
    bank.setParameters (44100.0, 2000.0f, 0.1f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    auto& g = bank.granulators[0];
    g.gainL = 1.0f;
    g.gainR = 0.0f;
    auto alone = g;

    std::vector<float> left (512), right (512, 1.0f), mono (512);
    bank.processBlockStereo (left.data(), right.data(), 512);
    alone.processBlock (mono.data(), 512);

    EXPECT_TRUE (isSilent (right));
    EXPECT_EQ (left, mono);
    EXPECT_FALSE (isSilent (left));
}

// Five starts per stream, each as one more value arrives; the fifth, with every value in place,
// is the grain that plays. Stream 0 gets no variations but still its own reverse and pan draws.
TEST_F (GranulatorVoicesTest, SetParametersStartsFiveGrainsAndKeepsTheLast)
{
    prepareStreams (2, 50.0f, 50.0f);
    bank.setParameters (48000.0, 20.0f, 0.1f, 1.0f, true, false, 1.0f, 1.0f, 2.0f);

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (testing::Message() << "stream " << i);
        const auto& g = bank.granulators[i];
        const bool steady = i == 0;

        // Five starts of five draws each (reverse and pan included): the fifth is the grain that plays.
        juce::Random reference (kFirstSeed + static_cast<int64_t> (i));
        for (int draw = 0; draw < 5 * 5; ++draw)
            reference.nextFloat();
        EXPECT_EQ (g.random.getSeed(), reference.getSeed());

        // The steady stream plays the base values; the others vary within their ranges.
        if (steady)
        {
            EXPECT_EQ (g.grainStart, 4800);
            EXPECT_FLOAT_EQ (std::abs (g.pitch), 1.0f);
            EXPECT_FLOAT_EQ (g.grainLengthMs, 20.0f);
        }
        else
        {
            EXPECT_GE (g.grainStart, 4800);
            EXPECT_LE (g.grainStart, 4800 + 24000);
            EXPECT_GE (std::abs (g.pitch), 0.001f);
            EXPECT_LE (std::abs (g.pitch), 2.0f);
            EXPECT_GE (g.grainLengthMs, 20.0f);
            EXPECT_LE (g.grainLengthMs, 30.0f);
        }
        EXPECT_EQ (g.lastIndex.load(), static_cast<int32_t> (g.grainLengthMs * 48000.0f / 1000.0f) - 1);
        EXPECT_EQ (g.sampleRate, 48000.0f);
        EXPECT_TRUE (g.isActive.load());
        EXPECT_FALSE (g.isEnabled.load());
        EXPECT_TRUE (g.randomPosition);
        EXPECT_EQ (g.positionVariation, steady ? 0.0f : 1.0f);
        EXPECT_EQ (g.pitchVariation, steady ? 0.0f : 2.0f);
    }
}

// The modulation setters act on running grains: a new pitch at once, a new position or length
// only from the next grain.
TEST_F (GranulatorVoicesTest, SettersRefreshRunningGrains)
{
    prepareStreams (3);
    bank.setParameters (44100.0, 20.0f, 0.1f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    std::vector<float> out (100);
    bank.processBlock (out.data(), 100);

    bank.setPitch (0.5f);
    bank.setGrainLength (40.0f);
    bank.setPosition (0.5f);
    for (const auto& g : bank.granulators)
    {
        EXPECT_FLOAT_EQ (g.pitch, 0.5f);
        EXPECT_EQ (g.grainStart, 4800);
        EXPECT_EQ (g.lastIndex.load(), 881);
        EXPECT_EQ (g.position.load(), 24000);
        EXPECT_FLOAT_EQ (g.phase.load(), 100.0f);
    }

    // At half speed the grain passes lastIndex 881 after 1563 more samples.
    std::vector<float> rest (1563);
    bank.processBlock (rest.data(), 1563);
    for (const auto& g : bank.granulators)
    {
        EXPECT_EQ (g.grainStart, 24000);
        EXPECT_EQ (g.lastIndex.load(), 1763);
        EXPECT_FLOAT_EQ (g.pitch, 0.5f);
    }
}
