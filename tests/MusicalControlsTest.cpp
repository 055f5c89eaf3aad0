// The musical controls through the whole processor: block-size independence under tempo sync, feedback
// into the live capture, and stored data made before the controls existed.
#include "support/FixedPlayHead.h"
#include "support/ProcessorFixture.h"

#include <cmath>

using testsupport::FixedPlayHead;
using testsupport::ProcessorFixture;

namespace
{
    class MusicalControlsTest : public ProcessorFixture
    {
    protected:
        // A seeded render of `seconds` of a rising sweep at the given block size, left channel.
        std::vector<float> renderSweep (int n, double seconds, bool bpmSync)
        {
            processor.setNonRealtime (true);
            prepare (2, kRate, n);
            loadSource (96000, [] (int i) {
                const float t = static_cast<float> (i) / 48000.0f;
                return 0.5f * std::sin (2.0f * 3.14159265f * (100.0f + 400.0f * t) * t);
            });
            set ("voices", 4);
            set ("reverseChance", 100);
            set ("deltaPitch", 100);
            set ("bpmSync", bpmSync ? 1.0f : 0.0f);
            set ("bpmDiv", 1);
            set ("dryWet", 100);
            auto settle = block (2, n);
            process (settle);
            processor.reseed (21);
            FixedPlayHead head (120.0);
            processor.setPlayHead (&head);
            std::vector<float> out;
            const int blocks = static_cast<int> (seconds * kRate) / n;
            for (int b = 0; b < blocks; ++b)
            {
                auto buffer = block (2, n);
                process (buffer);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            }
            processor.setPlayHead (nullptr);
            return out;
        }

        static double rms (const std::vector<float>& x)
        {
            double sum = 0.0;
            for (const float v : x)
                sum += static_cast<double> (v) * v;
            return std::sqrt (sum / static_cast<double> (std::max<size_t> (1, x.size())));
        }

        juce::AudioBuffer<float> noise (int n, float level, juce::Random& random)
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
            return buffer;
        }
    };
} // namespace

// Tempo sync refreshes every running grain each block; a refresh keeps each grain's own deviation and
// direction and draws nothing, so the output no longer depends on the host's block size, and it keeps the
// level it has without tempo sync.
TEST_F (MusicalControlsTest, TempoSyncDoesNotDependOnTheBlockSize)
{
    const auto at512 = renderSweep (512, 2.0, true);
    for (const int block : { 64, 2048 })
    {
        const auto other = renderSweep (block, 2.0, true);
        const size_t n = std::min (other.size(), at512.size());
        EXPECT_TRUE (std::equal (other.begin(), other.begin() + static_cast<std::ptrdiff_t> (n), at512.begin()))
            << "block " << block;
    }
    const double synced = rms (at512);
    const double free = rms (renderSweep (512, 2.0, false));
    EXPECT_GT (synced, 0.01);
    EXPECT_LT (std::abs (20.0 * std::log10 (synced / free)), 1.0) << "synced " << synced << ", free " << free;
}

// Feedback at 100 % with loud noise for a minute stays finite and under full scale; at 90 % the texture
// dies away once the input stops.
TEST_F (MusicalControlsTest, FeedbackStaysBoundedAndDiesAway)
{
    processor.setNonRealtime (true);
    prepare (2, kRate, 512);
    set ("voices", 10);
    set ("grainLen", 200);
    set ("deltaPos", 50);
    set ("dryWet", 100);
    set ("outputGain", 200);
    processor.switchLiveInputOn();
    juce::Random random (5);

    set ("feedback", 100);
    float peak = 0.0f;
    for (int b = 0; b < 60 * 48000 / 512; ++b)
    {
        auto buffer = noise (512, 2.0f, random);
        process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float x = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x));
                peak = std::max (peak, std::abs (x));
            }
    }
    EXPECT_LE (peak, 1.0f);
    const auto& ring = internals (processor).sourceBuffer();
    EXPECT_LT (ring.getMagnitude (0, 0, ring.getNumSamples()), 1.0f) << "the ring stays under full scale";

    set ("feedback", 90);
    auto level = [&] (int blocks) {
        float loudest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            auto buffer = block (2, 512);
            process (buffer);
            loudest = std::max (loudest, buffer.getMagnitude (0, 512));
        }
        return loudest;
    };
    const float early = level (200); // the first 2 s of silence
    level (30 * 48000 / 512);        // 30 s on
    const float late = level (200);
    EXPECT_GT (early, 0.01f);
    EXPECT_LT (late, 0.05f * early) << "early " << early << ", late " << late;
}

// Feedback never writes into a user's file nor into a frozen capture.
TEST_F (MusicalControlsTest, FeedbackLeavesAFileAndAFrozenRingAlone)
{
    prepare();
    loadSource (48000, [] (int i) { return 0.3f * std::sin (0.02f * static_cast<float> (i)); });
    set ("feedback", 100);
    set ("voices", 6);
    const juce::AudioBuffer<float> file (internals (processor).sourceBuffer());
    juce::Random random (6);
    for (int b = 0; b < 200; ++b)
    {
        auto buffer = noise (kBlock, 0.8f, random);
        process (buffer);
    }
    auto& source = internals (processor).sourceBuffer();
    ASSERT_EQ (source.getNumSamples(), file.getNumSamples());
    for (int i = 0; i < file.getNumSamples(); ++i)
        ASSERT_EQ (source.getSample (0, i), file.getSample (0, i)) << i;

    processor.switchLiveInputOn();
    for (int b = 0; b < 50; ++b)
    {
        auto buffer = noise (kBlock, 0.5f, random);
        process (buffer);
    }
    processor.setFrozen (true);
    const juce::AudioBuffer<float> frozen (internals (processor).sourceBuffer());
    for (int b = 0; b < 200; ++b)
    {
        auto buffer = noise (kBlock, 0.8f, random);
        process (buffer);
    }
    for (int i = 0; i < frozen.getNumSamples(); ++i)
        ASSERT_EQ (internals (processor).sourceBuffer().getSample (0, i), frozen.getSample (0, i)) << i;
}

// A preset or state stored before the three controls existed restores them to their defaults, whatever
// they were set to, so that it sounds as it did.
TEST_F (MusicalControlsTest, OldStoredDataRestoresTheNewControlsToTheirDefaults)
{
    prepare();
    set ("pitchQuantize", 3);
    set ("density", 20);
    set ("feedback", 60);
    set ("grainLen", 300);

    juce::ValueTree params ("GranulatorParameters");
    params.appendChild ({ "PARAM", { { "id", "grainLen" }, { "value", 150.0 } } }, nullptr);
    juce::ValueTree tree ("File");
    tree.appendChild (params, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    processor.setStateInformation (out.getData(), static_cast<int> (out.getDataSize()));

    EXPECT_FLOAT_EQ (processor.rawValue ("grainLen"), 150.0f);
    EXPECT_FLOAT_EQ (processor.rawValue ("pitchQuantize"), 0.0f);
    EXPECT_FLOAT_EQ (processor.rawValue ("density"), 100.0f);
    EXPECT_FLOAT_EQ (processor.rawValue ("feedback"), 0.0f);
}
