// CPU cost of a whole motekiln2-render, as a user runs it: a minute of stereo audio at 48 kHz through
// ten voices per bank (twenty streams), granulating a four-second file, written as a 24-bit WAV; and the
// same render with the granulator off, which leaves start-up, decoding, the dry path and encoding. Each
// render runs in its own process; the figures are that process's user and system CPU seconds, the best
// and the median of several runs.
#include "support/AudioFiles.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kRuns = 7;

    // CPU seconds the child process used, or a negative figure when it failed.
    double runAndMeasure (std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const pid_t child = fork();
        if (child == 0)
        {
            execv (argv[0], argv.data());
            _exit (127);
        }
        if (child < 0)
            return -1.0;

        int status = 0;
        rusage usage{};
        if (wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return -1.0;
        const auto seconds = [] (const timeval& t) {
            return static_cast<double> (t.tv_sec) + 1.0e-6 * static_cast<double> (t.tv_usec);
        };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    bool report (const char* label, const std::vector<std::string>& args)
    {
        std::vector<double> figures;
        for (int run = 0; run < kRuns; ++run)
        {
            const double seconds = runAndMeasure (args);
            if (seconds < 0.0)
            {
                std::printf ("%s: the render failed\n", label);
                return false;
            }
            figures.push_back (seconds);
        }
        std::sort (figures.begin(), figures.end());
        std::printf ("%-40s best %.3f s   median %.3f s of CPU\n", label, figures.front(), figures[figures.size() / 2]);
        return true;
    }
} // namespace

int main()
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("motekiln2-renderer-benchmark");
    folder.deleteRecursively();
    folder.createDirectory();

    const auto input = folder.getChildFile ("minute.wav");
    const auto source = folder.getChildFile ("source.wav");
    const auto output = folder.getChildFile ("out.wav");
    const int minute = static_cast<int> (60.0 * kSampleRate);
    juce::Random noise (3);
    const bool written =
        testsupport::writeAudioFile (input, 2, minute, kSampleRate,
                                     [] (int ch, int i) {
                                         const double t = static_cast<double> (i) / kSampleRate;
                                         return static_cast<float> (0.3 *
                                                                    std::sin (6.2832 * (ch == 0 ? 220.0 : 330.0) * t));
                                     }) &&
        testsupport::writeAudioFile (source, 1, static_cast<int> (4.0 * kSampleRate), kSampleRate,
                                     [&noise] (int, int) { return 0.5f * (noise.nextFloat() - 0.5f); });
    if (! written)
    {
        std::printf ("could not write the benchmark's audio files in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("motekiln2-render, 60 s of stereo at 48 kHz, 10 voices per bank (20 streams), %d runs each\n", kRuns);
    const std::vector<std::string> render{
        MOTEKILN2_RENDER_PATH, "--quiet", "--source", source.getFullPathName().toStdString(), "--set",
        "voices=10",           "--seed",  "1"
    };
    auto on = render;
    auto off = render;
    off.insert (off.end(), { "--set", "onOff=0" });
    for (auto* args : { &on, &off })
        args->insert (args->end(), { input.getFullPathName().toStdString(), output.getFullPathName().toStdString() });

    const bool ok = report ("granulator on", on) && report ("granulator off (start, decode, encode)", off);
    folder.deleteRecursively();
    return ok ? 0 : 1;
}
