/*
 * Holds one constant row per parameter, in the order of `Param`, and the functions that read it.
 * `spec(p)` indexes this table by enum value, so each row's position must equal its `param`.
 * `findParam` looks rows up by ID through a sorted pointer index, which is built the first time it
 * is called. `range`, `toText` and `parseText` turn a row's kind, limits, unit and labels into a
 * JUCE range, display text and parsed values. `fromText` is `parseText` with the minimum as
 * fallback.
 */
#include "ParameterTable.h"

#include "io/StrictNumber.h"

#include <cstring>

namespace
{
    // `kFloatStep` is the step of every continuous range, and `kFloatDecimals` is the number of
    // digits `toText` prints after the point.
    constexpr float kFloatStep = 0.01f;
    constexpr int kFloatDecimals = 2;

    // Each label array lists the values from 0 upward, in the order of the matching enum in the
    // header. `toText` picks label `index - minimum`, and `parseText` maps label i back to
    // `minimum + i`.
    const char* const kWindowLabels[] = { "Trapezoid", "Hann", "Gauss", "Expodec", "Rexpodec" };
    const char* const kLfoShapeLabels[] = { "Sine", "Triangle", "S & H" };
    const char* const kLfoTargetLabels[] = { "Position", "Pitch", "Length" };
    const char* const kEnvTargetLabels[] = { "Position", "Level" };
    const char* const kBpmDivisionLabels[] = { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bar", "4 bar" };
    const char* const kPitchQuantizeLabels[] = { "Off", "Semitones", "Major", "Minor", "Pentatonic", "Fifths" };

    // Short aliases that keep each table row on one line.
    constexpr auto F = ParamKind::continuous;
    constexpr auto I = ParamKind::integer;
    constexpr auto B = ParamKind::toggle;
    constexpr auto pct = ParamUnit::percent;
    constexpr auto ms = ParamUnit::milliseconds;
    constexpr auto hz = ParamUnit::hertz;
    constexpr auto none = ParamUnit::none;

    // Deduces the array's length at compile time, so a row's `numLabels` always matches its label
    // array.
    template <size_t N> constexpr int count (const char* const (&)[N])
    {
        return static_cast<int> (N);
    }

    // clang-format off
    const std::array<ParameterSpec, kNumParameters> kTable{ {
        // param                 id               name              kind  min     max     default skew  unit  labels              numLabels                   meta
        { Param::positionL,     "positionL",     "PositionL",      F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::positionR,     "positionR",     "PositionR",      F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::spread,        "spread",        "Spread",         F,    0.0f,   100.0f,  50.0f,  1.0f, pct,  nullptr,            0,                          false },
        { Param::grainLen,      "grainLen",      "GrainLength",    F,    10.0f,  2000.0f, 80.0f,  1.0f, ms,   nullptr,            0,                          false },
        { Param::grainPitch,    "grainPitch",    "GrainPitch",     F,    -200.0f, 200.0f, 100.0f, 1.0f, pct,  nullptr,            0,                          false },
        { Param::onOff,         "onOff",         "OnOff",          B,    0.0f,   1.0f,    1.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::random,        "random",        "Random",         B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::link,          "link",          "Link",           B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          true  },
        { Param::mono,          "mono",          "Mono",           B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          true  },
        { Param::voices,        "voices",        "Voices",         I,    1.0f,   10.0f,   1.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::deltaPos,      "deltaPos",      "GrainPosVar",    F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::deltaLen,      "deltaLen",      "GrainLenVar",    F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::deltaPitch,    "deltaPitch",    "GrainPitchVar",  F,    0.0f,   200.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::dryWet,        "dryWet",        "DryWet",         F,    0.0f,   100.0f,  100.0f, 1.0f, pct,  nullptr,            0,                          false },
        { Param::windowType,    "windowType",    "Window Type",    I,    0.0f,   4.0f,    0.0f,   1.0f, none, kWindowLabels,      count (kWindowLabels),      false },
        { Param::reverseChance, "reverseChance", "Reverse Chance", F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::outputGain,    "outputGain",    "Output Gain",    F,    0.0f,   200.0f,  100.0f, 1.0f, pct,  nullptr,            0,                          false },
        { Param::lfoRate,       "lfoRate",       "LFO Rate",       F,    0.01f,  20.0f,   0.5f,   0.4f, hz,   nullptr,            0,                          false },
        { Param::lfoDepth,      "lfoDepth",      "LFO Depth",      F,    0.0f,   100.0f,  50.0f,  1.0f, pct,  nullptr,            0,                          false },
        { Param::lfoTarget,     "lfoTarget",     "LFO Target",     I,    0.0f,   2.0f,    0.0f,   1.0f, none, kLfoTargetLabels,   count (kLfoTargetLabels),   false },
        { Param::lfoShape,      "lfoShape",      "LFO Shape",      I,    0.0f,   2.0f,    0.0f,   1.0f, none, kLfoShapeLabels,    count (kLfoShapeLabels),    false },
        { Param::bpmSync,       "bpmSync",       "BPM Sync",       B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::bpmDiv,        "bpmDiv",        "BPM Div",        I,    0.0f,   7.0f,    3.0f,   1.0f, none, kBpmDivisionLabels, count (kBpmDivisionLabels), false },
        { Param::lfoOn,         "lfoOn",         "LFO On",         B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::panScatter,    "panScatter",    "Pan Scatter",    F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::envFollow,     "envFollow",     "Env Follow",     B,    0.0f,   1.0f,    0.0f,   1.0f, none, nullptr,            0,                          false },
        { Param::envTarget,     "envTarget",     "Env Target",     I,    0.0f,   1.0f,    0.0f,   1.0f, none, kEnvTargetLabels,   count (kEnvTargetLabels),   false },
        { Param::envDepth,      "envDepth",      "Env Depth",      F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::regionStart,   "regionStart",   "Region Start",   F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
        { Param::regionEnd,     "regionEnd",     "Region End",     F,    0.0f,   100.0f,  100.0f, 1.0f, pct,  nullptr,            0,                          false },
        { Param::pitchQuantize, "pitchQuantize", "PitchQuantize",  I,    0.0f,   5.0f,    0.0f,   1.0f, none, kPitchQuantizeLabels, count (kPitchQuantizeLabels), false },
        { Param::density,       "density",       "Density",        F,    1.0f,   100.0f,  100.0f, 1.0f, pct,  nullptr,            0,                          false },
        { Param::feedback,      "feedback",      "Feedback",       F,    0.0f,   100.0f,  0.0f,   1.0f, pct,  nullptr,            0,                          false },
    } };
    // clang-format on

    // Sorted by ID once, so a lookup by ID is a binary search over the raw text.
    struct IdIndex
    {
        // Points at every row and then sorts by `strcmp` of the IDs, which are all distinct, so
        // the order is total. This gives `findParam` the ascending order that `std::lower_bound`
        // needs.
        IdIndex()
        {
            for (size_t i = 0; i < kTable.size(); ++i)
                order[i] = &kTable[i];
            std::sort (order.begin(), order.end(),
                       [] (const ParameterSpec* a, const ParameterSpec* b) { return std::strcmp (a->id, b->id) < 0; });
        }

        // Pointers into `kTable`, which has static storage, so they stay valid for the program's
        // life.
        std::array<const ParameterSpec*, kNumParameters> order{};
    };

    // Gives " %", " ms" or " Hz" with a leading space, and nothing for a parameter without a unit,
    // so a unitless value never ends in a space.
    juce::String unitSuffix (ParamUnit unit)
    {
        const juce::String name (unitName (unit));
        return name.isEmpty() ? name : " " + name;
    }
} // namespace

const std::array<ParameterSpec, kNumParameters>& parameterTable() noexcept
{
    // These fail the build if a `Param` is appended without raising `kNumParameters`, or if the
    // original set changes without `kNumOriginalParameters`.
    static_assert (static_cast<int> (Param::feedback) + 1 == kNumParameters);
    static_assert (static_cast<int> (Param::regionEnd) + 1 == kNumOriginalParameters);
    return kTable;
}

std::optional<Param> findParam (const juce::String& id) noexcept
{
    // A function-local static, so the sort runs once, on the first call, with initialisation
    // serialised by the language. Every later call only reads `order`.
    static const IdIndex index;
    const char* text = id.toRawUTF8();
    // `lower_bound` finds the first ID not less than the text, and the exact compare below rejects
    // near matches. Example: "dens" lands on "density", the `strcmp` differs, and the result is
    // nothing. Matching is case-sensitive.
    const auto found =
        std::lower_bound (index.order.begin(), index.order.end(), text,
                          [] (const ParameterSpec* s, const char* t) { return std::strcmp (s->id, t) < 0; });
    if (found != index.order.end() && std::strcmp ((*found)->id, text) == 0)
        return (*found)->param;
    return std::nullopt;
}

// A continuous parameter gets the 0.01 step and its skew, for example `lfoRate` with skew 0.4.
// Integer and toggle parameters fall through to a step of 1 with no skew.
juce::NormalisableRange<float> ParameterSpec::range() const
{
    switch (kind)
    {
    case ParamKind::continuous:
        return { minimum, maximum, kFloatStep, skew };
    case ParamKind::integer:
    case ParamKind::toggle:
        break;
    }
    return { minimum, maximum, 1.0f };
}

// Gives an empty array when the parameter has no labels, since `numLabels` is 0.
juce::StringArray ParameterSpec::choiceLabels() const
{
    juce::StringArray result;
    for (int i = 0; i < numLabels; ++i)
        result.add (labels[i]);
    return result;
}

juce::String ParameterSpec::toText (float value) const
{
    switch (kind)
    {
    case ParamKind::toggle:
        // Values at or above the midpoint of 0..1 count as on.
        return value >= 0.5f ? "on" : "off";
    case ParamKind::integer:
    {
        // Rounds to the nearest whole number, then offsets by the minimum and clamps to the
        // labels. Example: `bpmDiv` 3.4 rounds to 3 and shows "1/4", and 9 clamps to 7 and shows
        // "4 bar".
        const int index = juce::roundToInt (value);
        if (isChoice())
            return labels[juce::jlimit (0, numLabels - 1, index - static_cast<int> (minimum))];
        // An integer parameter without labels, such as `voices`, shows the bare number, for
        // example "4".
        return juce::String (index);
    }
    case ParamKind::continuous:
        break;
    }
    // For example, a `grainLen` of 80 gives "80.00 ms", and a `lfoRate` of 3.5417 gives "3.54 Hz".
    return juce::String (value, kFloatDecimals) + unitSuffix (unit);
}

const char* unitName (ParamUnit unit) noexcept
{
    switch (unit)
    {
    case ParamUnit::percent:
        return "%";
    case ParamUnit::milliseconds:
        return "ms";
    case ParamUnit::hertz:
        return "Hz";
    case ParamUnit::none:
        break;
    }
    return "";
}

std::optional<float> ParameterSpec::parseText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    // The words are matched without regard to case. Otherwise any non-zero number that
    // `parseStrictNumber` accepts reads as on: "2" gives 1.0 and "0" gives 0.0. Text it rejects
    // gives nothing.
    if (kind == ParamKind::toggle)
    {
        if (trimmed.equalsIgnoreCase ("on") || trimmed.equalsIgnoreCase ("yes") || trimmed.equalsIgnoreCase ("true"))
            return 1.0f;
        if (trimmed.equalsIgnoreCase ("off") || trimmed.equalsIgnoreCase ("no") || trimmed.equalsIgnoreCase ("false"))
            return 0.0f;
        const auto number = parseStrictNumber (trimmed);
        return number.has_value() ? std::optional<float> (*number != 0.0 ? 1.0f : 0.0f) : std::nullopt;
    }

    // Labels are tried before numbers, so "1/8" reads as the label at index 2 rather than the
    // number 1 with a "/8" suffix that would be rejected.
    for (int i = 0; i < numLabels; ++i)
        if (trimmed.equalsIgnoreCase (labels[i]))
            return minimum + static_cast<float> (i);

    // A number with the parameter's unit or a larger one after it: "250 ms", "1 s", "2 kHz", "50 %".
    juce::String rest;
    // Everything after the leading number is left in `rest` for the unit check below.
    const auto number = parseLeadingNumber (trimmed, &rest);
    if (! number.has_value())
        return std::nullopt;
    // The suffix is lowercased and its spaces removed, so "2 kHz", "2khz" and "2 K Hz" all compare
    // as "khz".
    const auto suffix = rest.toLowerCase().removeCharacters (" ");
    double factor = 1.0;
    // With no suffix, the number is taken in the parameter's own unit. Seconds scale a length by
    // 1000, so "1 s" gives 1000 ms, and kilohertz scale a rate, so "2 kHz" gives 2000 and then
    // clamps to 20. Any other suffix must equal the unit's own name, so "5 Hz" for a length gives
    // nothing. A unitless parameter, whose name is empty, rejects every suffix.
    if (suffix.isNotEmpty())
    {
        if (unit == ParamUnit::milliseconds && (suffix == "s" || suffix == "sec"))
            factor = 1000.0;
        else if (unit == ParamUnit::hertz && suffix == "khz")
            factor = 1000.0;
        else if (suffix != juce::String (unitName (unit)).toLowerCase())
            return std::nullopt;
    }
    const auto value = static_cast<float> (*number * factor);
    // A product that overflows to infinity, or a NaN, is refused rather than clamped to a limit.
    if (! std::isfinite (value))
        return std::nullopt;
    // In-range numbers pass through unchanged; others stick to the nearer limit, for example
    // "3000" for `grainLen` gives 2000.
    return juce::jlimit (minimum, maximum, value);
}

float ParameterSpec::fromText (const juce::String& text) const
{
    // What the host types in its own field: text that is not a value of this parameter gives its minimum,
    // as it always has.
    return parseText (text).value_or (minimum);
}
