#include "ParameterState.h"

#include "PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
    const juce::Identifier kParamType{ "PARAM" };
    const juce::Identifier kIdProperty{ "id" };
    const juce::Identifier kValueProperty{ "value" };

    bool isUsableValue (const juce::var& value)
    {
        const auto v = static_cast<double> (value);
        return std::isfinite (v) && std::abs (v) <= static_cast<double> (std::numeric_limits<float>::max());
    }
} // namespace

void restoreParameterState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& newState)
{
    juce::ValueTree state (parameters.state.getType());
    state.copyPropertiesAndChildrenFrom (newState, nullptr);

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        bool mentioned = false;

        // The parameter tree binds every child carrying the ID, whatever its type, so check them all.
        for (auto child : state)
        {
            const auto& id = child[kIdProperty];
            if (! id.isString() || id.toString() != ranged->paramID)
                continue;
            mentioned = true;
            if (child.hasProperty (kValueProperty) && ! isUsableValue (child[kValueProperty]))
                child.setProperty (kValueProperty, current, nullptr);
        }

        if (! mentioned)
            state.appendChild (
                juce::ValueTree (kParamType, { { kIdProperty, ranged->paramID }, { kValueProperty, current } }),
                nullptr);
    }

    // The stored positions already hold whatever Link or Mono made of them. The values arrive one by
    // one (Link before the positions), so coupling them again on the way in would shift them.
    auto* granulator = dynamic_cast<GranulatorAudioProcessor*> (&parameters.processor);
    if (granulator != nullptr)
        granulator->beginParameterRestore();

    parameters.replaceState (state);

    if (granulator != nullptr)
        granulator->endParameterRestore();
}
