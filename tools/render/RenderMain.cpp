// motekiln2-render: runs audio files through the plug-in's processor, block by block, as a host would,
// and writes the results: one file (INPUT OUTPUT), or files and folders into a folder as a batch
// (INPUT... -o DIR). Bad input prints one line and exits with status 2, leaving no output.
#include "BatchRunner.h"
#include "FileRenderer.h"
#include "RenderOptions.h"
#include "io/StrictUtf8.h"

#include <csignal>
#include <cstdio>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace
{
    constexpr int kBadInput = 2;
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // Options become framework strings only once they are known to be well-formed text.
        if (! isStrictUtf8 (argv[i]))
        {
            std::fprintf (stderr, "motekiln2-render: argument %d is not valid UTF-8\n", i);
            return kBadInput;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }

    if (args.contains ("--list-parameters"))
    {
        std::fputs (describeParameters (args.contains ("--json")).toRawUTF8(), stdout);
        return 0;
    }
    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (renderUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kBadInput : 0;
    }

    juce::String error;
    const auto options = parseRenderOptions (args, error);
    if (! options)
    {
        std::fprintf (stderr, "motekiln2-render: %s\n", error.toRawUTF8());
        return kBadInput;
    }

#if defined(__linux__)
    // A render of a batch ends (removing its temporary file) when the batch does.
    if (options->batchJob)
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
#endif

    const juce::ScopedJuceInitialiser_GUI juce;
    if (options->toFolder)
        return BatchRunner (*options).run();
    return FileRenderer (*options).render();
}
