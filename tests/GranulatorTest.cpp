#include "engine/Granulator.h"
#include "support/EngineSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr int64_t kSeed = 20240611;

    struct Settings
    {
        float regionStart = 0.0f;
        float regionEnd = 1.0f;
        int32_t position = 0;
        float grainLength = 80.0f;
        float basePitch = 1.0f;
        float sampleRate = 44100.0f;
        float positionVariation = 0.0f;
        float lengthVariation = 0.0f;
        float pitchVariation = 0.0f;
        float reverseChance = 0.0f;
        float panScatter = 0.0f;
        int32_t windowType = 0;
        bool randomPosition = false;
    };

    // A sample rate of 1000 Hz makes milliseconds equal samples: 1025 ms gives lastIndex 1024, so
    // a forward grain at pitch 1 reads the window table at index k + 1 on its k-th sample.
    Settings tableLengthGrain()
    {
        Settings s;
        s.sampleRate = 1000.0f;
        s.grainLength = 1025.0f;
        return s;
    }

    // Writes the settings the way the bank and the processor do, then starts the first grain.
    void start (Granulator& g, const Settings& s, int64_t seed = kSeed)
    {
        g.setSeed (seed);
        g.regionStart = s.regionStart;
        g.regionEnd = s.regionEnd;
        g.position = s.position;
        g.grainLength = s.grainLength;
        g.basePitch = s.basePitch;
        g.sampleRate = s.sampleRate;
        g.positionVariation = s.positionVariation;
        g.lengthVariation = s.lengthVariation;
        g.pitchVariation = s.pitchVariation;
        g.reverseChance = s.reverseChance;
        g.panScatter = s.panScatter;
        g.windowType = s.windowType;
        g.randomPosition = s.randomPosition;
        g.isActive = true;
        g.grainEnded = true;
        g.makeGrain();
    }

    int drawsPerFullStart (const Settings& s)
    {
        return 3 + (s.reverseChance > 0.0f ? 1 : 0) + (s.panScatter > 0.0f ? 1 : 0);
    }

    void skipDraws (juce::Random& reference, int draws)
    {
        for (int i = 0; i < draws; ++i)
            reference.nextFloat();
    }

    std::vector<float> render (Granulator& g, int numSamples)
    {
        std::vector<float> out (static_cast<size_t> (numSamples), 123.0f);
        g.processBlock (out.data(), numSamples);
        return out;
    }

    float renderSample (Granulator& g)
    {
        float out = 123.0f;
        g.processBlock (&out, 1);
        return out;
    }
} // namespace

// A start takes the draws it needs and no others (a parallel generator catches a missing or extra draw),
// and every field it sets lands in its range.
TEST (GranulatorTest, FullStartTakesDrawsInOrderAndOnlyThoseItNeeds)
{
    const struct
    {
        float reverseChance, panScatter;
    } cases[] = { { 0.0f, 0.0f }, { 60.0f, 0.0f }, { 0.0f, 70.0f }, { 60.0f, 70.0f } };

    auto source = makeRampSource (100000);
    for (const auto& c : cases)
    {
        for (int64_t seed : { 1, 77, 123456789 })
        {
            SCOPED_TRACE (testing::Message()
                          << "reverse " << c.reverseChance << " pan " << c.panScatter << " seed " << seed);
            Settings s;
            s.position = 10000;
            s.grainLength = 20.0f;
            s.positionVariation = 1.0f;
            s.lengthVariation = 1.0f;
            s.pitchVariation = 2.0f;
            s.reverseChance = c.reverseChance;
            s.panScatter = c.panScatter;

            Granulator g (source);
            start (g, s, seed);

            // The number of draws: each start takes exactly the ones it needs.
            juce::Random reference (seed);
            skipDraws (reference, drawsPerFullStart (s));
            EXPECT_EQ (g.random.getSeed(), reference.getSeed());

            // What the draws make, by range and relation: a start up to half the source past the
            // position, a speed within 1 +- 1 (reversed only when reversal can happen), a length within
            // 20..30 ms with its last index in samples, a reversed grain starting from its end, and a
            // constant-power pan (centred when there is no scatter).
            EXPECT_GE (g.grainStart, 10000);
            EXPECT_LE (g.grainStart, 10000 + 50000);
            EXPECT_GE (std::abs (g.pitch), 0.001f);
            EXPECT_LE (std::abs (g.pitch), 2.0f);
            if (c.reverseChance == 0.0f)
            {
                EXPECT_GT (g.pitch, 0.0f);
            }
            EXPECT_GE (g.grainLengthMs, 20.0f);
            EXPECT_LE (g.grainLengthMs, 30.0f);
            EXPECT_EQ (g.lastIndex.load(), static_cast<int32_t> (g.grainLengthMs * 44100.0f / 1000.0f) - 1);
            EXPECT_FLOAT_EQ (g.phase.load(), g.pitch < 0.0f ? static_cast<float> (g.lastIndex.load()) : 0.0f);
            EXPECT_NEAR (g.gainL * g.gainL + g.gainR * g.gainR, 1.0f, 1e-6f);
            if (c.panScatter == 0.0f)
            {
                EXPECT_FLOAT_EQ (g.gainL, g.gainR);
            }
            EXPECT_EQ (g.position.load(), 10000) << "a start that fits in the region leaves the base alone";
        }
    }
}

TEST (GranulatorTest, NarrowRegionPinsEveryGrainToItsStart)
{
    // 40 %..41 % of 100000 samples is 1000 samples; an 80 ms grain at 44100 Hz (3528 samples) and
    // every variation cannot make a grain start anywhere but 40000 or span more than the region.
    auto source = makeRampSource (100000);
    Settings s;
    s.regionStart = 0.4f;
    s.regionEnd = 0.41f;
    s.position = 40500;
    s.positionVariation = 1.0f;
    s.lengthVariation = 1.0f;

    Granulator g (source);
    start (g, s);

    int grainsSeen = 0;
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_EQ (g.grainStart, 40000) << "sample " << i;
        ASSERT_EQ (g.lastIndex.load(), 999) << "sample " << i;
        const float out = renderSample (g);
        ASSERT_GE (out, 0.0f);
        ASSERT_LE (out, 41000.0f) << "reads stay inside the region";
        grainsSeen += g.grainEnded ? 1 : 0;
    }
    EXPECT_EQ (grainsSeen, 10);
    EXPECT_EQ (g.position.load(), 40000);
}

TEST (GranulatorTest, GrainIsClampedIntoRegionAndMovedBackFromItsEnd)
{
    const struct
    {
        float regionStart, regionEnd;
        int32_t position;
        int32_t grainStart, lastIndex, positionAfter;
    } cases[] = {
        { 0.0f, 1.0f, 1000, 1000, 3527, 1000 },  // fits: untouched
        { 0.0f, 1.0f, 9000, 6472, 3527, 6472 },  // ends at the source end, base follows
        { 0.0f, 0.5f, 4000, 1472, 3527, 1472 },  // ends at the region end
        { 0.5f, 1.0f, 100, 5000, 3527, 100 },    // clamped up to the region start, base kept
        { 0.5f, 1.0f, 20000, 6472, 3527, 6472 }, // beyond the end: clamped, then moved back
        { 0.9f, 1.0f, 9500, 9000, 999, 9000 },   // region shorter than the grain: spans it exactly
    };

    auto source = makeRampSource (10000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "region " << c.regionStart << ".." << c.regionEnd << " position "
                                         << c.position);
        Settings s;
        s.regionStart = c.regionStart;
        s.regionEnd = c.regionEnd;
        s.position = c.position;
        s.windowType = 3;

        Granulator g (source);
        start (g, s);
        EXPECT_EQ (g.grainStart, c.grainStart);
        EXPECT_EQ (g.lastIndex.load(), c.lastIndex);
        EXPECT_EQ (g.position.load(), c.positionAfter);
        // The first sample reads the ramp at the grain's start; the window is read one step on.
        const float first = renderSample (g);
        EXPECT_NEAR (first / g.window[1024 / c.lastIndex], static_cast<float> (c.grainStart), 0.01f);
    }
}

TEST (GranulatorTest, PitchSignAndClampSetTheDirection)
{
    const struct
    {
        float basePitch, reverseChance, pitch;
        bool startsAtLastIndex;
    } cases[] = {
        { -0.0005f, 0.0f, 0.001f, false },  // near-zero backward becomes slow forward
        { 0.0005f, 100.0f, 0.001f, false }, // reversed near-zero too
        { 0.0f, 0.0f, 0.001f, false },      { 1.0f, 100.0f, -1.0f, true }, { -1.0f, 0.0f, -1.0f, true },
        { -1.0f, 100.0f, 1.0f, false },     { 2.0f, 0.0f, 2.0f, false },
    };

    auto source = makeRampSource (10000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "base pitch " << c.basePitch << " reverse " << c.reverseChance);
        Settings s;
        s.basePitch = c.basePitch;
        s.reverseChance = c.reverseChance;

        Granulator g (source);
        start (g, s);
        EXPECT_FLOAT_EQ (g.pitch, c.pitch);
        EXPECT_FLOAT_EQ (g.phase.load(), c.startsAtLastIndex ? 3527.0f : 0.0f);
    }
}

// Forward grains walk the table from its start, backward ones from its end, so an asymmetric
// shape is mirrored in time. Both last lastIndex + 1 samples at pitch 1 and end on the last one.
TEST (GranulatorTest, EnvelopeFollowsPlayDirection)
{
    const struct
    {
        float reverseChance;
        int32_t windowType;
        bool rises;
    } cases[] = { { 0.0f, 3, false }, { 100.0f, 3, true }, { 0.0f, 4, true }, { 100.0f, 4, false } };

    auto source = makeConstantSource (4096);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reverse " << c.reverseChance << " window " << c.windowType);
        auto s = tableLengthGrain();
        s.reverseChance = c.reverseChance;
        s.windowType = c.windowType;

        Granulator g (source);
        start (g, s);
        ASSERT_EQ (g.lastIndex.load(), 1024);

        std::vector<float> envelope;
        for (int k = 0; k <= 1024; ++k)
        {
            envelope.push_back (renderSample (g));
            ASSERT_EQ (g.grainEnded, k == 1024) << "sample " << k;
            if (k < 1024)
            {
                ASSERT_GE (g.phase.load(), 0.0f);
            }
        }

        if (c.rises)
            EXPECT_TRUE (std::is_sorted (envelope.begin(), envelope.end()));
        else
            EXPECT_TRUE (std::is_sorted (envelope.rbegin(), envelope.rend()));
        EXPECT_NE (envelope.front(), envelope.back());
    }
}

TEST (GranulatorTest, WindowShapesMatchTheirFormulas)
{
    using Shape = std::function<double (double)>;
    const Shape trapezoid = [] (double x) { return std::min (1.0, std::max (0.0, std::min (x, 1.0 - x) / 0.2)); };
    const struct
    {
        int32_t windowType;
        Shape shape;
    } cases[] = {
        { 0, trapezoid },
        { 1, [] (double x) { return 0.5 * (1.0 - std::cos (2.0 * M_PI * x)); } },
        { 2, [] (double x) { return std::exp (-0.5 * std::pow ((x - 0.5) / 0.4, 2.0)); } },
        { 3, [] (double x) { return std::exp (-5.0 * x); } },
        { 4, [] (double x) { return std::exp (-5.0 * (1.0 - x)); } },
        { 7, trapezoid }, // any unknown shape
        { -3, trapezoid },
    };

    auto source = makeConstantSource (4096);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "window " << c.windowType);
        auto s = tableLengthGrain();
        s.windowType = c.windowType;
        Granulator g (source);
        start (g, s);

        // The final sample ends the grain and reads the table's end entry (x = 1).
        const auto out = render (g, 1025);
        for (int k = 0; k < 1025; ++k)
        {
            const double x = std::min (1.0, (k + 1) / 1024.0);
            ASSERT_NEAR (out[static_cast<size_t> (k)], c.shape (x), 2.0e-6) << "sample " << k;
        }
        EXPECT_EQ (g.window[1024], g.window[1025]);
    }
}

TEST (GranulatorTest, WindowSwitchMidGrainTakesEffectAtNextSample)
{
    auto source = makeConstantSource (4096);
    auto s = tableLengthGrain();
    s.windowType = 1;
    Granulator g (source);
    start (g, s);

    const auto hann = render (g, 300);
    g.windowType = 3;
    const auto expodec = render (g, 300);

    // The references: the Hann window by its definition, and a grain that had the expodec window from
    // the start, at the same sample.
    EXPECT_NEAR (hann.back(), 0.5f * (1.0f - std::cos (2.0f * 3.14159265f * 300.0f / 1024.0f)), 1e-3f);
    auto fromStart = tableLengthGrain();
    fromStart.windowType = 3;
    Granulator reference (source);
    start (reference, fromStart);
    EXPECT_FLOAT_EQ (expodec.front(), render (reference, 301).back());
    EXPECT_EQ (g.currentWindowType, 3);
    EXPECT_FALSE (g.grainEnded) << "the grain itself carries on";
}

TEST (GranulatorTest, CentredPanTakesNoDrawAndScatterSpansQuarterCircle)
{
    auto source = makeRampSource (10000);
    Granulator centred (source);
    start (centred, Settings{});
    EXPECT_EQ (centred.gainL, 0.70710677f);
    EXPECT_EQ (centred.gainR, 0.70710677f);
    juce::Random reference (kSeed);
    skipDraws (reference, 3);
    EXPECT_EQ (centred.random.getSeed(), reference.getSeed());

    Settings scattered;
    scattered.panScatter = 100.0f;
    Granulator g (source);
    start (g, scattered);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        g.grainEnded = true;
        g.makeGrain();
        ASSERT_GE (g.gainL, 0.0f);
        ASSERT_GE (g.gainR, 0.0f);
        ASSERT_NEAR (g.gainL * g.gainL + g.gainR * g.gainR, 1.0f, 1.0e-6f) << "equal power";
        lowest = std::min (lowest, g.gainL);
        highest = std::max (highest, g.gainL);
    }
    EXPECT_LT (lowest, 0.01f) << "reaches hard right";
    EXPECT_GT (highest, 0.9999f) << "reaches hard left";
}

// A call while a grain plays keeps that grain's start and length but returns its increment to the
// base pitch: a reversed grain then runs forwards and ends past lastIndex instead of below 0. New
// base values wait for the next grain.
// A refresh in the middle of a grain (modulation does one every block) brings the new base pitch but keeps
// the grain's own deviation and direction, draws nothing, and leaves start and length to the next grain:
// so how often it happens, the host's block size, changes neither the sound nor the random sequence.
TEST (GranulatorTest, MakeGrainMidGrainKeepsTheGrainsDeviationAndDirection)
{
    auto source = makeRampSource (4096);
    auto s = tableLengthGrain();
    s.reverseChance = 100.0f;
    s.pitchVariation = 0.5f;
    Granulator g (source);
    start (g, s);
    ASSERT_LT (g.pitch, 0.0f);
    const float deviation = -g.pitch - 1.0f; // the grain's own, within +-0.25
    ASSERT_LE (std::abs (deviation), 0.25f);
    render (g, 10);
    const float phaseBefore = g.phase.load();

    g.position = 2000;
    g.grainLength = 50.0f;
    g.basePitch = 1.5f;
    const auto seedBefore = g.random.getSeed();
    g.makeGrain();

    EXPECT_EQ (g.random.getSeed(), seedBefore) << "a refresh draws nothing";
    EXPECT_FLOAT_EQ (g.pitch, -(1.5f + deviation)) << "new base, own deviation, still reversed";
    EXPECT_FLOAT_EQ (g.phase.load(), phaseBefore);
    EXPECT_EQ (g.grainStart, 0);
    EXPECT_EQ (g.lastIndex.load(), 1024);

    // The grain runs down to its start and ends there; the next one takes the new start and length.
    int samples = 0;
    while (! g.grainEnded && samples < 2000)
    {
        renderSample (g);
        ++samples;
    }
    EXPECT_TRUE (g.grainEnded);
    EXPECT_NEAR (samples, phaseBefore / (1.5f + deviation), 2.0f);
    EXPECT_EQ (g.grainStart, 2000);
    EXPECT_EQ (g.lastIndex.load(), 49);
}

// A grain that ends on the last sample of a block leaves grainEnded set, so the next setter call
// (modulation before the following block) starts yet another grain; once a sample has played, a
// call is only a refresh again.
TEST (GranulatorTest, GrainEndingOnLastSampleOfBlockLetsNextCallRestart)
{
    auto source = makeRampSource (4096);
    Settings s;
    s.sampleRate = 1000.0f;
    s.grainLength = 100.0f;
    s.positionVariation = 1.0f;
    s.reverseChance = 50.0f;
    Granulator g (source);
    start (g, s);
    ASSERT_EQ (g.lastIndex.load(), 99);

    render (g, 100);
    ASSERT_TRUE (g.grainEnded);
    juce::Random reference (kSeed);
    skipDraws (reference, 3 * drawsPerFullStart (s));
    g.makeGrain();
    EXPECT_EQ (g.random.getSeed(), reference.getSeed()) << "a full start, r4 included";
    EXPECT_FLOAT_EQ (g.phase.load(), g.pitch < 0.0f ? 99.0f : 0.0f);

    renderSample (g);
    ASSERT_FALSE (g.grainEnded);
    g.makeGrain();
    EXPECT_EQ (g.random.getSeed(), reference.getSeed()) << "a refresh draws nothing";
}

TEST (GranulatorTest, RandomPositionPicksNewBaseInsideRegionAtEveryGrainEnd)
{
    // Region 2500..7500; 10 ms grains are 441 samples, so a base above 7059 gets moved back.
    auto source = makeRampSource (10000);
    Settings s;
    s.regionStart = 0.25f;
    s.regionEnd = 0.75f;
    s.position = 3000;
    s.grainLength = 10.0f;
    s.randomPosition = true;
    Granulator g (source);
    start (g, s);

    juce::Random reference (kSeed);
    skipDraws (reference, 3);
    int32_t previous = 3000;
    std::vector<int32_t> bases;
    for (int grain = 0; grain < 40; ++grain)
    {
        do
            renderSample (g);
        while (! g.grainEnded);

        skipDraws (reference, 3);
        const int32_t expected = 2500 + static_cast<int32_t> (5000.0f * reference.nextFloat());
        ASSERT_EQ (g.position.load(), expected);
        ASSERT_GE (expected, 2500);
        ASSERT_LT (expected, 7500);
        ASSERT_EQ (g.grainStart, std::min (previous, 7059)) << "the grain just started used the previous base";
        previous = expected;
        bases.push_back (expected);
    }
    std::sort (bases.begin(), bases.end());
    EXPECT_GT (std::unique (bases.begin(), bases.end()) - bases.begin(), 30);
}

TEST (GranulatorTest, InactiveStreamRendersSilence)
{
    auto source = makeConstantSource (4096);
    Granulator g (source);
    start (g, Settings{});
    render (g, 50);
    g.isActive = false;
    for (float sample : render (g, 64))
        ASSERT_EQ (sample, 0.0f);
}

// Quantisation moves a rate to the nearest degree of the scale in equal temperament, rate 1 being the
// root, and keeps its direction. Expected rates worked out by hand: 2^(semitones / 12).
TEST (GranulatorTest, QuantisedRatesLandOnTheScalesDegrees)
{
    const struct
    {
        float rate;
        int32_t scale;
        float expected;
    } cases[] = {
        { 1.03f, Granulator::unquantized, 1.03f },    // off: untouched
        { 1.0f, Granulator::semitones, 1.0f },        // the root
        { 1.03f, Granulator::semitones, 1.0594631f }, // 0.51 semitones: up to 1
        { 1.02f, Granulator::semitones, 1.0f },       // 0.34: down to the root
        { 1.5f, Granulator::semitones, 1.4983071f },  // 7.02: the fifth
        { 1.5f, Granulator::major, 1.4983071f },
        { 1.19f, Granulator::major, 1.2599211f },     // 3.01: between 2 and 4, nearer the major third
        { 1.19f, Granulator::minor, 1.1892071f },     // 3.01: the minor third
        { 0.75f, Granulator::minor, 0.7491535f },     // -4.98: the fifth an octave down
        { 1.3f, Granulator::pentatonic, 1.2599211f }, // 4.54: 4, not 7
        { 1.3f, Granulator::fifths, 1.4983071f },     // 4.54: 7, not 0
        { -1.3f, Granulator::fifths, -1.4983071f },   // a reversed grain stays reversed
        { 2.9f, Granulator::fifths, 2.9966142f },     // 18.43: the fifth above the octave
        { 0.0f, Granulator::major, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Granulator::quantizeRate (c.rate, c.scale), c.expected, 1e-5f) << c.rate << " scale " << c.scale;

    // In a stream: every grain's rate is on the scale and quantising takes no draw of its own.
    auto source = makeRampSource (100000);
    Settings s;
    s.pitchVariation = 1.5f;
    s.reverseChance = 30.0f;
    Granulator plain (source), inKey (source);
    start (plain, s);
    inKey.pitchScale = Granulator::pentatonic;
    start (inKey, s);
    for (int grain = 0; grain < 40; ++grain)
    {
        EXPECT_EQ (inKey.random.getSeed(), plain.random.getSeed());
        EXPECT_FLOAT_EQ (inKey.pitch, Granulator::quantizeRate (plain.pitch, Granulator::pentatonic));
        plain.startNextGrain (-1.0f);
        inKey.startNextGrain (-1.0f);
    }
}

// Below full density a stream rests after each grain, so that it sounds for that share of the time on
// average; with a random position the rests vary (drawn from the stream's own generator) with the same
// mean. At full density nothing changes: no rest and no draw.
TEST (GranulatorTest, DensityMakesTheStreamSoundForItsShareOfTheTime)
{
    auto source = makeConstantSource (200000);
    for (const bool randomRests : { false, true })
        for (const float density : { 0.1f, 0.25f, 0.5f, 0.8f })
        {
            SCOPED_TRACE (testing::Message() << "density " << density << (randomRests ? " random" : ""));
            Settings s;
            s.sampleRate = 48000.0f;
            s.grainLength = 20.0f;
            s.lengthVariation = 1.0f;
            s.pitchVariation = 0.5f;
            s.randomPosition = randomRests;
            Granulator g (source);
            g.density = density;
            start (g, s);

            // A grain sounds (the window is above zero) except on its first and last samples.
            const auto out = render (g, 48000 * 20);
            int sounding = 0;
            for (const float x : out)
                sounding += x > 0.0f ? 1 : 0;
            const float share = static_cast<float> (sounding) / static_cast<float> (out.size());
            EXPECT_NEAR (share, density, 0.03f + 0.03f * density);
        }

    Settings s;
    Granulator full (source), reference (source);
    start (full, s);
    start (reference, s);
    full.density = 1.0f;
    EXPECT_EQ (render (full, 20000), render (reference, 20000));
    EXPECT_EQ (full.random.getSeed(), reference.random.getSeed());
    EXPECT_EQ (full.restSamples, 0);
}
