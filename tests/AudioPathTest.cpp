/*
 * Checks the processor's output path sample by sample: how each mode mixes the left and right
 * grain banks under the spread law, the dry/wet crossfade, output gain and soft clip, switching
 * off, blocks longer than prepared, a mono bus layout and a stopped worker. Each test copies a
 * bank's streams just before the block under test, renders the copy on its own and compares the
 * processor's output with it to within 1e-6. Tests that copy banks first run one extra block, so
 * the new parameter values already drive the streams being copied.
 */
#include "support/ProcessorFixture.h"

#include <cmath>

using testsupport::ProcessorFixture;

namespace
{
    // Copies of a bank's streams, rendered on their own to predict what the processor renders next.
    struct BankCopy
    {
        // The initializer reads count, which works because count is declared before voices; the
        // copied granulators carry each stream's state, so the copy continues where the bank
        // stands.
        explicit BankCopy (const GranulatorVoices& bank) : count (bank.numVoices), voices (bank.sourceBuffer, count)
        {
            voices.granulators = bank.granulators;
        }

        std::vector<float> mono (int n)
        {
            std::vector<float> out (static_cast<size_t> (n));
            // Each call advances the copy; a second call would continue past the block rather than
            // repeat it.
            voices.processBlock (out.data(), n);
            return out;
        }

        std::pair<std::vector<float>, std::vector<float>> stereo (int n)
        {
            std::vector<float> l (static_cast<size_t> (n)), r (static_cast<size_t> (n));
            voices.processBlockStereo (l.data(), r.data(), n);
            return { l, r };
        }

        size_t count;
        GranulatorVoices voices;
    };

    class AudioPathTest : public ProcessorFixture
    {
    protected:
        void SetUp() override
        {
            prepare();
            // A half-amplitude sine of 48000 samples gives the banks a source loud enough for the
            // energy check.
            loadSource (48000, [] (int i) { return 0.5f * std::sin (0.031f * static_cast<float> (i)); });
            set ("voices", 3);
            set ("positionR", 40);
            set ("grainLen", 30);
        }

        // One block to let queued parameter changes reach the streams.
        void settle()
        {
            auto warmUp = block (2, kBlock);
            process (warmUp);
        }
    };
} // namespace

TEST_F (AudioPathTest, ModesMixBanksWithTheSpreadLaw)
{
    enum Mode
    {
        parallel,
        mono,
        scattered,
        single
    };
    struct Case
    {
        Mode mode;
        float spread;
    };
    const Case cases[] = { { parallel, 100 },  { parallel, 0 },   { parallel, 30 }, { mono, 60 },
                           { scattered, 100 }, { scattered, 25 }, { single, 50 } };

    // Live, and offline with every right-hand block handed to a worker that stalls: the same exact mix.
    auto& worker = internals (processor).worker();
    for (const bool offline : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << "mode " << c.mode << " spread " << c.spread << (offline ? " offline" : ""));
            processor.setNonRealtime (offline);
            worker->forceHandOverForTesting = offline;
            worker->stallMsForTesting = offline ? 3 : 0;
            set ("mono", c.mode == mono ? 1.0f : 0.0f);
            set ("panScatter", c.mode == scattered ? 70.0f : 0.0f);
            set ("spread", c.spread);
            internals (processor).singleOutputChannel() = c.mode == single;
            settle();

            // Copies are made after settle and before the block, so they start from the state the
            // processor renders from.
            BankCopy left (internals (processor).voicesL()), right (internals (processor).voicesR());
            auto buffer = block (2, kBlock, 0.125f);
            process (buffer);

            // With s = spread / 100, spread 30 gives m 0.65 and x 0.35, so channel 0 is 0.65 of
            // the left bank plus 0.35 of the right; spread 100 keeps the banks apart and spread 0
            // makes both channels equal halves.
            const float s = c.spread / 100.0f, m = (1.0f + s) / 2.0f, x = (1.0f - s) / 2.0f;
            std::vector<float> expected0, expected1;
            if (c.mode == parallel || c.mode == mono || c.mode == single)
            {
                const auto l = left.mono (kBlock);
                const auto r = right.mono (kBlock);
                for (int i = 0; i < kBlock; ++i)
                {
                    const auto k = static_cast<size_t> (i);
                    if (c.mode == parallel)
                    {
                        expected0.push_back (m * l[k] + x * r[k]);
                        expected1.push_back (m * r[k] + x * l[k]);
                    }
                    else
                    {
                        expected0.push_back (l[k]);
                        // Mono and single ignore spread: mono puts the left bank on both channels,
                        // single writes channel 0 only and leaves channel 1 holding the 0.125
                        // input.
                        expected1.push_back (c.mode == mono ? l[k] : 0.125f);
                    }
                }
            }
            else
            {
                // Scattered banks each render a stereo pair; the left output mixes both banks'
                // left sides, the right output both banks' right sides, with the own bank weighted
                // m.
                const auto [ll, lr] = left.stereo (kBlock);
                const auto [rl, rr] = right.stereo (kBlock);
                for (size_t k = 0; k < static_cast<size_t> (kBlock); ++k)
                {
                    expected0.push_back (m * ll[k] + x * rl[k]);
                    expected1.push_back (m * rr[k] + x * lr[k]);
                }
            }

            float energy = 0.0f;
            for (int i = 0; i < kBlock; ++i)
            {
                const auto k = static_cast<size_t> (i);
                ASSERT_NEAR (buffer.getSample (0, i), expected0[k], 1e-6f) << i;
                ASSERT_NEAR (buffer.getSample (1, i), expected1[k], 1e-6f) << i;
                // The energy check keeps a case from passing with silent banks, where expected and
                // rendered samples would both be zero.
                energy += std::abs (expected0[k]);
            }
            EXPECT_GT (energy, 1.0f) << "the banks should be audible";
        }
}

TEST_F (AudioPathTest, DryWetGainAndSoftClip)
{
    struct Case
    {
        float dryWet, gain, input, expected;
    };
    // Expected outputs worked out by hand: below the 0.8 knee a sample passes, above it the clipper bends
    // it towards 1 (0.8 + 0.2 tanh (5 (|x| - 0.8)), tanh values from a table).
    const Case cases[] = {
        { 0, 100, 1.0f, 0.95231883f },   // dry only, still clipped: 0.8 + 0.2 tanh 1
        { 0, 100, -1.0f, -0.95231883f }, // odd
        { 0, 100, 1.5f, 0.99963558f },   // 0.8 + 0.2 tanh 3.5
        { 0, 100.05f, 0.5f, 0.5f },      // inside the 0.001 dead band: no gain stage
        { 0, 150, 0.5f, 0.75f },         // gain, still under the knee
        { 0, 150, 0.6f, 0.89242343f },   // 0.9 after the gain: 0.8 + 0.2 tanh 0.5
        { 0, 50, -0.4f, -0.2f },
    };

    for (const auto& c : cases)
    {
        // dryWet is 0 in every case, so the banks drop out and only input, gain and clipper shape
        // the sample.
        set ("dryWet", c.dryWet);
        set ("outputGain", c.gain);
        auto buffer = block (2, kBlock, c.input);
        process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 100), c.expected, 1e-6f) << c.gain << " " << c.input;
    }

    // Whatever goes in, the output rises with the input and never passes full scale.
    set ("outputGain", 100);
    float previous = 0.0f;
    // Inputs run from 0.05 to 3.95 at unity gain with dryWet still 0 from the last case; previous
    // starts at 0, so the first output must not be negative.
    for (float input = 0.05f; input < 4.0f; input += 0.05f)
    {
        auto buffer = block (2, kBlock, input);
        process (buffer);
        const float out = buffer.getSample (0, 100);
        EXPECT_GE (out, previous) << input;
        EXPECT_LE (out, 1.0f) << input;
        previous = out;
    }
}

TEST_F (AudioPathTest, DryWetHalfCrossfadesWetAndDry)
{
    // Spread 100 gives m 1 and x 0, so channel 0 is the left bank alone and one copy predicts it.
    set ("spread", 100);
    set ("dryWet", 50);
    settle();
    BankCopy left (internals (processor).voicesL());
    auto buffer = block (2, kBlock, 0.2f);
    process (buffer);
    const auto wet = left.mono (kBlock);
    // Every 37th sample must be half the wet bank plus half the 0.2 input, a linear crossfade.
    for (int i = 0; i < kBlock; i += 37)
        EXPECT_NEAR (buffer.getSample (0, i), wet[static_cast<size_t> (i)] * 0.5f + 0.2f * 0.5f, 1e-6f);
}

TEST_F (AudioPathTest, SwitchedOffPassesInputUnchanged)
{
    set ("onOff", 0);
    // A gain of 150 and peaks of 1.3 above the clip knee would both show if either stage ran;
    // ASSERT_EQ demands identical samples.
    set ("outputGain", 150);
    auto buffer = block (2, kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        buffer.setSample (0, i, 1.3f * std::sin (0.1f * static_cast<float> (i)));
        buffer.setSample (1, i, -0.7f);
    }
    const juce::AudioBuffer<float> input (buffer);
    process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST_F (AudioPathTest, BlockLongerThanAnnouncedRendersAsUsual)
{
    set ("spread", 100);
    settle();
    BankCopy left (internals (processor).voicesL());
    // Four prepared blocks plus three samples, longer than announced and not a multiple of it, are
    // checked against one uninterrupted render of the copy.
    const int longBlock = 4 * kBlock + 3;
    auto buffer = block (2, longBlock);
    process (buffer);
    const auto expected = left.mono (longBlock);
    for (int i = 0; i < longBlock; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), expected[static_cast<size_t> (i)], 1e-6f) << i;
}

TEST_F (AudioPathTest, MonoProcessorRendersBothBanksIntoItsOnlyChannel)
{
    GranulatorAudioProcessor monoProcessor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (monoProcessor.setBusesLayout (layout));
    monoProcessor.setRateAndBufferSizeDetails (kRate, kBlock);
    monoProcessor.prepareToPlay (kRate, kBlock);
    // Loads the file the fixture's processor holds, so both render the same source.
    monoProcessor.loadAudioFile (processor.getStateTree()["path"].toString());
    // Spread 20 gives m 0.6 and x 0.4, the weights checked below; the warm-up block lets the value
    // reach the banks.
    monoProcessor.setRawParameter ("spread", 20);

    juce::AudioBuffer<float> warmUp (1, kBlock);
    warmUp.clear();
    monoProcessor.processBlock (warmUp, midi);

    BankCopy left (internals (monoProcessor).voicesL()), right (internals (monoProcessor).voicesR());
    // Silent input, so the only channel holds nothing but the banks' mix.
    juce::AudioBuffer<float> buffer (1, kBlock);
    buffer.clear();
    monoProcessor.processBlock (buffer, midi);
    const auto l = left.mono (kBlock), r = right.mono (kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        const auto k = static_cast<size_t> (i);
        ASSERT_NEAR (buffer.getSample (0, i), 0.6f * l[k] + 0.4f * r[k], 1e-6f);
    }
}

TEST_F (AudioPathTest, WorkerThatStoppedNeverStallsTheAudioThread)
{
    set ("spread", 100);
    settle();
    // stopThread waits up to 1000 ms for the worker to end; channel 1 must still carry the right
    // bank's exact output afterwards.
    internals (processor).worker()->stopThread (1000);
    BankCopy right (internals (processor).voicesR());
    auto buffer = block (2, kBlock);
    process (buffer);
    const auto expected = right.mono (kBlock);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR (buffer.getSample (1, i), expected[static_cast<size_t> (i)], 1e-6f);
}
