#pragma once

#include "ParameterRestoreHooks.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The state type of the parameter tree, also the root tag of a preset file.
inline const juce::Identifier parameterStateType{ "GranulatorParameters" };

// Makes a tree read from a preset file or a host state the parameter tree's new state.
//
// The framework's own replaceState resets every parameter the new tree does not mention to its default
// and takes NaN or infinite values as they come. Here the tree is copied under the parameter tree's own
// type; parameters it does not mention get a "PARAM" child holding their current value, so they keep it
// (or, where the hooks say so, their default);
// values that are not finite 32-bit numbers are replaced by the parameter's current value. A "PARAM"
// child without a "value" still resets its parameter to the default, and children whose ID names no
// parameter stay in the state untouched. Parameter listeners fire for every change; the hooks, when given,
// are told before and after the replacement.
//
// Threads: whichever thread restores state or applies a preset (message thread or the host's state
// thread); the parameter tree takes its own lock.
void restoreParameterState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& newState,
                            ParameterRestoreHooks* hooks = nullptr);
