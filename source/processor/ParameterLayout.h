#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The thirty host-visible parameters, in the order the host lists them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The parameter IDs in registration order.
const juce::StringArray& parameterIDs();

// The state type of the parameter tree, also the root tag of a preset file.
inline const juce::Identifier parameterStateType{ "GranulatorParameters" };
