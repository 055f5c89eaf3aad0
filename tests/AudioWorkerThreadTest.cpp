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
    worker.startThread();
    worker.post (&bank, fromWorker.data(), 256);
    // Either the worker took it (and sync waits for it) or it had not started and comes back here.
    if (worker.takeBackIfNotStarted())
        bank.processBlock (fromWorker.data(), 256);
    else
        ASSERT_TRUE (worker.sync());
    EXPECT_EQ (fromWorker, expected);

    // A stopped worker never takes a job: it always comes back.
    worker.stopThread (1000);
    worker.post (&bank, fromWorker.data(), 256);
    EXPECT_TRUE (worker.takeBackIfNotStarted());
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
