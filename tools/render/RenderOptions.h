#pragma once

#include "processor/ParameterTable.h"

#include <optional>
#include <utility>
#include <vector>

// The renderer's command line, parsed and checked before any audio is touched.
struct RenderOptions
{
    juce::String input, output;
    juce::String source;
    juce::String preset;
    std::vector<std::pair<Param, float>> settings; // checked against the parameter table
    int blockSize = 512;
    std::optional<double> tempo;
    double tailSeconds = 0.0;
    std::optional<int64_t> seed;
    std::optional<double> freezeAtSeconds;
    bool quiet = false;
};

// Returns the options, or sets error to one line saying what is wrong.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

extern const char* const renderUsage;

// Every parameter of the table, for --list-parameters: ID, host name, range, default, unit and choices, as
// an aligned table or (json) as a JSON array of objects.
juce::String describeParameters (bool json);
