/*
 * Keeps each render's expected and done seconds under one mutex and draws them as a single
 * carriage-return line on stderr. setSeconds redraws at most every 100 ms, while finish and print
 * always redraw. print wipes the bar, writes its line and draws the bar again under it. close
 * wipes the bar, and no later call draws anything.
 */
#include "BatchProgress.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int kWidth = 24;
    constexpr double kRedrawMs = 100.0;

    juce::String minutesAndSeconds (double seconds)
    {
        // Rounds to whole seconds first, so 125.4 gives 125 and "2:05".
        const auto whole = static_cast<int> (std::lround (seconds));
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }
} // namespace

BatchProgress::BatchProgress (const std::vector<double>& expectedSeconds, bool show) : shown (show)
{
    for (const double seconds : expectedSeconds)
        jobs.push_back ({ seconds });
}

void BatchProgress::setSeconds (size_t job, double seconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    jobs[job].done = seconds;
    draw (false);
}

void BatchProgress::finish (size_t job, bool succeeded)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& j = jobs[job];
    j.finished = true;
    // Zeroing both takes a failed render out of the total and out of the done sum, so the bar and
    // secondsDone count only renders that succeeded or are still running.
    if (! succeeded)
        j.expected = j.done = 0.0;
    ++filesDone;
    draw (true);
}

void BatchProgress::print (std::FILE* stream, const juce::String& line)
{
    const std::lock_guard<std::mutex> guard (lock);
    erase();
    std::fprintf (stream, "%s\n", line.toRawUTF8());
    std::fflush (stream);
    draw (true);
}

void BatchProgress::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    erase();
    shown = false;
}

double BatchProgress::secondsDone() const
{
    const std::lock_guard<std::mutex> guard (lock);
    double done = 0.0;
    for (const auto& j : jobs)
        done += j.done;
    return done;
}

double BatchProgress::elapsedSeconds() const
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

void BatchProgress::draw (bool force)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // lastDrawMs starts at 0, so the first unforced call draws at once. When shown is false (no
    // bar, or after close), nothing is drawn.
    if (! shown || (! force && now - lastDrawMs < kRedrawMs))
        return;
    lastDrawMs = now;

    // A render may run past what was expected of it (--tail auto); until it ends, it counts as the longer.
    double done = 0.0, total = 0.0;
    for (const auto& j : jobs)
    {
        done += j.done;
        total += j.finished ? j.done : std::max (j.expected, j.done);
    }
    // Example: jobs expected at 10 s and 20 s, with 5 s and 25 s done and the second still
    // running, give a total of 10 + 25 = 35 and a fraction of 30/35, so 20 of 24 cells are filled.
    // With nothing expected, the bar falls back to files done.
    const double fraction = total > 0.0 ? std::min (1.0, done / total)
                                        : static_cast<double> (filesDone) / static_cast<double> (jobs.size());
    const int filled = static_cast<int> (fraction * kWidth);
    const double elapsed = (now - startMs) / 1000.0;

    juce::String text;
    text << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (" ", kWidth - filled)
         << "] " << filesDone << "/" << static_cast<int> (jobs.size()) << " files, " << juce::String (done, 1) << "/"
         << juce::String (total, 1) << " s";
    // Time left scales the elapsed time by the audio still to come: 12 s elapsed with 30 of 35 s
    // done gives 12 × 5 / 30 = 2 s, shown as "0:02".
    if (done > 0.0 && filesDone < static_cast<int> (jobs.size()))
        text << ", " << minutesAndSeconds (elapsed * (total - done) / done) << " left";
    // The carriage return goes back to the line start, and ESC [K clears whatever a longer earlier
    // bar left to its right.
    text << "\033[K";
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
    drawn = true;
}

void BatchProgress::erase()
{
    if (! drawn)
        return;
    std::fputs ("\r\033[K", stderr);
    drawn = false;
}
