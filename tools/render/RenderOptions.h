#pragma once

#include "processor/ParameterTable.h"

#include <optional>
#include <utility>
#include <vector>

// The renderer's command line, parsed and checked before any audio is touched. Two forms: INPUT OUTPUT
// renders one file into OUTPUT; INPUT... -o DIR renders files and folders into DIR as a batch.
struct RenderOptions
{
    juce::StringArray inputs; // one file, or (batch) files and folders
    juce::String output;      // the output file, or (batch) the output folder
    bool toFolder = false;    // -o DIR: a batch
    juce::String source;
    juce::String preset;
    std::vector<std::pair<Param, float>> settings; // checked against the parameter table
    int blockSize = 512;
    std::optional<double> tempo;
    double tailSeconds = 0.0;
    bool tailAuto = false;         // --tail auto: until the output has been silent for the processor's tail
    std::optional<double> tailCap; // --tail auto:SECONDS: never more than this after the input
    std::optional<int64_t> seed;
    std::optional<double> freezeAtSeconds;
    bool quiet = false;

    int variations = 1; // seeds per input, from --seed on
    int jobs = 0;       // renders at once; 0: one per core
    bool overwrite = false;
    bool batchJob = false; // one render of a batch: progress as lines on stdout, an existing output kept

    // The options that shape every render, as given and in order, for the batch's own renders.
    juce::StringArray renderArguments;
};

// Returns the options, or sets error to one line saying what is wrong.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

extern const char* const renderUsage;

// Every parameter of the table, for --list-parameters: ID, host name, range, default, unit and choices, as
// an aligned table or (json) as a JSON array of objects.
juce::String describeParameters (bool json);
