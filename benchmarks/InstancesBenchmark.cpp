// Many instances in one host: 16 and 48 processors (each with a file loaded, 10 voices per bank, the
// parallel mode) processed one after another on one real-time thread, paced like a host's audio callback
// at 64 and 128 samples (48 kHz), with their workers running and with every worker stopped. Prints, per
// case, the median, 99th and 99.9th percentile and the worst cycle (all instances' blocks) in
// microseconds, against the block's duration. MOTEKILN2_INSTANCES_SECONDS sets the seconds per case
// (default 15).
#include "BenchmarkProcessors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    using benchmarks::kRate;

    struct Tail
    {
        double median, p99, p999, worst;
        int late;
    };

    // The host's audio thread: wakes once per block period and processes every instance in turn.
    class PacedHost : public juce::Thread
    {
    public:
        PacedHost (std::vector<std::unique_ptr<GranulatorAudioProcessor>>& p, int n, int count)
            : juce::Thread ("bench-host"), processors (p), block (n), cycles (count)
        {
            times.reserve (static_cast<size_t> (cycles));
        }

        void run() override
        {
            std::vector<juce::AudioBuffer<float>> buffers (processors.size(), juce::AudioBuffer<float> (2, block));
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (block / kRate);
            auto next = std::chrono::steady_clock::now();
            for (int c = 0; c < cycles; ++c)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
                const auto start = std::chrono::steady_clock::now();
                for (size_t i = 0; i < processors.size(); ++i)
                {
                    auto& buffer = buffers[i];
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, block);
                    processors[i]->processBlock (buffer, midi);
                }
                const auto end = std::chrono::steady_clock::now();
                times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
                if (end > next + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period))
                    next = end; // a host drops out and carries on from now
            }
        }

        std::vector<std::unique_ptr<GranulatorAudioProcessor>>& processors;
        int block, cycles;
        std::vector<double> times;
    };

    Tail measure (std::vector<std::unique_ptr<GranulatorAudioProcessor>>& processors, int block, double seconds)
    {
        PacedHost host (processors, block, static_cast<int> (seconds * kRate / block));
        juce::Thread::RealtimeOptions options;
        options.priority = 8;
        if (! host.startRealtimeThread (options))
            host.startThread (juce::Thread::Priority::highest);
        while (host.isThreadRunning())
            juce::Thread::sleep (50);

        auto& times = host.times;
        const double budget = 1.0e6 * block / kRate;
        const int late =
            static_cast<int> (std::count_if (times.begin(), times.end(), [budget] (double t) { return t > budget; }));
        std::sort (times.begin(), times.end());
        auto at = [&times] (double q) {
            return times[static_cast<size_t> (q * static_cast<double> (times.size() - 1))];
        };
        return { at (0.5), at (0.99), at (0.999), times.back(), late };
    }
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = std::getenv ("MOTEKILN2_INSTANCES_SECONDS") != nullptr
                               ? std::max (1.0, std::atof (std::getenv ("MOTEKILN2_INSTANCES_SECONDS")))
                               : 15.0;

    const auto source = benchmarks::writeSineSource();

    std::printf ("Instances processed in turn on one real-time thread paced like a host, 10 voices per bank,\n"
                 "parallel mode, 48 kHz, %.0f s per case (microseconds per cycle of all instances)\n",
                 seconds);
    std::printf ("%9s %6s %8s  %-8s %9s %9s %9s %9s %7s\n", "instances", "block", "budget", "workers", "median", "p99",
                 "p99.9", "worst", "late");
    for (const int count : { 16, 48 })
    {
        for (const int block : { 64, 128 })
        {
            const double budget = 1.0e6 * block / kRate;
            for (const bool useWorker : { true, false })
            {
                std::vector<std::unique_ptr<GranulatorAudioProcessor>> processors;
                for (int i = 0; i < count; ++i)
                    processors.push_back (benchmarks::makeProcessor (block, source, useWorker,
                                                                     GranulatorAudioProcessor::Library::leaveAlone));
                const auto t = measure (processors, block, seconds);
                std::printf ("%9d %6d %8.0f  %-8s %9.1f %9.1f %9.1f %9.1f %7d\n", count, block, budget,
                             useWorker ? "on" : "off", t.median, t.p99, t.p999, t.worst, t.late);
                std::fflush (stdout);
            }
        }
    }
    source.deleteFile();
    return 0;
}
