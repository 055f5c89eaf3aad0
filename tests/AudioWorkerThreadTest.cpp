#include "engine/GranulatorVoices.h"
#include "processor/AudioWorkerThread.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    juce::AudioBuffer<float> sineSource()
    {
        juce::AudioBuffer<float> source (1, 4800);
        for (int i = 0; i < 4800; ++i)
            source.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
        return source;
    }
} // namespace

// Every job is handed over and taken by the worker (the test hook keeps the audio thread from taking it
// back): what the worker delivers is, bit for bit, what the bank renders on the calling thread, block after
// block and whatever the block's length.
TEST (AudioWorkerThreadTest, TheWorkersBlockIsTheBanksOwn)
{
    auto source = sineSource();
    size_t voices = 4;
    GranulatorVoices bank (source, voices), copy (source, voices);
    bank.setParameters (48000.0, 20.0f, 0.3f, 1.0f, true, true, 0.5f, 0.5f, 0.5f);
    copy.granulators = bank.granulators;

    AudioWorkerThread worker;
    worker.reserve (512);
    worker.start();
    worker.forceHandOverForTesting = true;
    int handedOver = 0;
    for (const int n : { 256, 1, 7, 512, 64, 333, 256, 2 })
    {
        std::vector<float> fromWorker (static_cast<size_t> (n), 9.0f), expected (static_cast<size_t> (n));
        copy.processBlock (expected.data(), n);
        worker.post (&bank, n);
        ASSERT_FALSE (worker.takeBackIfNotStarted()) << "the worker takes every job";
        ASSERT_EQ (worker.sync (fromWorker.data(), std::numeric_limits<double>::infinity()),
                   AudioWorkerThread::Result::rendered);
        EXPECT_EQ (fromWorker, expected) << "block of " << n;
        ++handedOver;
    }
    EXPECT_EQ (handedOver, 8);
    EXPECT_NE (worker.getScheduling(), AudioWorkerThread::Scheduling::notStarted);

    // A stopped worker never takes a job: it always comes back.
    worker.forceHandOverForTesting = false;
    worker.stopThread (1000);
    worker.post (&bank, 256);
    EXPECT_TRUE (worker.takeBackIfNotStarted());
}

// A worker descheduled in the middle of a job must not hold the audio thread past its deadline: the wait
// ends while the worker still holds the bank, nothing is written, the worker finishes the abandoned job
// without delivering it, and the next job works again.
TEST (AudioWorkerThreadTest, AStalledJobIsAbandonedAtTheDeadline)
{
    auto source = sineSource();
    size_t voices = 2;
    GranulatorVoices bank (source, voices), copy (source, voices);
    bank.setParameters (48000.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    copy.granulators = bank.granulators;

    AudioWorkerThread worker;
    worker.reserve (256);
    worker.start();
    worker.forceHandOverForTesting = true;
    worker.stallMsForTesting = 200;

    std::vector<float> out (256, 7.0f);
    worker.post (&bank, 256);
    ASSERT_FALSE (worker.takeBackIfNotStarted());
    ASSERT_EQ (worker.sync (out.data(), juce::Time::getMillisecondCounterHiRes() + 2.0),
               AudioWorkerThread::Result::late);
    EXPECT_TRUE (worker.isHoldingBank()) << "the wait ended before the worker did";
    EXPECT_EQ (out, std::vector<float> (256, 7.0f)) << "a late block is never written";

    worker.waitUntilReleased();
    EXPECT_FALSE (worker.isHoldingBank());

    // The abandoned job was rendered all the same: the bank went on as the copy does.
    std::vector<float> skipped (256), expected (256);
    copy.processBlock (skipped.data(), 256);
    copy.processBlock (expected.data(), 256);
    worker.stallMsForTesting = 0;
    worker.post (&bank, 256);
    ASSERT_FALSE (worker.takeBackIfNotStarted());
    ASSERT_EQ (worker.sync (out.data(), std::numeric_limits<double>::infinity()), AudioWorkerThread::Result::rendered);
    EXPECT_EQ (out, expected);
}

// Handing a cheap block over costs a wake-up and saves nothing (many instances in one host each have
// cheap blocks): those are never handed over. A block whose right-hand bank costs more than a wake-up is
// measured both ways in turn, eight blocks each, and the cheaper way kept for 256 blocks.
TEST (AudioWorkerThreadTest, HandsOverOnlyWhenItPays)
{
    auto run = [] (AudioWorkerThread& worker, int blocks, double workerCost, double aloneCost, int n) {
        juce::String pattern;
        for (int b = 0; b < blocks; ++b)
        {
            const bool handOver = worker.worthPosting();
            pattern << (handOver ? "w" : "a");
            worker.noteBlock (handOver, handOver ? workerCost : aloneCost, n);
        }
        return pattern;
    };
    auto repeated = [] (const char* s, int n) { return juce::String::repeatedString (s, n); };

    {
        AudioWorkerThread cheap; // 10 ns per sample at 64 samples: 320 ns for the right-hand bank
        EXPECT_EQ (run (cheap, 1000, 2.0, 10.0, 64), repeated ("a", 1000));
    }
    {
        AudioWorkerThread paying; // 100 ns per sample at 1024 samples: 51 us for the right-hand bank
        EXPECT_EQ (run (paying, 24, 60.0, 100.0, 1024), repeated ("a", 8) + repeated ("w", 8) + repeated ("a", 8));
        EXPECT_EQ (run (paying, 256, 60.0, 100.0, 1024), repeated ("w", 256));
        EXPECT_EQ (run (paying, 16, 60.0, 100.0, 1024), repeated ("w", 8) + repeated ("a", 8));
    }
    {
        AudioWorkerThread notPaying; // expensive, but the hand-over costs more than it saves
        EXPECT_EQ (run (notPaying, 24, 130.0, 100.0, 1024), repeated ("a", 8) + repeated ("w", 8) + repeated ("a", 8));
        EXPECT_EQ (run (notPaying, 256, 130.0, 100.0, 1024), repeated ("a", 256));
        EXPECT_EQ (run (notPaying, 1, 130.0, 100.0, 1024), "w");
    }
}
