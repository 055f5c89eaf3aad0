#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class GranulatorVoices;

// Renders one voice bank in parallel with the audio thread. Per block the audio thread posts the job,
// renders its own bank, takes the job back if the worker has not started it, and otherwise waits for it
// in sync() until a deadline. The worker renders into a buffer of its own; a job that misses the deadline
// is abandoned: the worker finishes it (the bank's streams stay consistent) but its result is dropped,
// never mixed into a later block, and until the worker lets go of the bank the audio thread leaves it alone.
//
// Threads: post, takeBackIfNotStarted, sync, isHoldingBank, worthPosting and noteBlock on the audio thread;
// run on the worker; waitUntilReleased on a thread that rebuilds the banks, or on the audio thread only
// while the host processes offline (then nothing is live and the block may wait).
// The job fields are written by the audio thread before the job's state is published and read by the
// worker after it has claimed the job, so the state's release/acquire orders them. doneMutex with its
// condition variables is the only lock the plug-in takes; the audio thread waits on it only until the
// block's deadline.
class AudioWorkerThread : public juce::Thread
{
public:
    AudioWorkerThread();
    ~AudioWorkerThread() override;

    // Starts the thread with real-time scheduling where the system grants it, else with high priority.
    void start();

    enum class Scheduling
    {
        notStarted,
        realtime, // SCHED_RR or SCHED_FIFO
        normal
    };
    // What the running worker was given. Any thread.
    Scheduling getScheduling() const noexcept { return scheduling.load(); }

    void run() override;

    // Grows the worker's own output so that blocks up to this length need no allocation. Only while no
    // job is out (prepareToPlay, or the audio thread before posting).
    void reserve (int numSamples);

    // Hands a job over and wakes the worker. Audio thread, only when isHoldingBank() is false.
    void post (GranulatorVoices* voices, int32_t numSamples);

    // Takes the job back if the worker has not started it yet (it may not have been given a core), so a
    // late worker never costs more than rendering both banks on the audio thread. Returns true when the
    // caller must render it itself.
    bool takeBackIfNotStarted();

    enum class Result
    {
        rendered, // the bank's block is in `output`
        late,     // the deadline passed: the job is abandoned and nothing was written
        stopped   // the worker is gone and never took the job: the caller renders it
    };

    // Waits for the job until `deadline` (a time of juce::Time::getMillisecondCounterHiRes; infinity when
    // the host processes offline) and copies the worker's block into `output` when it is done in time.
    Result sync (float* output, double deadlineMs);

    // True while the worker still renders a job (an abandoned one included): the bank is the worker's.
    bool isHoldingBank() const noexcept;

    // Blocks the calling thread (sleeping, not spinning) until the worker has let go of the bank. For
    // rebuilds, after the audio thread has left the engine, and for offline blocks.
    void waitUntilReleased();

    // Audio thread: whether this block's job is worth handing over. Handing over costs a wake-up per
    // block, and on a machine without a free core (or with two hyper-threads of one core, or with many
    // instances each handing over in turn) it saves nothing. So the audio thread renders both banks
    // itself while the right-hand bank's block is cheap (under kMinHandOverNs: a wake-up costs about as
    // much), and only once it costs more measures both ways in turn, a few blocks each, keeping the
    // cheaper one for a while before looking again.
    bool worthPosting() noexcept;
    // Audio thread, after every block of the parallel mode: how it was rendered and what it cost.
    void noteBlock (bool handedOver, double nanosecondsPerSample, int numSamples) noexcept;

    // Test hook: every job sleeps this long before rendering, as a worker descheduled by a busy machine.
    std::atomic<int> stallMsForTesting{ 0 };
    // Test hook: every block of the parallel mode is handed over and the worker always takes it (the audio
    // thread gives it up to a second to start instead of taking the job back), so a test sees the hand-over
    // every time instead of when the scheduler happens to allow it.
    std::atomic<bool> forceHandOverForTesting{ false };

private:
    enum JobState
    {
        idle,
        posted,
        running,
        done,
        abandoned
    };
    std::atomic<int> jobState{ idle };

    GranulatorVoices* jobVoices = nullptr;
    int32_t jobNumSamples = 0;
    std::vector<float> workerOutput;

    juce::WaitableEvent startEvent{ false };
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    std::atomic<Scheduling> scheduling{ Scheduling::notStarted };

    enum Phase
    {
        measuringWorker,
        measuringAlone,
        usingWorker,
        renderingAlone
    };
    static constexpr int kMeasureBlocks = 8;
    static constexpr int kKeepBlocks = 256;
    // The right-hand bank's block must cost at least this (nanoseconds, rendered on the audio thread)
    // before handing it over is tried at all.
    static constexpr double kMinHandOverNs = 40000.0;

    // Audio thread only. It starts rendering alone, which measures the cost of the blocks as it goes.
    Phase phase = renderingAlone;
    int blocksLeft = kMeasureBlocks;
    double workerCost = 0.0;
    double aloneCost = 0.0;

    // Spinning briefly on the job's state before sleeping on the condition saves a wake-up per block
    // when the two banks take about as long as each other.
    static constexpr int kSpinIterations = 4000;
};
