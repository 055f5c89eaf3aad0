#pragma once

#include "RenderOptions.h"
#include "io/AudioFileDecoder.h"

#include <vector>

// One render of a batch: an input, the output it goes to and the seed it is rendered with.
struct BatchJob
{
    juce::File input, output;
    juce::String inputName, outputName; // as the user gave them (folder argument and relative path)
    int64_t seed = 0;
    double expectedSeconds = 0.0; // the output's length as far as known beforehand, for the progress bar
};

// The renders a batch command line asks for. Each INPUT file, and each file with an audio extension
// found in each INPUT folder and its sub-folders (hidden files and folders, and anything inside the output
// folder, left out), goes to DIR under its path relative to that folder; the output keeps a .wav, .aif,
// .aiff or .flac extension and is a .wav otherwise. With K variations each input gives K outputs,
// NAME.v1.EXT to NAME.vK.EXT, seeded base, base + 1, ...: an output's seed depends on its variation
// only, never on its place in the batch, so one input rendered alone with that seed gives the same file.
//
// Threads: the renderer's main thread.
class BatchPlan
{
public:
    BatchPlan (const RenderOptions& options, int64_t baseSeed);

    const std::vector<BatchJob>& getJobs() const noexcept { return jobs; }
    // Inputs that give no render (missing, or onto an output another input already has), one line each.
    const juce::StringArray& getProblems() const noexcept { return problems; }
    // The folders the outputs go into, DIR first.
    const juce::Array<juce::File>& getOutputFolders() const noexcept { return outputFolders; }

private:
    void addInput (const juce::File& input, const juce::String& inputName, const juce::String& relativePath);

    const RenderOptions& options;
    const juce::File outputFolder;
    const int64_t baseSeed;
    AudioFileDecoder decoder;
    std::vector<BatchJob> jobs;
    juce::StringArray problems;
    juce::Array<juce::File> outputFolders;
};
