// What hosts and busy machines do to the audio thread: a stalled worker, denormal and non-finite
// samples, odd tempos, rebuilds, large blocks and voice changes in the middle of playing grains.
#include "presets/PresetActions.h"
#include "support/FixedPlayHead.h"
#include "support/ProcessorFixture.h"

#include <cfloat>
#include <future>
#include <limits>
#include <thread>

using testsupport::ProcessorFixture;

namespace
{
    class RealTimeSafetyTest : public ProcessorFixture
    {
    protected:
        void SetUp() override { prepare(); }

        void loadSine (int frames = 48000, float level = 0.5f)
        {
            loadSource (frames, [level] (int i) { return level * std::sin (0.05f * static_cast<float> (i)); });
        }

        // The largest step between neighbouring samples of channel ch over `blocks` blocks of n samples.
        float largestJump (int blocks, int n, int ch)
        {
            float previous = 0.0f, jump = 0.0f;
            bool first = true;
            for (int b = 0; b < blocks; ++b)
            {
                auto buffer = block (2, n);
                process (buffer);
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! first)
                        jump = std::max (jump, std::abs (x - previous));
                    previous = x;
                    first = false;
                }
            }
            return jump;
        }

        static bool allFinite (const juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        return false;
            return true;
        }
    };
} // namespace

// A worker descheduled in the middle of its job must not hold the host's audio thread: blocks return while
// the stalled worker still holds the bank (the block went on without it), the output stays finite, and the
// bank comes back once the worker runs again.
TEST_F (RealTimeSafetyTest, AStalledWorkerNeverHoldsTheBlock)
{
    loadSine();
    set ("voices", 10);
    set ("spread", 100); // the right output is the right-hand bank alone
    auto& worker = internals (processor).worker();
    ASSERT_NE (worker, nullptr);
    worker->forceHandOverForTesting = true;
    worker->stallMsForTesting = 200;

    int returnedWhileHeld = 0;
    int blocksWithoutTheBank = 0;
    for (int b = 0; b < 6; ++b)
    {
        auto buffer = block (2, kBlock);
        process (buffer);
        returnedWhileHeld += worker->isHoldingBank() ? 1 : 0;
        ASSERT_TRUE (allFinite (buffer)) << "block " << b;
        blocksWithoutTheBank += buffer.getMagnitude (1, kBlock / 2, kBlock / 2) == 0.0f ? 1 : 0;
    }
    EXPECT_EQ (returnedWhileHeld, 6) << "every block returned before the stalled worker finished";
    EXPECT_EQ (blocksWithoutTheBank, 6);

    worker->stallMsForTesting = 0;
    worker->waitUntilReleased();
    float rightPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        auto buffer = block (2, kBlock);
        process (buffer);
        rightPeak = std::max (rightPeak, buffer.getMagnitude (1, 0, kBlock));
    }
    worker->forceHandOverForTesting = false;
    EXPECT_GT (rightPeak, 0.05f) << "the right-hand bank plays again";
}

// Denormal samples cost many times a normal one unless flushed; the worker flushes them as the audio
// thread does, so a bank over a near-silent source renders exact zeros on either thread.
TEST_F (RealTimeSafetyTest, TheWorkerFlushesDenormals)
{
    juce::AudioBuffer<float> source (1, 4800);
    for (int i = 0; i < 4800; ++i)
        source.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f);
    size_t voices = 4;
    GranulatorVoices bank (source, voices);
    bank.setParameters (48000.0, 20.0f, 0.3f, 1.0f, false, true, 0.5f, 0.5f, 0.5f);

    AudioWorkerThread worker;
    worker.reserve (512);
    worker.start();
    worker.forceHandOverForTesting = true;
    for (int b = 0; b < 50; ++b)
    {
        std::vector<float> out (512, 1.0f);
        worker.post (&bank, 512);
        ASSERT_FALSE (worker.takeBackIfNotStarted());
        ASSERT_EQ (worker.sync (out.data(), std::numeric_limits<double>::infinity()),
                   AudioWorkerThread::Result::rendered);
        for (const auto x : out)
            ASSERT_TRUE (x == 0.0f || std::abs (x) >= FLT_MIN) << "denormal " << x << " in block " << b;
    }
}

// Non-finite values from the source, the input or the host's tempo never reach the output, and the
// engine carries on by itself.
TEST_F (RealTimeSafetyTest, OnlyFiniteSamplesLeave)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // A loaded file with NaN and infinite samples.
    loadSource (48000, [nan, inf] (int i) {
        return i % 1000 == 0 ? nan : i % 1000 == 500 ? inf : 0.5f * std::sin (0.05f * static_cast<float> (i));
    });
    set ("voices", 4);
    float peak = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        auto buffer = block (2, kBlock);
        process (buffer);
        ASSERT_TRUE (allFinite (buffer)) << "file source, block " << b;
        peak = std::max (peak, buffer.getMagnitude (0, kBlock));
    }
    EXPECT_GT (peak, 0.05f) << "the grains still play";

    // Input with NaN and infinity: through the granular path, captured live, and passed through.
    for (const char* path : { "granular", "live", "bypassed" })
    {
        SCOPED_TRACE (path);
        if (std::string (path) == "live")
            processor.switchLiveInputOn();
        set ("onOff", std::string (path) == "bypassed" ? 0.0f : 1.0f);
        set ("dryWet", 50);
        set ("envFollow", 1);
        set ("envTarget", 1);
        for (int b = 0; b < 40; ++b)
        {
            auto buffer = block (2, kBlock, 0.1f);
            buffer.setSample (0, 3, nan);
            buffer.setSample (1, 7, inf);
            buffer.setSample (0, 100, -inf);
            process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << "block " << b;
        }
        EXPECT_TRUE (std::isfinite (internals (processor).envelopeLevel()));
    }
    processor.switchLiveInputOff();

    // A tempo that is not a finite positive number leaves the grain length as it is.
    set ("onOff", 1);
    set ("bpmSync", 1);
    set ("grainLen", 80);
    testsupport::FixedPlayHead head (120.0);
    processor.setPlayHead (&head);
    auto buffer = block (2, kBlock);
    process (buffer);
    const float synced = internals (processor).voicesL().granulators[0].grainLength.load();
    EXPECT_FLOAT_EQ (synced, 500.0f);
    for (const double tempo : { static_cast<double> (nan), 0.0, -120.0, static_cast<double> (inf) })
    {
        head.bpm = tempo;
        for (int b = 0; b < 4; ++b)
        {
            buffer = block (2, kBlock);
            process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << tempo;
        }
        EXPECT_FLOAT_EQ (internals (processor).voicesL().granulators[0].grainLength.load(), synced) << tempo;
    }
    processor.setPlayHead (nullptr);
}

// Every rebuild maps positions into the region the parameters hold, so grains (and the waveform's
// markers) sit where the parameters say: region 40-90 % and position 20 % is sample 0.5 * length.
TEST_F (RealTimeSafetyTest, RebuildsMapPositionsIntoTheCurrentRegion)
{
    loadSine();
    set ("regionStart", 40);
    set ("regionEnd", 90);
    set ("positionL", 20);
    set ("positionR", 20);
    auto buffer = block (2, kBlock);
    process (buffer);

    const auto expected = static_cast<int32_t> (48000.0f * (0.4f + 0.5f * 0.2f));
    auto positions = [this] {
        std::vector<int32_t> result;
        for (auto* bank : { &internals (processor).voicesL(), &internals (processor).voicesR() })
            for (auto& g : bank->granulators)
                result.push_back (g.position.load());
        return result;
    };

    const auto file = processor.getStateTree()["path"].toString();
    const struct
    {
        const char* what;
        std::function<void()> rebuild;
    } rebuilds[] = {
        { "file load", [&] { processor.loadAudioFile (file); } },
        { "more voices", [&] { set ("voices", 5); } },
        { "prepareToPlay", [&] { processor.prepareToPlay (kRate, kBlock); } },
        { "preset",
          [&] {
              ASSERT_TRUE (savePresetAs (processor.getPresetManager(), file, "Region"));
              processor.getPresetManager().loadPresetByIndex (processor.getPresetManager().currentIndex);
              processor.loadAudioFile (file);
          } },
    };
    for (const auto& r : rebuilds)
    {
        r.rebuild();
        for (const auto p : positions())
            EXPECT_EQ (p, expected) << r.what;
    }
}

// In scattered mode each grain's pan starts with the grain, so the largest step between samples does
// not grow with the block size.
TEST_F (RealTimeSafetyTest, ScatteredPanHasNoStepsWhateverTheBlockSize)
{
    loadSource (96000, [] (int i) {
        return 0.5f * std::sin (2.0f * 3.14159265f * 220.0f * static_cast<float> (i) / 48000.0f);
    });
    set ("grainLen", 200);
    set ("windowType", 1);
    set ("panScatter", 100);
    set ("spread", 100);

    float jumps[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        const int n = k == 0 ? 512 : 4096;
        prepare (2, kRate, n);
        processor.loadAudioFile (processor.getStateTree()["path"].toString());
        processor.reseed (11);
        jumps[k] = largestJump (96000 / n + 1, n, 0);
    }
    EXPECT_LT (jumps[1], 0.05f);
    EXPECT_LT (jumps[1], 2.0f * jumps[0] + 0.01f) << "512: " << jumps[0] << ", 4096: " << jumps[1];
}

// Streams that exist before and after a voice change keep playing their grains: no jump in the output.
TEST_F (RealTimeSafetyTest, VoiceChangesKeepTheSurvivorsPlaying)
{
    loadSource (96000, [] (int i) {
        return 0.5f * std::sin (2.0f * 3.14159265f * 220.0f * static_cast<float> (i) / 48000.0f);
    });
    set ("grainLen", 200);
    set ("windowType", 1);
    set ("voices", 3);
    processor.reseed (5);
    const float natural = largestJump (40, kBlock, 0);

    // One block, the change, then the next: the step across the change is like any other.
    auto before = block (2, kBlock);
    process (before);
    const auto& survivor = internals (processor).voicesL().granulators[1];
    const auto startBefore = survivor.grainStart;
    set ("voices", 6);
    EXPECT_EQ (internals (processor).voicesL().granulators[1].grainStart, startBefore);
    auto after = block (2, kBlock);
    process (after);
    const float step = std::abs (after.getSample (0, 0) - before.getSample (0, kBlock - 1));
    EXPECT_LT (step, 2.0f * natural + 0.01f) << "natural " << natural;

    set ("voices", 2);
    EXPECT_EQ (internals (processor).voicesL().granulators.size(), 2u);
}

// Streams that a lower voice count removes fade out over the next block instead of stopping mid-grain:
// the steps across the change, and within the block after it, stay like the natural ones.
TEST_F (RealTimeSafetyTest, LoweringVoicesFadesTheLeavingStreams)
{
    loadSource (96000, [] (int i) {
        return 0.5f * std::sin (2.0f * 3.14159265f * 220.0f * static_cast<float> (i) / 48000.0f);
    });
    set ("grainLen", 60);
    set ("windowType", 1);
    for (const float target : { 2.0f, 1.0f })
    {
        set ("voices", 10);
        processor.reseed (7);
        const float natural = largestJump (40, kBlock, 0);

        auto before = block (2, kBlock);
        process (before);
        set ("voices", target);
        auto after = block (2, kBlock);
        process (after);

        float step = std::abs (after.getSample (0, 0) - before.getSample (0, kBlock - 1));
        for (int i = 1; i < kBlock; ++i)
            step = std::max (step, std::abs (after.getSample (0, i) - after.getSample (0, i - 1)));
        EXPECT_LT (step, 2.0f * natural) << "10 -> " << target << ", natural " << natural;
        EXPECT_EQ (internals (processor).voicesL().granulators.size(), static_cast<size_t> (target));
        EXPECT_TRUE (internals (processor).voicesL().leaving.empty()) << "the leaving streams are dropped";
    }
}

// Offline (the host's export, the renderer) every block waits for the worker: a worker stalled on every
// job changes nothing in the output, whatever the block size.
TEST_F (RealTimeSafetyTest, OfflineOutputDoesNotDependOnTheWorker)
{
    loadSource (96000, [] (int i) { return 0.5f * std::sin (0.05f * static_cast<float> (i)); });
    set ("voices", 10);
    set ("deltaPitch", 100);
    set ("deltaPos", 60);
    set ("panScatter", 0);
    auto& worker = internals (processor).worker();
    ASSERT_NE (worker, nullptr);
    auto settle = block (2, kBlock);
    process (settle); // the parameter changes above reach the engine here, before any render

    auto renderOffline = [&] (int stallMs, int n) {
        processor.setNonRealtime (true);
        prepare (2, kRate, n);
        processor.loadAudioFile (processor.getStateTree()["path"].toString());
        processor.reseed (3);
        worker->stallMsForTesting = stallMs;
        worker->forceHandOverForTesting = true;
        std::vector<float> out;
        for (int b = 0; b < 2400 / n; ++b)
        {
            auto buffer = block (2, n, 0.1f);
            process (buffer);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        }
        worker->stallMsForTesting = 0;
        worker->forceHandOverForTesting = false;
        return out;
    };
    for (const int n : { 7, 64, 512 })
    {
        const auto steady = renderOffline (0, n);
        EXPECT_EQ (renderOffline (5, n), steady) << "block " << n;
    }
}

// A host that switches to offline while a late worker still holds the right-hand bank: the first offline
// block waits for it and carries both banks.
TEST_F (RealTimeSafetyTest, SwitchingToOfflineWaitsForALateWorker)
{
    loadSource (48000, [] (int i) { return 0.5f * std::sin (0.05f * static_cast<float> (i)); });
    set ("voices", 10);
    set ("spread", 100); // the right output is the right-hand bank alone
    auto& worker = internals (processor).worker();
    worker->forceHandOverForTesting = true;
    worker->stallMsForTesting = 100;

    // Live, the block goes out without the bank: the worker is late and still holds it.
    auto live = block (2, kBlock);
    process (live);
    ASSERT_TRUE (worker->isHoldingBank());

    worker->stallMsForTesting = 0;
    worker->forceHandOverForTesting = false;
    processor.setNonRealtime (true);
    for (int b = 0; b < 3; ++b)
    {
        auto buffer = block (2, kBlock);
        process (buffer);
        EXPECT_FALSE (worker->isHoldingBank());
        if (b > 0)
            EXPECT_GT (buffer.getMagnitude (1, kBlock / 2, kBlock / 2), 0.0f) << "block " << b;
    }
}

// Every rebuild started while a stalled worker still renders the right-hand bank waits for the worker to
// let go (a rebuild under it would free the streams it renders), leaves both banks whole, and the blocks
// after it carry both banks again.
TEST_F (RealTimeSafetyTest, RebuildsWaitForAStalledWorker)
{
    loadSine();
    set ("voices", 6);
    set ("spread", 100); // the right output is the right-hand bank alone
    const auto file = processor.getStateTree()["path"].toString();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_TRUE (savePresetAs (processor.getPresetManager(), file, "Held"));
    const int presetIndex = processor.getPresetManager().currentIndex;

    const struct
    {
        const char* what;
        std::function<void()> rebuild;
        size_t voices;
    } rebuilds[] = {
        { "file load", [&] { processor.loadAudioFile (file); }, 6 },
        { "voice change", [&] { set ("voices", 3); }, 3 },
        { "preset", [&] { processor.getPresetManager().loadPresetByIndex (presetIndex); }, 6 },
        { "state restore", [&] { processor.setStateInformation (state.getData(), static_cast<int> (state.getSize())); },
          6 },
        { "prepareToPlay", [&] { processor.prepareToPlay (kRate, kBlock); }, 6 },
    };
    auto& worker = internals (processor).worker();
    for (const auto& r : rebuilds)
    {
        worker->forceHandOverForTesting = true;
        worker->stallMsForTesting = 100;
        auto held = block (2, kBlock);
        process (held);
        ASSERT_TRUE (worker->isHoldingBank()) << r.what;

        r.rebuild();
        EXPECT_FALSE (worker->isHoldingBank()) << r.what << ": the rebuild waited for the worker";
        worker->stallMsForTesting = 0;
        EXPECT_EQ (internals (processor).voicesL().granulators.size(), r.voices) << r.what;
        EXPECT_EQ (internals (processor).voicesR().granulators.size(), r.voices) << r.what;

        float rightPeak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            auto buffer = block (2, kBlock);
            process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << r.what;
            rightPeak = std::max (rightPeak, buffer.getMagnitude (1, kBlock / 2, kBlock / 2));
        }
        EXPECT_GT (rightPeak, 0.01f) << r.what << ": the right-hand bank plays after the rebuild";
        worker->forceHandOverForTesting = false;
    }
}

// While the worker holds the right-hand bank, parameter changes wait in the mailbox and reach both banks
// with the next block that has it; the late bank fades out over 64 samples from its last sample and back
// in over 64 samples.
TEST_F (RealTimeSafetyTest, HeldChangesArriveWithTheNextBlockAndTheLateBankFades)
{
    loadSine();
    set ("voices", 4);
    set ("spread", 100);
    auto& worker = internals (processor).worker();
    for (int b = 0; b < 4; ++b)
    {
        auto warm = block (2, kBlock);
        process (warm);
    }

    worker->forceHandOverForTesting = true;
    auto before = block (2, kBlock);
    process (before);
    const float last = before.getSample (1, kBlock - 1);
    ASSERT_NE (last, 0.0f);

    worker->stallMsForTesting = 100;
    auto late = block (2, kBlock);
    process (late);
    ASSERT_TRUE (worker->isHoldingBank());
    // Fade out: from the last delivered sample down to silence over 64 samples, then nothing.
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (late.getSample (1, i), last * (1.0f - static_cast<float> (i + 1) / 64.0f)) << i;
    EXPECT_EQ (late.getMagnitude (1, 64, kBlock - 64), 0.0f);

    set ("grainLen", 333);
    EXPECT_NE (internals (processor).voicesR().granulators[0].grainLength.load(), 333.0f);
    worker->stallMsForTesting = 0;
    worker->waitUntilReleased();

    auto next = block (2, kBlock);
    process (next);
    EXPECT_FLOAT_EQ (internals (processor).voicesL().granulators[0].grainLength.load(), 333.0f);
    EXPECT_FLOAT_EQ (internals (processor).voicesR().granulators[0].grainLength.load(), 333.0f);
    // Fade in: the first 64 samples rise from silence.
    EXPECT_LE (std::abs (next.getSample (1, 0)), 1.0f / 64.0f);
    worker->forceHandOverForTesting = false;
}

// While a rebuild runs (its flag raised) every block passes the input through untouched, and the waveform
// view's look at the engine gives up at once while the rebuild holds its lock instead of waiting for it.
TEST_F (RealTimeSafetyTest, ARunningRebuildPassesBlocksThroughAndTheViewGivesUp)
{
    loadSine();
    set ("dryWet", 100);
    auto input = block (2, kBlock);
    for (int i = 0; i < kBlock; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 0.25f * std::sin (0.1f * static_cast<float> (i + ch)));

    internals (processor).isLoading() = true;
    auto buffer = input;
    process (buffer);
    internals (processor).isLoading() = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << ch << ", " << i;

    auto wet = input;
    process (wet);
    EXPECT_NE (wet.getSample (0, kBlock / 2), input.getSample (0, kBlock / 2)) << "processing again afterwards";

    // Another thread holds the rebuild lock, as a rebuild on the host's state thread would.
    int reads = 0;
    std::promise<void> locked, release;
    std::thread rebuilder ([&] {
        const std::lock_guard<std::mutex> rebuilding (internals (processor).rebuildMutex());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    EXPECT_FALSE (processor.readSourceView ([&reads] (const GrainSource::View&) { ++reads; }));
    release.set_value();
    rebuilder.join();
    EXPECT_EQ (reads, 0);
    EXPECT_TRUE (processor.readSourceView ([&reads] (const GrainSource::View&) { ++reads; }));
    EXPECT_EQ (reads, 1);
}
