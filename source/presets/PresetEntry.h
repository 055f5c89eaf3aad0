#pragma once

#include <juce_core/juce_core.h>

// One listed preset: the folder it lies in, its name (the file name without extension) and the file.
struct PresetEntry
{
    juce::String folder;
    juce::String name;
    juce::File file;
};
