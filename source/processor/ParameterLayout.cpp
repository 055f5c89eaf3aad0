/*
 * Builds the host-visible parameters from the rows of parameterTable. Each row's kind selects a
 * bool, int or float parameter, and all text conversion goes through the row's own toText and
 * fromText. createParameterLayout and parameterIDs walk the same table, so both list parameters in
 * the same order.
 */
#include "ParameterLayout.h"

namespace
{
    constexpr int kVersionHint = 1;

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& s)
    {
        const juce::ParameterID id{ s.id, kVersionHint };
        // The lambdas capture the row by reference, so each table row must outlive the parameter
        // built from it.
        auto toText = [&s] (float value, int maximumLength) {
            const auto text = s.toText (value);
            // A positive maximumLength truncates the row's text; 0 or less returns the text whole.
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
        auto fromText = [&s] (const juce::String& text) { return s.fromText (text); };

        switch (s.kind)
        {
        case ParamKind::toggle:
            // The default is on when the row's default is 0.5 or more. The value is shown as the
            // row's text for 0 or 1, and parsed text of 0.5 or more reads as on.
            return std::make_unique<juce::AudioParameterBool> (
                id, s.name, s.defaultValue >= 0.5f,
                juce::AudioParameterBoolAttributes()
                    .withMeta (s.meta)
                    .withStringFromValueFunction (
                        [toText] (bool v, int length) { return toText (v ? 1.0f : 0.0f, length); })
                    .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t) >= 0.5f; }));
        case ParamKind::integer:
            // Bounds and default are truncated to int, while parsed text is rounded, so "3.6"
            // becomes 4.
            return std::make_unique<juce::AudioParameterInt> (
                id, s.name, static_cast<int> (s.minimum), static_cast<int> (s.maximum),
                static_cast<int> (s.defaultValue),
                juce::AudioParameterIntAttributes()
                    .withStringFromValueFunction (
                        [toText] (int v, int length) { return toText (static_cast<float> (v), length); })
                    .withValueFromStringFunction (
                        [fromText] (const juce::String& t) { return juce::roundToInt (fromText (t)); }));
        case ParamKind::continuous:
            // Continuous rows fall through to the float parameter below, which takes its range
            // from the row.
            break;
        }
        return std::make_unique<juce::AudioParameterFloat> (
            id, s.name, s.range(), s.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (
                fromText));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    for (const auto& row : parameterTable())
        params.push_back (makeParameter (row));
    return { params.begin(), params.end() };
}

const juce::StringArray& parameterIDs()
{
    // Filled from the table on the first call, in the same order createParameterLayout registers
    // the parameters.
    static const juce::StringArray ids = [] {
        juce::StringArray result;
        for (const auto& row : parameterTable())
            result.add (row.id);
        return result;
    }();
    return ids;
}
