#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

class GranulatorVoices;

// Renders one voice bank in parallel with the audio thread. Per block the audio thread fills in the
// job, signals startEvent, renders its own bank and waits in sync().
//
// Threads: the job fields are written by the audio thread before signal() and read by the worker after
// the event wakes it; the event orders them. doneMutex/doneCondition are the only lock the plug-in
// itself takes, and only the audio thread and the worker take it.
class AudioWorkerThread : public juce::Thread
{
public:
    AudioWorkerThread();
    ~AudioWorkerThread() override;

    void run() override;

    // Hands a job over and wakes the worker. Audio thread.
    void post (GranulatorVoices* voices, float* output, int32_t numSamples);

    // Called by the audio thread once its own bank is rendered: takes the job back if the worker has
    // not started it yet (it may not have been given a core), so a late worker never costs more than
    // rendering both banks on the audio thread. Returns true when the caller must render it itself.
    bool takeBackIfNotStarted();

    // Audio thread: whether this block's job is worth handing over. Handing over costs a wake-up per
    // block, and on a machine without a free core (or with two hyper-threads of one core) it saves
    // nothing, so the audio thread measures both ways in turn, a few blocks each, and then keeps the
    // cheaper one for a while before measuring again.
    bool worthPosting() noexcept;
    // Audio thread, after every block of the parallel mode: how it was rendered and what it cost.
    void noteBlock (bool handedOver, double nanosecondsPerSample) noexcept;

    // Returns true once the job is rendered. Returns false, without waiting for ever, if the worker
    // stopped before it took the job; the caller then renders the bank itself.
    bool sync();

    GranulatorVoices* jobVoices = nullptr;
    float* jobOutput = nullptr;
    int32_t jobNumSamples = 0;
    juce::WaitableEvent startEvent{ false };
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    std::atomic<bool> isDone{ false };

private:
    enum JobState
    {
        idle,
        posted,
        takenByWorker,
        takenBack
    };
    std::atomic<int> jobState{ idle };

    enum Phase
    {
        measuringWorker,
        measuringAlone,
        usingWorker,
        renderingAlone
    };
    static constexpr int kMeasureBlocks = 8;
    static constexpr int kKeepBlocks = 256;

    // Audio thread only.
    Phase phase = measuringWorker;
    int blocksLeft = kMeasureBlocks;
    double workerCost = 0.0;
    double aloneCost = 0.0;

    // Spinning briefly on isDone before sleeping on the condition saves a wake-up per block when the
    // two banks take about as long as each other.
    static constexpr int kSpinIterations = 4000;
};
