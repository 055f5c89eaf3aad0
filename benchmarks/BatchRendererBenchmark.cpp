// A folder of twenty 30-second stereo files (48 kHz, granulating a four-second file with ten voices per
// bank) rendered by motekiln2-render as a batch, with --jobs 1 and --jobs 2, against a shell loop of
// single renders, as a user would have written one before batches. The figures are wall time and CPU
// time (user and system, of every process the command ran), the median of a few runs; the outputs of
// the loop and of the batches are compared byte for byte.
#include "support/AudioFiles.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Rate of both the four-second source and every input; the loop index over samples is divided
    // by it to get seconds.
    constexpr double kSampleRate = 48000.0;
    // Also the number of WAV files sameOutputs expects in the compared folder.
    constexpr int kFiles = 20;
    constexpr double kFileSeconds = 30.0;
    // With three runs, median picks index 1 of the sorted values, the middle run.
    constexpr int kRuns = 3;

    // Wall and CPU stay at -1 when the command could not be started or did not exit with 0; main
    // tests wall < 0 to detect that.
    struct Figures
    {
        double wall = -1.0, cpu = -1.0;
    };

    // Whole seconds plus microseconds, e.g. 2 s and 500000 µs give 2.5.
    double seconds (const timeval& t)
    {
        return static_cast<double> (t.tv_sec) + 1.0e-6 * static_cast<double> (t.tv_usec);
    }

    // Runs a command to its end; its CPU time includes every process it waited for (the renders).
    Figures runAndMeasure (std::vector<std::string> args)
    {
        // The pointers point into the strings of args, which this function owns by value, so they
        // stay valid through execv.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // Taken before fork, so wall time includes starting the process.
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0)
        {
            // execv does not search PATH, so argv[0] must be a full path: "/bin/sh" or the
            // renderer.
            execv (argv[0], argv.data());
            // Reached only if execv failed; status 127 makes the parent return the failure
            // figures, and _exit leaves the copied stdio buffers unflushed.
            _exit (127);
        }
        if (child < 0)
            return {};

        int status = 0;
        rusage usage{};
        // A failed wait, a death by signal or any non-zero exit all count as failure.
        if (wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return {};
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        return { wall.count(), seconds (usage.ru_utime) + seconds (usage.ru_stime) };
    }

    // Takes a copy and needs at least one value; for an even count it returns the upper of the two
    // middle values.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Each WAV in a must load and match its namesake in b byte for byte, and a file missing from b
    // fails to load; b must then hold exactly kFiles WAVs.
    bool sameOutputs (const juce::File& a, const juce::File& b)
    {
        for (const auto& file : a.findChildFiles (juce::File::findFiles, false, "*.wav"))
        {
            juce::MemoryBlock x, y;
            if (! file.loadFileAsData (x) || ! b.getChildFile (file.getFileName()).loadFileAsData (y) || x != y)
                return false;
        }
        return b.getNumberOfChildFiles (juce::File::findFiles, "*.wav") == kFiles;
    }
} // namespace

int main()
{
    // Deleted first so files left by an earlier run are not counted or compared.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("motekiln2-batch-benchmark");
    folder.deleteRecursively();
    const auto inputs = folder.getChildFile ("in");
    const auto source = folder.getChildFile ("source.wav");
    inputs.createDirectory();

    // Fixed seed, so the source noise is the same on every run.
    juce::Random noise (5);
    // Mono, four seconds; nextFloat lies in [0, 1), so samples lie in [-0.25, 0.25).
    bool written = testsupport::writeAudioFile (source, 1, static_cast<int> (4.0 * kSampleRate), kSampleRate,
                                                [&noise] (int, int) { return 0.5f * (noise.nextFloat() - 0.5f); });
    // Stops at the first failed write, since written is part of the loop condition.
    for (int f = 0; f < kFiles && written; ++f)
    {
        // Semitone steps up from 110 Hz: file 12 is 220 Hz.
        const double pitch = 110.0 * std::pow (2.0, f / 12.0);
        // Zero-padded names, take01 to take20, so the shell's sorted glob walks them in order; the
        // right channel is 1.5 times the left's pitch.
        written = testsupport::writeAudioFile (
            inputs.getChildFile ("take" + juce::String (f + 1).paddedLeft ('0', 2) + ".wav"), 2,
            static_cast<int> (kFileSeconds * kSampleRate), kSampleRate, [pitch] (int ch, int i) {
                const double t = static_cast<double> (i) / kSampleRate;
                return static_cast<float> (0.3 * std::sin (6.2832 * pitch * (ch == 0 ? 1.0 : 1.5) * t));
            });
    }
    if (! written)
    {
        std::printf ("could not write the benchmark's audio files in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const std::string render = MOTEKILN2_RENDER_PATH;
    const std::string settings =
        "--quiet --source '" + source.getFullPathName().toStdString() + "' --set voices=10 --seed 1";
    // Paths are passed as sh's positional arguments ($0 the renderer, $1 inputs, $2 output) rather
    // than pasted into the script; exit 1 stops the loop at the first failed render.
    auto loopInto = [&] (const juce::File& out) {
        // Made here because each single render writes into an existing folder; the batch command
        // gets only -o.
        out.createDirectory();
        const std::string script =
            "for f in \"$1\"/*.wav; do \"$0\" " + settings + " \"$f\" \"$2/$(basename \"$f\")\" || exit 1; done";
        return std::vector<std::string>{
            "/bin/sh", "-c", script, render, inputs.getFullPathName().toStdString(), out.getFullPathName().toStdString()
        };
    };
    // Same settings as the loop, passed as separate arguments with no shell in between.
    auto batchInto = [&] (const juce::File& out, const char* jobs) {
        return std::vector<std::string>{ render,
                                         "--quiet",
                                         "--source",
                                         source.getFullPathName().toStdString(),
                                         "--set",
                                         "voices=10",
                                         "--seed",
                                         "1",
                                         "--jobs",
                                         jobs,
                                         inputs.getFullPathName().toStdString(),
                                         "-o",
                                         out.getFullPathName().toStdString() };
    };

    struct Case
    {
        const char* label;
        juce::File out;
        std::vector<double> wall, cpu;
    };
    // Cases are told apart by address in the run loop: index 0 is the loop, 1 runs one job, 2 runs
    // two.
    std::vector<Case> cases{ { "shell loop of single renders", folder.getChildFile ("loop") },
                             { "batch, --jobs 1", folder.getChildFile ("jobs1") },
                             { "batch, --jobs 2", folder.getChildFile ("jobs2") } };

    std::printf ("motekiln2-render, %d files of %.0f s of stereo at 48 kHz (%.0f s of audio), 10 voices per bank, "
                 "%d runs each, median; %u cores\n",
                 kFiles, kFileSeconds, kFiles * kFileSeconds, kRuns,
                 std::max (1u, std::thread::hardware_concurrency()));
    // Each run times all three cases in turn, so a slow spell on the machine is spread across
    // them.
    for (int run = 0; run < kRuns; ++run)
    {
        for (auto& c : cases)
        {
            // Every case starts from an empty output folder.
            c.out.deleteRecursively();
            const auto figures = &c == &cases[0] ? runAndMeasure (loopInto (c.out))
                                                 : runAndMeasure (batchInto (c.out, &c == &cases[1] ? "1" : "2"));
            if (figures.wall < 0.0)
            {
                std::printf ("%s: the render failed\n", c.label);
                return 1;
            }
            c.wall.push_back (figures.wall);
            c.cpu.push_back (figures.cpu);
        }
    }

    for (const auto& c : cases)
        std::printf ("%-32s wall %6.2f s   CPU %6.2f s\n", c.label, median (c.wall), median (c.cpu));
    // Compares what the last run left in each folder.
    const bool same = sameOutputs (cases[0].out, cases[1].out) && sameOutputs (cases[0].out, cases[2].out);
    std::printf ("outputs of the loop and of both batches byte-identical: %s\n", same ? "yes" : "NO");
    folder.deleteRecursively();
    return same ? 0 : 1;
}
