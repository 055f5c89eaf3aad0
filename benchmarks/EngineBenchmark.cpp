// Cost of rendering the grain engine the way the processor does: two banks of ten streams at
// 48 kHz in 512-sample blocks, mono and stereo mix, each window shape, on the one-stream-at-a-time
// reference path and on the lane path with each instruction set this machine runs. Figures per
// stream-sample (one stream producing one output sample) and as a real-time factor (audio time
// rendered per second of CPU time). A plain loop doing only the read, interpolation and window
// lookup gives the scalar floor to compare against.
#include "engine/GranulatorVoices.h"
#include "engine/LaneKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 512;
    constexpr size_t kVoicesPerBank = 10;
    constexpr int kBanks = 2;

    juce::AudioBuffer<float> makeSource()
    {
        juce::AudioBuffer<float> source (1, static_cast<int> (kSampleRate) * 4);
        juce::Random noise (5);
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (0, i, 0.5f * std::sin (0.01f * static_cast<float> (i)) + 0.1f * noise.nextFloat());
        return source;
    }

    // Seconds of CPU time this thread has used: other processes sharing the cores do not count.
    double threadSeconds()
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }

    // Times the benchmark loop itself so the figures print as plain numbers.
    class Figures
    {
    public:
        explicit Figures (int streams) : streamsPerBlock (streams) {}

        // Returns ns per stream-sample.
        double report (benchmark::State& state) const
        {
            const double seconds = threadSeconds() - started;
            const auto blocks = static_cast<double> (state.iterations());
            const double ns = seconds * 1.0e9 / (blocks * kBlockSize * streamsPerBlock);
            state.counters["ns_per_stream_sample"] = ns;
            state.counters["realtime_factor"] = blocks * kBlockSize / kSampleRate / seconds;
            return ns;
        }

    private:
        int streamsPerBlock;
        double started = threadSeconds();
    };

    // The last figure of each path for each window and mix, for the summary table.
    std::map<std::pair<int, bool>, std::map<std::string, double>> summary;
    std::vector<std::string> pathNames;

    std::string pathName (int64_t target)
    {
        return target == 0 ? "reference" : LaneKernel::targetName (target);
    }

    void printSummary()
    {
        if (summary.empty())
            return;
        std::printf ("\nns per stream-sample (best run), 10 voices per bank, 48 kHz, 512-sample blocks\n%-20s",
                     "window, mix");
        for (const auto& name : pathNames)
            std::printf ("%11s", name.c_str());
        std::printf ("\n");
        for (const auto& [key, figures] : summary)
        {
            const std::string row = "window " + std::to_string (key.first) + (key.second ? ", stereo" : ", mono");
            std::printf ("%-20s", row.c_str());
            for (const auto& name : pathNames)
            {
                const auto found = figures.find (name);
                if (found == figures.end())
                    std::printf ("%11s", "-");
                else
                    std::printf ("%11.2f", found->second);
            }
            std::printf ("\n");
        }
    }

    // target 0 renders on the reference path, any other with the lanes on that instruction set.
    void twoBanks (benchmark::State& state, int64_t target)
    {
        const auto window = static_cast<int32_t> (state.range (0));
        const bool stereo = state.range (1) != 0;
        LaneKernel::forceTarget (target);

        auto source = makeSource();
        size_t numVoices = kVoicesPerBank;
        GranulatorVoices left (source, numVoices), right (source, numVoices);
        for (auto* bank : { &left, &right })
        {
            bank->setRenderPath (target == 0 ? GranulatorVoices::RenderPath::reference
                                             : GranulatorVoices::RenderPath::lanes);
            for (auto& g : bank->granulators)
            {
                g.windowType = window;
                g.reverseChance = 25.0f;
                g.panScatter = 50.0f;
            }
            bank->setParameters (kSampleRate, 80.0f, bank == &left ? 0.3f : 0.6f, 1.0f, false, true, 0.5f, 0.5f, 0.3f);
            bank->reserveBlock (kBlockSize);
        }

        std::vector<float> leftMain (kBlockSize), leftSide (kBlockSize), rightMain (kBlockSize), rightSide (kBlockSize);
        const Figures figures (kBanks * static_cast<int> (kVoicesPerBank));
        for (auto _ : state)
        {
            if (stereo)
            {
                left.processBlockStereo (leftMain.data(), leftSide.data(), kBlockSize);
                right.processBlockStereo (rightMain.data(), rightSide.data(), kBlockSize);
            }
            else
            {
                left.processBlock (leftMain.data(), kBlockSize);
                right.processBlock (rightMain.data(), kBlockSize);
            }
            benchmark::DoNotOptimize (leftMain.data());
            benchmark::DoNotOptimize (rightMain.data());
            benchmark::ClobberMemory();
        }
        // The best of the repetitions: other work on a shared machine only ever slows a run down.
        const double ns = figures.report (state);
        auto& best = summary[{ window, stereo }];
        const auto name = pathName (target);
        best[name] = best.count (name) > 0 ? std::min (best[name], ns) : ns;
        LaneKernel::forceTarget (0);
    }

    // The arithmetic every stream-sample needs and nothing else: two reads, a linear
    // interpolation, a window lookup at the advanced phase and a mix into the output.
    void readInterpolateWindowBaseline (benchmark::State& state)
    {
        auto source = makeSource();
        const float* samples = source.getReadPointer (0);
        float window[Granulator::windowSize + 2];
        for (int i = 0; i < Granulator::windowSize; ++i)
            window[i] = Granulator::windowValue (1, static_cast<float> (i) / Granulator::windowSize);
        window[Granulator::windowSize] = window[Granulator::windowSize + 1] = 0.0f;

        struct Stream
        {
            float phase, pitch, last;
            int start;
        };
        std::vector<Stream> streams;
        for (int i = 0; i < kBanks * static_cast<int> (kVoicesPerBank); ++i)
            streams.push_back ({ 0.0f, 0.9f + 0.02f * static_cast<float> (i), 3839.0f, 10000 + 3000 * i });

        std::vector<float> scratch (kBlockSize), out (kBlockSize);
        const float gain = 1.0f / static_cast<float> (kVoicesPerBank);
        const Figures figures (kBanks * static_cast<int> (kVoicesPerBank));
        for (auto _ : state)
        {
            std::fill (out.begin(), out.end(), 0.0f);
            for (auto& s : streams)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    const float r = std::min (s.last, s.phase);
                    const auto i0 = static_cast<int> (r);
                    const float a = samples[s.start + i0];
                    const float b = samples[s.start + i0 + 1];
                    s.phase += s.pitch;
                    const float w =
                        window[static_cast<int> (Granulator::windowSize * std::min (1.0f, s.phase / s.last))];
                    if (s.phase > s.last)
                        s.phase = 0.0f;
                    scratch[static_cast<size_t> (i)] = (a + (b - a) * (r - static_cast<float> (i0))) * w;
                }
                juce::FloatVectorOperations::addWithMultiply (out.data(), scratch.data(), gain, kBlockSize);
            }
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        figures.report (state);
    }
} // namespace

BENCHMARK (readInterpolateWindowBaseline);

int main (int argc, char** argv)
{
    std::vector<int64_t> paths{ 0 };
    for (const auto target : LaneKernel::availableTargets())
        paths.push_back (target);
    for (const auto target : paths)
    {
        pathNames.push_back (pathName (target));
        const std::string name = "twoBanks/" + pathNames.back();
        benchmark::RegisterBenchmark (name.c_str(), twoBanks, target)
            ->ArgNames ({ "window", "stereo" })
            ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } });
    }

    // Three repetitions of each unless told otherwise; the console shows their aggregates.
    std::vector<char*> args (argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=3", aggregates = "--benchmark_display_aggregates_only=true";
    if (std::none_of (args.begin() + 1, args.end(),
                      [] (const char* a) { return std::string (a).rfind ("--benchmark_repetitions", 0) == 0; }))
    {
        args.push_back (repetitions.data());
        args.push_back (aggregates.data());
    }
    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
