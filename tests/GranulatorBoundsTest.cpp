#include "engine/GranulatorVoices.h"
#include "support/EngineSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    float between (juce::Random& dice, float low, float high)
    {
        return low + (high - low) * dice.nextFloat();
    }

    // Region edges worth hitting: the ends, just inside them, and anywhere.
    float regionEdge (juce::Random& dice)
    {
        const float edges[] = { 0.0f, 1.0f, 0.999f, 0.99999f, std::nextafter (1.0f, 0.0f), 1.0e-6f, 0.5f };
        const int pick = dice.nextInt (10);
        return pick < 7 ? edges[pick] : dice.nextFloat();
    }

    float anyPitch (juce::Random& dice)
    {
        const float special[] = { 0.0f, 1.0e-4f, -1.0e-4f, -0.0005f, 2.0f, -2.0f };
        const int pick = dice.nextInt (10);
        return pick < 6 ? special[pick] : between (dice, -2.0f, 2.0f);
    }

    float anyLength (juce::Random& dice)
    {
        const float special[] = { 0.0f, 0.01f, 10.0f, 2000.0f, 4000.0f };
        const int pick = dice.nextInt (8);
        return pick < 5 ? special[pick] : between (dice, 10.0f, 2000.0f);
    }

    // What the processor writes into each stream directly.
    void scatterStreamSettings (GranulatorVoices& bank, juce::Random& dice)
    {
        for (auto& g : bank.granulators)
        {
            g.regionStart = regionEdge (dice);
            g.regionEnd = regionEdge (dice);
            g.reverseChance = dice.nextBool() ? 0.0f : between (dice, 0.0f, 100.0f);
            g.panScatter = dice.nextBool() ? 0.0f : between (dice, 0.0f, 100.0f);
            g.windowType = dice.nextInt (8) - 1;
            g.randomPosition = dice.nextInt (4) == 0;
        }
    }

    // A sample that only interpolation between source samples and a window up to 1 can make.
    testing::AssertionResult plausible (const std::vector<float>& block, float peak)
    {
        for (size_t i = 0; i < block.size(); ++i)
            if (! std::isfinite (block[i]) || std::abs (block[i]) > peak * 1.0001f + 1.0e-6f)
                return testing::AssertionFailure() << "sample " << i << " is " << block[i] << ", peak " << peak;
        return testing::AssertionSuccess();
    }
} // namespace

// Random regions (start at or next to 1 included), pitches, lengths, variations, reverse chances,
// window shapes and modulation between blocks, over sources of 0 to 5 samples and longer ones.
// Unfenced sources hold exactly their samples, so an AddressSanitizer build reports any overrun;
// fenced ones surround them with NaN, which would reach the output in any build.
TEST (GranulatorBoundsTest, ReadsStayInsideSourceForAnySettings)
{
    const int sizes[] = { 0, 1, 2, 3, 4, 5, 17, 1000, 44100, 100000 };
    const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int numTrials = 1500;
    juce::Random dice (4242);

    for (int trial = 0; trial < numTrials; ++trial)
    {
        const int numSamples = sizes[static_cast<size_t> (trial) % std::size (sizes)];
        const int fence = (trial / static_cast<int> (std::size (sizes))) % 2 == 0 ? 0 : 16;
        SCOPED_TRACE (testing::Message() << "trial " << trial << ", " << numSamples << " samples, fence " << fence);

        ReferencedSource source (numSamples, fence, dice);
        size_t numVoices = static_cast<size_t> (1 + dice.nextInt (4));
        GranulatorVoices bank (source.get(), numVoices);
        for (auto& g : bank.granulators)
            g.setSeed (dice.nextInt64());
        scatterStreamSettings (bank, dice);

        bank.setParameters (sampleRates[dice.nextInt (5)], anyLength (dice), dice.nextFloat(), anyPitch (dice),
                            dice.nextBool(), true, dice.nextFloat(), dice.nextFloat(), between (dice, 0.0f, 2.0f));

        for (int block = 0; block < 10; ++block)
        {
            switch (dice.nextInt (6))
            {
            case 0:
                bank.setPosition (dice.nextFloat());
                break;
            case 1:
                bank.setPitch (anyPitch (dice));
                break;
            case 2:
                bank.setGrainLength (anyLength (dice));
                break;
            case 3:
                scatterStreamSettings (bank, dice);
                break;
            default:
                break;
            }

            const int n = 1 + dice.nextInt (512);
            std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
            if (dice.nextBool())
            {
                bank.processBlock (left.data(), n);
            }
            else
            {
                bank.processBlockStereo (left.data(), right.data(), n);
                ASSERT_TRUE (plausible (right, source.peakLevel())) << "block " << block;
            }
            ASSERT_TRUE (plausible (left, source.peakLevel())) << "block " << block;

            for (const auto& g : bank.granulators)
                ASSERT_GE (g.lastIndex.load(), 1);
        }
    }
}
