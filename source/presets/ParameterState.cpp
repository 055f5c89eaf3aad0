#include "ParameterState.h"

#include "io/StrictNumber.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
    const juce::Identifier kParamType{ "PARAM" };
    const juce::Identifier kIdProperty{ "id" };
    const juce::Identifier kValueProperty{ "value" };

    // A stored value as a number the parameter can take: text is read strictly (never by the framework's
    // lenient conversion), and what is not a finite 32-bit number is not a value.
    std::optional<double> usableValue (const juce::var& value)
    {
        const auto v = numberOf (value);
        if (! v.has_value() || std::abs (*v) > static_cast<double> (std::numeric_limits<float>::max()))
            return std::nullopt;
        return v;
    }
} // namespace

void restoreParameterState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& newState,
                            ParameterRestoreHooks* hooks)
{
    juce::ValueTree state (parameters.state.getType());
    state.copyPropertiesAndChildrenFrom (newState, nullptr);

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const bool keep = hooks == nullptr || hooks->keepsValueWhenMissing (ranged->getParameterIndex());
        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        const auto missingValue = keep ? current : ranged->convertFrom0to1 (ranged->getDefaultValue());
        bool mentioned = false;

        // The parameter tree binds every child carrying the ID, whatever its type, so check them all.
        for (auto child : state)
        {
            const auto& id = child[kIdProperty];
            if (! id.isString() || id.toString() != ranged->paramID)
                continue;
            mentioned = true;
            if (! child.hasProperty (kValueProperty))
                continue;
            // The tree is handed on with the number itself, so nothing reads the stored text again.
            const auto value = usableValue (child[kValueProperty]);
            child.setProperty (kValueProperty, value.has_value() ? *value : static_cast<double> (current), nullptr);
        }

        if (! mentioned)
            state.appendChild (
                juce::ValueTree (kParamType, { { kIdProperty, ranged->paramID }, { kValueProperty, missingValue } }),
                nullptr);
    }

    if (hooks != nullptr)
        hooks->beginParameterRestore();

    parameters.replaceState (state);

    if (hooks != nullptr)
        hooks->endParameterRestore();
}
