#pragma once

#include "RenderOptions.h"
#include "io/AudioFileDecoder.h"

class GranulatorAudioProcessor;

// One render of one audio file through the plug-in's processor, block by block, as a host would, into one
// output file written under a temporary name and moved into place when complete. A render is offline:
// every block waits for the worker thread, so the same seed gives the same file however busy the machine
// is. Every render starts from the parameters' defaults, never from the user's preset library.
//
// Threads: the renderer's main thread, one render per process (a batch runs each in a process of its own).
class FileRenderer
{
public:
    explicit FileRenderer (const RenderOptions& options);

    // Renders options.inputs[0] into options.output. 0 when written; otherwise prints one line on stderr,
    // leaves no output and returns 2.
    int render();

    // Sets a processor up as the options say, without any input, and checks that --tail auto can end: a
    // batch asks before it starts, so that a bad source or preset or an endless tail is one line, not one
    // per file. False, with error set to that line, when not.
    bool checkSetUp (juce::String& error);

private:
    bool setUp (GranulatorAudioProcessor& processor, double rate, int channels, juce::String& error);
    bool applyPreset (GranulatorAudioProcessor& processor, juce::String& error);

    const RenderOptions& options;
    AudioFileDecoder decoder;
};
