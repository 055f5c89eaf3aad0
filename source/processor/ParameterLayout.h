#pragma once

#include "ParameterTable.h"

// The thirty host-visible parameters, made from the parameter table in the order the host lists them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The parameter IDs in registration order.
const juce::StringArray& parameterIDs();
