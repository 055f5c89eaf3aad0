#pragma once

#include <juce_core/juce_core.h>

// The factory presets that ship in presets/Factory: each is the default parameter set with a few values
// changed, written through the same code as the editor's "Save". Regenerate the shipped files with
// motekiln2-factory-presets and add their new hashes to presets/Factory.sha256.
//
// Threads: the calling thread only (a command-line tool and a test).

// Writes every factory preset into the folder as <name>.mkln. Returns the number of files written.
int writeFactoryPresets (const juce::File& folder);

// The names of the factory presets, in the order they are defined.
juce::StringArray factoryPresetNames();
