// The lane render must give exactly the samples of rendering the streams one at a time, with every
// instruction set this machine runs: two banks with the same seeds and settings, one on each path,
// compared bit for bit block after block, along with every stream's state.
#include "engine/GranulatorVoices.h"
#include "engine/LaneKernel.h"
#include "support/EngineSources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // One row of the table below, applied the same way to both banks; rows that stop after
    // randomPosition keep an unquantised pitch scale and a density of 1.
    struct LaneCase
    {
        const char* name;
        int window;
        float pitch; // percent, as the parameter
        float pitchVariation;
        float reverseChance;
        float panScatter;
        // Given as 0 to 1 here: "region past the end" sets both to 1.0 and "region at the start"
        // spans 0.0 to 0.001, so the region can shrink to a point.
        float regionStart, regionEnd;
        int sourceLength;
        size_t voices;
        bool stereo;
        int blockSize;
        float grainMs;
        bool randomPosition;
        int32_t scale = Granulator::unquantized;
        float density = 1.0f;
    };

    // The rows reach the edges both paths must agree on: window 7 beyond the five named shapes,
    // negative and near-zero pitch, zero-width regions at either end, sources of 0, 1 and 2
    // samples, and odd block sizes such as 1, 7, 37 and 333.
    const LaneCase cases[] = {
        // name                    win pitch  pvar  rev   pan   region      source  voices stereo block grain random
        { "trapezoid mono", 0, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 100000, 10, false, 512, 80.0f, false },
        { "hann stereo", 1, 100.0f, 0.5f, 25.0f, 60.0f, 0.0f, 1.0f, 100000, 10, true, 512, 20.0f, false },
        { "gauss up an octave", 2, 200.0f, 1.0f, 0.0f, 100.0f, 0.1f, 0.9f, 100000, 7, true, 256, 5.0f, true },
        { "expodec reversed", 3, -200.0f, 0.3f, 100.0f, 0.0f, 0.0f, 1.0f, 100000, 4, false, 100, 3.0f, false },
        { "rexpodec slow", 4, 3.0f, 2.0f, 50.0f, 30.0f, 0.3f, 0.35f, 100000, 10, true, 64, 40.0f, true },
        { "unknown window", 7, 50.0f, 0.2f, 10.0f, 0.0f, 0.0f, 1.0f, 100000, 3, false, 1000, 10.0f, false },
        { "near-zero pitch", 1, -0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 100000, 2, false, 512, 1.0f, false },
        { "region at the start", 1, 100.0f, 0.5f, 20.0f, 50.0f, 0.0f, 0.001f, 100000, 10, true, 512, 30.0f, false },
        { "region at the end", 2, 100.0f, 0.5f, 20.0f, 50.0f, 0.999f, 1.0f, 100000, 10, false, 333, 30.0f, true },
        { "region past the end", 0, 150.0f, 0.5f, 20.0f, 50.0f, 1.0f, 1.0f, 100000, 5, true, 512, 30.0f, false },
        { "empty source", 1, 100.0f, 0.5f, 20.0f, 50.0f, 0.0f, 1.0f, 0, 10, true, 512, 2.0f, false },
        { "one-sample source", 1, 100.0f, 0.5f, 20.0f, 0.0f, 0.0f, 1.0f, 1, 6, false, 512, 2.0f, false },
        { "two-sample source", 3, -120.0f, 0.5f, 20.0f, 80.0f, 0.0f, 1.0f, 2, 9, true, 7, 2.0f, true },
        { "one voice, one sample", 1, 130.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 100000, 1, false, 1, 1.0f, false },
        { "grains of a few samples", 4, 170.0f, 1.5f, 40.0f, 100.0f, 0.0f, 1.0f, 100000, 8, true, 37, 0.1f, true },
        // pitch quantisation, density (rests between grains) and both
        { "major scale", 1, 100.0f, 1.5f, 30.0f, 40.0f, 0.0f, 1.0f, 100000, 10, true, 512, 20.0f, false,
          Granulator::major },
        { "fifths reversed", 3, -130.0f, 0.8f, 100.0f, 0.0f, 0.0f, 1.0f, 100000, 6, false, 256, 15.0f, false,
          Granulator::fifths },
        { "semitones slow", 2, 7.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f, 100000, 3, true, 64, 40.0f, true,
          Granulator::semitones },
        { "sparse", 1, 100.0f, 0.5f, 20.0f, 50.0f, 0.0f, 1.0f, 100000, 10, true, 512, 10.0f, false,
          Granulator::unquantized, 0.2f },
        { "random rests in key", 0, 150.0f, 1.0f, 20.0f, 80.0f, 0.2f, 0.8f, 100000, 8, false, 100, 5.0f, true,
          Granulator::pentatonic, 0.5f },
    };

    // Test names may only hold letters, digits and underscores, so every other character becomes
    // '_': "one voice, one sample" gives "one_voice__one_sample". The cast keeps std::isalnum away
    // from negative char values.
    std::string caseName (const testing::TestParamInfo<LaneCase>& info)
    {
        std::string name = info.param.name;
        for (auto& c : name)
            if (! std::isalnum (static_cast<unsigned char> (c)))
                c = '_';
        return name;
    }

    // One GranulatorVoices with its own output vectors; the two banks of a case share the source
    // buffer, seeds and settings and differ only in render path.
    struct Bank
    {
        // numVoices is declared before voices, so it is set before voices is built from it;
        // swapping the two fields would hand that constructor an unset count.
        Bank (juce::AudioBuffer<float>& source, const LaneCase& c, GranulatorVoices::RenderPath path)
            : numVoices (c.voices), voices (source, numVoices)
        {
            voices.setRenderPath (path);
            for (size_t i = 0; i < voices.granulators.size(); ++i)
            {
                auto& g = voices.granulators[i];
                // Seeds differ between streams but match across banks: stream 3 draws from 4103 in
                // both, so every random choice lines up pair by pair.
                g.setSeed (4100 + static_cast<int64_t> (i));
                g.regionStart = c.regionStart;
                g.regionEnd = c.regionEnd;
                g.windowType = c.window;
                g.reverseChance = c.reverseChance;
                g.panScatter = c.panScatter;
                g.pitchScale = c.scale;
                g.density = c.density;
            }
            // The case's pitch is a percentage, so 200 becomes 2.0 and -200 becomes -2.0.
            voices.setParameters (48000.0, c.grainMs, 0.4f, c.pitch / 100.0f, c.randomPosition, true, 0.6f, 0.5f,
                                  c.pitchVariation);
        }

        void render (int numSamples, bool stereo)
        {
            // Both vectors start at -1 every block, so a sample one path writes and the other
            // skips shows as a difference; in mono the right vector stays -1 in both banks and
            // compares equal.
            left.assign (static_cast<size_t> (numSamples), -1.0f);
            right.assign (static_cast<size_t> (numSamples), -1.0f);
            if (stereo)
                voices.processBlockStereo (left.data(), right.data(), numSamples);
            else
                voices.processBlock (left.data(), numSamples);
        }

        size_t numVoices;
        GranulatorVoices voices;
        std::vector<float> left, right;
    };

    // memcmp compares bit patterns, so 0.0 against -0.0 fails and two identical NaNs pass, unlike
    // operator==; vectors of different sizes never match.
    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    // Index of the first float whose bits differ, for the failure message; -1 when every sample of
    // a matches b.
    int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                return static_cast<int> (i);
        return -1;
    }

    // Its ASSERT_EQ returns only from this helper, which is why the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE to stop the case; atomic fields are read with load() on both sides.
    void expectSameStreams (const GranulatorVoices& lanes, const GranulatorVoices& reference)
    {
        ASSERT_EQ (lanes.granulators.size(), reference.granulators.size());
        for (size_t i = 0; i < lanes.granulators.size(); ++i)
        {
            const auto& a = lanes.granulators[i];
            const auto& b = reference.granulators[i];
            EXPECT_EQ (a.phase.load(), b.phase.load()) << "stream " << i;
            EXPECT_EQ (a.grainEnded, b.grainEnded) << "stream " << i;
            EXPECT_EQ (a.grainStart, b.grainStart) << "stream " << i;
            EXPECT_EQ (a.lastIndex.load(), b.lastIndex.load()) << "stream " << i;
            EXPECT_EQ (a.position.load(), b.position.load()) << "stream " << i;
            EXPECT_EQ (a.pitch, b.pitch) << "stream " << i;
        }
    }
} // namespace

class LaneRenderTest : public testing::TestWithParam<LaneCase>
{
protected:
    // Resets the forced target after every case, so a target forced in the loop below does not
    // carry into the next test.
    void TearDown() override { LaneKernel::forceTarget (0); }

    // Renders the case on both paths, with a pitch and position change between blocks as the
    // modulation makes them, a stream switched off for a while, and a voice change that ramps the mix.
    void compareOnBothPaths (const LaneCase& c)
    {
        auto source = makeSineSource (c.sourceLength);
        Bank lanes (source, c, GranulatorVoices::RenderPath::lanes);
        Bank reference (source, c, GranulatorVoices::RenderPath::reference);

        // At least 12 blocks, so the changes at a third, a half and two thirds fall on different
        // blocks (4, 6 and 8 when 6000 / 512 gives only 11), and about 6000 samples for small
        // blocks: 6000 blocks of 1.
        const int blocks = std::max (12, 6000 / c.blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            SCOPED_TRACE (testing::Message() << "block " << block);
            // A pitch of 100 % becomes 1.25 here against 1.0 before, and the position jumps to
            // 0.7, on both banks before the same block.
            if (block == blocks / 3)
                for (auto* bank : { &lanes, &reference })
                {
                    bank->voices.setPitch (c.pitch / 80.0f);
                    bank->voices.setPosition (0.7f);
                }
            // Only when a second stream exists; flips whatever state stream 1 has.
            if (block == blocks / 2 && c.voices > 1)
                for (auto* bank : { &lanes, &reference })
                    bank->voices.granulators[1].isActive = ! bank->voices.granulators[1].isActive.load();
            // Only with at least three voices, so two remain; numVoices follows the new count.
            if (block == (2 * blocks) / 3 && c.voices > 2)
                for (auto* bank : { &lanes, &reference })
                {
                    bank->numVoices = c.voices - 1;
                    bank->voices.resize (bank->numVoices);
                }

            lanes.render (c.blockSize, c.stereo);
            reference.render (c.blockSize, c.stereo);
            // Stops at the first block that differs, with the first differing sample in the
            // message and the block from SCOPED_TRACE.
            ASSERT_TRUE (sameBits (lanes.left, reference.left))
                << "left differs from sample " << firstDifference (lanes.left, reference.left);
            ASSERT_TRUE (sameBits (lanes.right, reference.right))
                << "right differs from sample " << firstDifference (lanes.right, reference.right);
            ASSERT_NO_FATAL_FAILURE (expectSameStreams (lanes.voices, reference.voices));
        }
    }
};

TEST_P (LaneRenderTest, MatchesTheReferenceOnEveryInstructionSet)
{
    // An empty list means no lane target runs on this machine, so the test is skipped rather than
    // passed.
    const auto targets = LaneKernel::availableTargets();
    if (targets.empty())
        GTEST_SKIP() << "this processor renders one stream at a time";
    for (const auto target : targets)
    {
        SCOPED_TRACE (LaneKernel::targetName (target));
        // Forced and checked before rendering; compareOnBothPaths builds fresh banks, so every
        // target starts from the same seeds.
        LaneKernel::forceTarget (target);
        ASSERT_EQ (LaneKernel::currentTarget(), target);
        compareOnBothPaths (GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LaneRenderTest, testing::ValuesIn (cases), caseName);
