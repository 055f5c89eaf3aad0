#include "engine/GranulatorVoices.h"
#include "processor/AudioWorkerThread.h"

#include <gtest/gtest.h>

TEST (AudioWorkerThreadTest, RendersAHandedOverJobOrGivesItBack)
{
    juce::AudioBuffer<float> source (1, 4800);
    for (int i = 0; i < 4800; ++i)
        source.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
    size_t voices = 2;
    GranulatorVoices bank (source, voices), copy (source, voices);
    bank.setParameters (48000.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);
    copy.granulators = bank.granulators;

    std::vector<float> fromWorker (256), expected (256);
    copy.processBlock (expected.data(), 256);

    AudioWorkerThread worker;
    worker.start();
    worker.post (&bank, 256);
    // Either the worker took it (and sync waits for it) or it had not started and comes back here.
    if (worker.takeBackIfNotStarted())
        bank.processBlock (fromWorker.data(), 256);
    else
        ASSERT_EQ (worker.sync (fromWorker.data(), juce::Time::getMillisecondCounterHiRes() + 10000.0),
                   AudioWorkerThread::Result::rendered);
    EXPECT_EQ (fromWorker, expected);
    EXPECT_NE (worker.getScheduling(), AudioWorkerThread::Scheduling::notStarted);

    // A stopped worker never takes a job: it always comes back.
    worker.stopThread (1000);
    worker.post (&bank, 256);
    EXPECT_TRUE (worker.takeBackIfNotStarted());
}

// A worker descheduled in the middle of a job must not hold the audio thread past its deadline; the job
// is abandoned, finished by the worker without being delivered, and the next job works again.
TEST (AudioWorkerThreadTest, AStalledJobIsAbandonedAtTheDeadline)
{
    juce::AudioBuffer<float> source (1, 4800);
    source.clear();
    size_t voices = 2;
    GranulatorVoices bank (source, voices);
    bank.setParameters (48000.0, 20.0f, 0.3f, 1.0f, false, true, 0.0f, 0.0f, 0.0f);

    AudioWorkerThread worker;
    worker.reserve (256);
    worker.start();
    worker.stallMsForTesting = 60;

    std::vector<float> out (256, 7.0f);
    AudioWorkerThread::Result result = AudioWorkerThread::Result::stopped;
    double waited = 0.0;
    for (int attempt = 0; attempt < 50 && result != AudioWorkerThread::Result::late; ++attempt)
    {
        worker.post (&bank, 256);
        juce::Thread::sleep (2); // give the worker the time to take the job
        if (worker.takeBackIfNotStarted())
            continue;
        const double start = juce::Time::getMillisecondCounterHiRes();
        result = worker.sync (out.data(), start + 5.0);
        waited = juce::Time::getMillisecondCounterHiRes() - start;
    }
    ASSERT_EQ (result, AudioWorkerThread::Result::late);
    EXPECT_LT (waited, 30.0) << "the wait ends at the deadline, not when the worker does";
    EXPECT_TRUE (worker.isHoldingBank());
    EXPECT_EQ (out, std::vector<float> (256, 7.0f)) << "a late block is never written";

    worker.waitUntilReleased();
    EXPECT_FALSE (worker.isHoldingBank());

    worker.stallMsForTesting = 0;
    worker.post (&bank, 256);
    if (! worker.takeBackIfNotStarted())
    {
        EXPECT_EQ (worker.sync (out.data(), juce::Time::getMillisecondCounterHiRes() + 10000.0),
                   AudioWorkerThread::Result::rendered);
    }
}

TEST (AudioWorkerThreadTest, KeepsWhicheverWayMeasuredCheaper)
{
    AudioWorkerThread worker;
    auto run = [&worker] (int blocks, double workerCost, double aloneCost) {
        juce::String pattern;
        for (int b = 0; b < blocks; ++b)
        {
            const bool handOver = worker.worthPosting();
            pattern << (handOver ? "w" : "a");
            worker.noteBlock (handOver, handOver ? workerCost : aloneCost);
        }
        return pattern;
    };

    // Eight blocks each way, then the cheaper way for 256 blocks, then measuring again.
    EXPECT_EQ (run (16, 5.0, 8.0), "wwwwwwwwaaaaaaaa");
    EXPECT_EQ (run (256, 5.0, 8.0), juce::String::repeatedString ("w", 256));
    EXPECT_EQ (run (16, 9.0, 4.0), "wwwwwwwwaaaaaaaa");
    EXPECT_EQ (run (256, 9.0, 4.0), juce::String::repeatedString ("a", 256));
    EXPECT_EQ (run (1, 9.0, 4.0), "w");
}
