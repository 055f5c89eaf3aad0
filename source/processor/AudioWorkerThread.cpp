#include "AudioWorkerThread.h"

#include "engine/GranulatorVoices.h"

#include <chrono>
#include <thread>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <pthread.h>
#include <sched.h>
#endif

namespace
{
    // The priority asked for when the system grants real-time scheduling (0..10, JUCE's scale): above the
    // host's ordinary threads, below its own audio threads.
    constexpr int kRealtimePriority = 6;

    AudioWorkerThread::Scheduling currentThreadScheduling()
    {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        int policy = 0;
        sched_param param{};
        if (pthread_getschedparam (pthread_self(), &policy, &param) == 0 &&
            (policy == SCHED_FIFO || policy == SCHED_RR))
            return AudioWorkerThread::Scheduling::realtime;
#endif
        return AudioWorkerThread::Scheduling::normal;
    }
} // namespace

AudioWorkerThread::AudioWorkerThread() : juce::Thread ("MoteKiln-Worker") {}

AudioWorkerThread::~AudioWorkerThread()
{
    // Woken at once rather than at its next 100 ms look: closing an instance should not take that long.
    signalThreadShouldExit();
    startEvent.signal();
    stopThread (500);
}

void AudioWorkerThread::start()
{
    juce::Thread::RealtimeOptions options;
    options.priority = kRealtimePriority;
    if (startRealtimeThread (options))
    {
        scheduling = Scheduling::realtime;
    }
    else
    {
        startThread (juce::Thread::Priority::high);
        scheduling = Scheduling::normal;
    }
}

void AudioWorkerThread::reserve (int numSamples)
{
    if (workerOutput.size() < static_cast<size_t> (numSamples))
        workerOutput.assign (static_cast<size_t> (numSamples), 0.0f);
}

void AudioWorkerThread::run()
{
    // What the system actually granted.
    scheduling = currentThreadScheduling();

    // The bank renders with denormals flushed, as on the audio thread.
    const juce::ScopedNoDenormals noDenormals;

    // Asleep until a job is posted or the owner closes (which signals the same event); the timeout only
    // notices a stop asked for without that signal, so an idle instance wakes twice a second.
    while (! threadShouldExit())
    {
        if (! startEvent.wait (500))
            continue;

        // The audio thread may have taken the job back already (or this is a stale wake-up); only a
        // job still posted is ours. A job once taken is always finished, even when an exit was asked
        // for meanwhile: the bank must not be left half-rendered.
        int expected = posted;
        if (! jobState.compare_exchange_strong (expected, running, std::memory_order_acq_rel))
            continue;

        if (const int stall = stallMsForTesting.load (std::memory_order_relaxed); stall > 0)
            juce::Thread::sleep (stall);

        if (jobVoices != nullptr)
            jobVoices->processBlock (workerOutput.data(), jobNumSamples);

        {
            const std::lock_guard<std::mutex> lock (doneMutex);
            // An abandoned job's block is dropped: the audio thread has moved on without it.
            expected = running;
            if (! jobState.compare_exchange_strong (expected, done, std::memory_order_acq_rel))
                jobState.store (idle, std::memory_order_release);
        }
        doneCondition.notify_all();
    }
}

void AudioWorkerThread::post (GranulatorVoices* voices, int32_t numSamples)
{
    // Growth for a block longer than announced is the one allocation allowed here; the worker is idle.
    reserve (numSamples);
    jobVoices = voices;
    jobNumSamples = numSamples;
    jobState.store (posted, std::memory_order_release);
    startEvent.signal();
}

bool AudioWorkerThread::takeBackIfNotStarted()
{
    if (forceHandOverForTesting.load (std::memory_order_relaxed))
        for (int i = 0; i < 1000 && jobState.load (std::memory_order_acquire) == posted && isThreadRunning(); ++i)
            juce::Thread::sleep (1);

    int expected = posted;
    return jobState.compare_exchange_strong (expected, idle, std::memory_order_acq_rel);
}

bool AudioWorkerThread::isHoldingBank() const noexcept
{
    const int state = jobState.load (std::memory_order_acquire);
    return state == posted || state == running || state == abandoned;
}

AudioWorkerThread::Result AudioWorkerThread::sync (float* output, double deadlineMs)
{
    auto collect = [this, output] {
        std::copy (workerOutput.begin(), workerOutput.begin() + jobNumSamples, output);
        jobState.store (idle, std::memory_order_release);
        return Result::rendered;
    };

    for (int i = 0; i < kSpinIterations; ++i)
        if (jobState.load (std::memory_order_acquire) == done)
            return collect();

    {
        std::unique_lock<std::mutex> lock (doneMutex);
        for (;;)
        {
            const int state = jobState.load (std::memory_order_acquire);
            if (state == done)
                return collect();
            if (state != running)
                return Result::stopped; // never taken: the caller renders the bank

            const double left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0.0)
                break;
            doneCondition.wait_for (lock, std::chrono::duration<double, std::milli> (std::min (left, 5.0)));

            // The worker takes every job it is woken for; one that has stopped leaves it posted.
            if (! isThreadRunning() && jobState.load (std::memory_order_acquire) == posted)
            {
                int expected = posted;
                if (jobState.compare_exchange_strong (expected, idle, std::memory_order_acq_rel))
                    return Result::stopped;
            }
        }

        // Late. The worker keeps the bank until it has finished; its result will be dropped.
        int expected = running;
        if (jobState.compare_exchange_strong (expected, abandoned, std::memory_order_acq_rel))
            return Result::late;
    }
    return jobState.load (std::memory_order_acquire) == done ? collect() : Result::late;
}

void AudioWorkerThread::waitUntilReleased()
{
    std::unique_lock<std::mutex> lock (doneMutex);
    doneCondition.wait (lock, [this] {
        const int state = jobState.load (std::memory_order_acquire);
        if (state == done)
            jobState.store (idle, std::memory_order_release);
        return state != running && state != abandoned;
    });
}

bool AudioWorkerThread::worthPosting() noexcept
{
    return phase == measuringWorker || phase == usingWorker || forceHandOverForTesting.load (std::memory_order_relaxed);
}

void AudioWorkerThread::noteBlock (bool handedOver, double nanosecondsPerSample, int numSamples) noexcept
{
    auto& cost = handedOver ? workerCost : aloneCost;
    cost = cost > 0.0 ? 0.8 * cost + 0.2 * nanosecondsPerSample : nanosecondsPerSample;

    if (--blocksLeft > 0)
        return;

    // Both banks cost about the same; the right-hand one is half of a block rendered alone.
    const bool worthTrying = aloneCost * numSamples / 2.0 >= kMinHandOverNs;
    switch (phase)
    {
    case measuringWorker:
        phase = measuringAlone;
        aloneCost = 0.0;
        blocksLeft = kMeasureBlocks;
        break;
    case measuringAlone:
        phase = worthTrying && workerCost < aloneCost ? usingWorker : renderingAlone;
        blocksLeft = kKeepBlocks;
        break;
    case usingWorker:
        phase = measuringWorker;
        workerCost = 0.0;
        blocksLeft = kMeasureBlocks;
        break;
    case renderingAlone:
        phase = worthTrying ? measuringWorker : renderingAlone;
        workerCost = 0.0;
        blocksLeft = worthTrying ? kMeasureBlocks : kKeepBlocks;
        break;
    }
}
