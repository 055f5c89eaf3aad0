#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <mutex>
#include <vector>

// One progress bar on stderr over a whole batch: files done, seconds of audio done of those expected,
// and the time left at the rate so far. Lines printed through it (an output and its seed, a failure)
// clear the bar first and it is drawn again below them. Without a bar (--quiet, or stderr not a
// terminal) only those lines are printed.
//
// Threads: the batch's render threads call it at once; a mutex keeps the figures and the terminal whole.
class BatchProgress
{
public:
    BatchProgress (const std::vector<double>& expectedSeconds, bool shown);

    // A render's output seconds so far.
    void setSeconds (size_t job, double seconds);
    // A render is over; a failed one no longer counts toward the audio expected or done.
    void finish (size_t job, bool succeeded);
    // Prints a line on stream (stdout or stderr) under the bar.
    void print (std::FILE* stream, const juce::String& line);
    // Removes the bar, at the end of the batch.
    void close();

    double secondsDone() const;
    double elapsedSeconds() const;

private:
    void draw (bool force);
    void erase();

    struct Job
    {
        double expected, done = 0.0;
        bool finished = false;
    };

    mutable std::mutex lock;
    std::vector<Job> jobs;
    bool shown;
    bool drawn = false;
    int filesDone = 0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
};
