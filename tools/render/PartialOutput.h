#pragma once

#include <juce_core/juce_core.h>

// An output file written under a temporary name in its own folder (".NAME.partial") and moved into place
// only when complete, so that a failed or interrupted render never leaves a half-written file under the
// output's name. The temporary file is deleted when this is destroyed uncommitted, and also when the
// process is ended by SIGINT, SIGTERM or SIGHUP while it exists (the handler removes it and lets the signal
// end the process as it would have); only SIGKILL can leave it behind.
//
// Threads: the renderer's main thread; one at a time per process (the signal handler knows one name).
class PartialOutput
{
public:
    explicit PartialOutput (const juce::File& output);
    ~PartialOutput();

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    enum class Commit
    {
        done,
        exists, // the output appeared meanwhile and replacing was not allowed; the temporary file is gone
        failed
    };

    // Moves the finished temporary file to the output's name, replacing a file there only if asked to.
    Commit commit (bool replaceExisting);

private:
    void forget();

    juce::File output, temporary;
    bool pending = true;
};
