#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One render of a batch in a process of its own: the renderer itself run with --batch-job, its standard
// output and error read through one pipe. Its progress lines ("@progress SECONDS") go to a callback; the
// first other line is its message. A process of its own per render keeps every render exactly what a
// single render gives, and a file that crashes a decoder costs that render only.
//
// Threads: any; run() blocks its thread until the process has ended. Several may run at once (the process
// is started with posix_spawn, and no child inherits another's pipe).
class RenderProcess
{
public:
    explicit RenderProcess (const juce::StringArray& command);

    struct Outcome
    {
        bool succeeded = false;
        juce::String message; // the process's own line, or how it ended
        double seconds = 0.0; // the last progress it reported
    };

    Outcome run (const std::function<void (double seconds)>& onProgress);

private:
    juce::StringArray command;
};
