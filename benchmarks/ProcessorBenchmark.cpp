// processBlock at 10 voices in the parallel mode (right bank on the worker) against the same work with
// both banks on the audio thread, for a range of block sizes at 48 kHz. Prints median and 99th
// percentile microseconds per block; then, for 60 s of audio in 64-, 256- and 512-sample blocks with two
// busy threads competing for the cores, the median, 99th and 99.9th percentile and the worst block, run
// on a real-time thread as a host's audio thread is.
#include "BenchmarkProcessors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    using benchmarks::kRate;

    // Microseconds per block, measured with no competing load.
    struct Figures
    {
        double median, p99;
    };

    // Runs iterations + 50 blocks and drops the first 50, so warm-up is untimed; p99 of 400 blocks
    // is index 395 of the sorted times.
    Figures measure (GranulatorAudioProcessor& processor, int block, int iterations)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<double> times;
        times.reserve (static_cast<size_t> (iterations));
        for (int i = 0; i < iterations + 50; ++i)
        {
            // Refilled each block because processBlock overwrites the buffer in place.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, block);
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            if (i >= 50)
                times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        }
        std::sort (times.begin(), times.end());
        return { times[times.size() / 2], times[static_cast<size_t> (0.99 * static_cast<double> (times.size() - 1))] };
    }

    struct Tail
    {
        double median, p99, p999, worst;
    };

    // Times every block of `seconds` of audio on a real-time thread (where the system grants one).
    Tail measureUnderLoad (GranulatorAudioProcessor& processor, int block, double seconds)
    {
        std::vector<double> times;
        const int blocks = static_cast<int> (seconds * kRate / block);
        times.reserve (static_cast<size_t> (blocks));

        // Holds references into this frame; times are read only after the polling loop below sees
        // the thread finish.
        struct AudioThread : juce::Thread
        {
            AudioThread (GranulatorAudioProcessor& p, int n, int count, std::vector<double>& t)
                : juce::Thread ("bench-audio"), processor (p), block (n), blocks (count), times (t)
            {
            }
            void run() override
            {
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                for (int i = 0; i < blocks; ++i)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, block);
                    const auto start = std::chrono::steady_clock::now();
                    processor.processBlock (buffer, midi);
                    const auto end = std::chrono::steady_clock::now();
                    times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
                }
            }
            GranulatorAudioProcessor& processor;
            int block, blocks;
            std::vector<double>& times;
        } audio (processor, block, blocks, times);

        juce::Thread::RealtimeOptions options;
        options.priority = 8;
        // Falls back to the highest normal priority when no real-time thread is granted.
        if (! audio.startRealtimeThread (options))
            audio.startThread (juce::Thread::Priority::highest);
        while (audio.isThreadRunning())
            juce::Thread::sleep (20);

        std::sort (times.begin(), times.end());
        // Same indexing as measure: q = 0.999 over 45000 times gives index 44955.
        auto at = [&times] (double q) {
            return times[static_cast<size_t> (q * static_cast<double> (times.size() - 1))];
        };
        return { at (0.5), at (0.99), at (0.999), times.back() };
    }
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto source = benchmarks::writeSineSource();

    std::printf ("processBlock, 10 voices per bank, parallel mode, 48 kHz (microseconds per block)\n");
    std::printf ("%6s  %12s %12s  %12s %12s  %8s\n", "block", "worker med", "worker p99", "single med", "single p99",
                 "speed-up");
    for (int block : { 32, 64, 128, 256, 512, 1024 })
    {
        // Short blocks get more iterations: 32 samples give 12500, 1024 give 400, the floor.
        const int iterations = std::max (400, 400000 / block);
        auto parallel = benchmarks::makeProcessor (block, source, true);
        // The same settings with the worker stopped, so both banks render on the calling thread.
        auto single = benchmarks::makeProcessor (block, source, false);
        const auto p = measure (*parallel, block, iterations);
        const auto s = measure (*single, block, iterations);
        // Above 1 when the worker's median block is faster than the single-thread one.
        std::printf ("%6d  %12.1f %12.1f  %12.1f %12.1f  %7.2fx\n", block, p.median, p.p99, s.median, s.p99,
                     s.median / p.median);
    }
    // Two threads that never sleep, one per core, as a busy machine has.
    std::atomic<bool> busy{ true };
    std::vector<std::thread> hogs;
    for (int i = 0; i < 2; ++i)
        hogs.emplace_back ([&busy] {
            // volatile keeps the spin from being optimised away; the relaxed load is enough to see
            // busy turn false.
            volatile double x = 1.0;
            while (busy.load (std::memory_order_relaxed))
                x = x * 1.0000001 + 1.0e-9;
        });

    std::printf ("\n60 s of audio per block size, two busy threads on both cores (microseconds per block)\n");
    std::printf ("%6s %8s  %-8s %9s %9s %9s %9s\n", "block", "budget", "banks", "median", "p99", "p99.9", "max");
    for (int block : { 64, 256, 512 })
    {
        // Real-time length of one block in microseconds: 64 samples give about 1333.
        const double budget = 1.0e6 * block / kRate;
        for (const bool useWorker : { true, false })
        {
            auto processor = benchmarks::makeProcessor (block, source, useWorker);
            const auto t = measureUnderLoad (*processor, block, 60.0);
            std::printf ("%6d %8.0f  %-8s %9.1f %9.1f %9.1f %9.1f%s\n", block, budget, useWorker ? "worker" : "audio",
                         t.median, t.p99, t.p999, t.worst, t.worst < budget ? "" : "  over budget");
        }
    }
    // The spinners are stopped and joined before the last check, so it runs on a quiet machine.
    busy = false;
    for (auto& hog : hogs)
        hog.join();

    // The comma operator sleeps 100 ms before the test, so the worker has been running that long
    // when its scheduling is read.
    if (auto p = benchmarks::makeProcessor (64, source, true); juce::Thread::sleep (100), p != nullptr)
        std::printf ("worker scheduling: %s\n",
                     internals (*p).worker()->getScheduling() == AudioWorkerThread::Scheduling::realtime ? "real-time"
                                                                                                         : "normal");
    // writeSineSource leaves deleting its temporary file to the caller.
    source.deleteFile();
    return 0;
}
