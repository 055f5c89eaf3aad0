#include "AudioWorkerThread.h"

#include "engine/GranulatorVoices.h"

#include <chrono>
#include <thread>

AudioWorkerThread::AudioWorkerThread() : juce::Thread ("MoteKiln-Worker") {}

AudioWorkerThread::~AudioWorkerThread()
{
    stopThread (500);
}

void AudioWorkerThread::run()
{
    while (! threadShouldExit())
    {
        if (! startEvent.wait (100))
            continue;

        // The audio thread may have taken the job back already (or this is a stale wake-up); only a
        // job still posted is ours. A job once taken is always finished, even when an exit was asked
        // for meanwhile: the audio thread is waiting for it.
        int expected = posted;
        if (! jobState.compare_exchange_strong (expected, takenByWorker, std::memory_order_acq_rel))
            continue;

        if (jobVoices != nullptr)
            jobVoices->processBlock (jobOutput, jobNumSamples);

        {
            std::lock_guard<std::mutex> lock (doneMutex);
            isDone.store (true, std::memory_order_release);
        }
        doneCondition.notify_all();
    }
}

void AudioWorkerThread::post (GranulatorVoices* voices, float* output, int32_t numSamples)
{
    jobVoices = voices;
    jobOutput = output;
    jobNumSamples = numSamples;
    jobState.store (posted, std::memory_order_release);
    startEvent.signal();
}

bool AudioWorkerThread::takeBackIfNotStarted()
{
    int expected = posted;
    if (jobState.compare_exchange_strong (expected, takenBack, std::memory_order_acq_rel))
    {
        jobState.store (idle, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool AudioWorkerThread::worthPosting() noexcept
{
    return phase == measuringWorker || phase == usingWorker;
}

void AudioWorkerThread::noteBlock (bool handedOver, double nanosecondsPerSample) noexcept
{
    auto& cost = handedOver ? workerCost : aloneCost;
    cost = cost > 0.0 ? 0.8 * cost + 0.2 * nanosecondsPerSample : nanosecondsPerSample;

    if (--blocksLeft > 0)
        return;

    switch (phase)
    {
    case measuringWorker:
        phase = measuringAlone;
        aloneCost = 0.0;
        blocksLeft = kMeasureBlocks;
        break;
    case measuringAlone:
        phase = workerCost < aloneCost ? usingWorker : renderingAlone;
        blocksLeft = kKeepBlocks;
        break;
    case usingWorker:
    case renderingAlone:
        phase = measuringWorker;
        workerCost = 0.0;
        blocksLeft = kMeasureBlocks;
        break;
    }
}

bool AudioWorkerThread::sync()
{
    const auto finish = [this] (bool done) {
        jobState.store (idle, std::memory_order_relaxed);
        return done;
    };

    for (int i = 0; i < kSpinIterations; ++i)
    {
        if (isDone.load (std::memory_order_acquire))
        {
            isDone.store (false, std::memory_order_relaxed);
            return finish (true);
        }
    }

    std::unique_lock<std::mutex> lock (doneMutex);
    while (! isDone.load (std::memory_order_acquire))
    {
        // The worker finishes every job it was woken for; only a worker that has stopped leaves one
        // undone, so the wait is bounded by looking at the thread now and then.
        if (doneCondition.wait_for (lock, std::chrono::milliseconds (5),
                                    [this] { return isDone.load (std::memory_order_acquire); }))
            break;

        if (! isThreadRunning())
        {
            startEvent.reset();
            return finish (isDone.exchange (false, std::memory_order_acq_rel));
        }
    }

    isDone.store (false, std::memory_order_relaxed);
    return finish (true);
}
