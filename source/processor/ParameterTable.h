#pragma once

#include "presets/ParameterState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

// The host-visible parameters, each declared once: its ID (stored in host projects, saved states
// and preset files, so never renamed), the name a host lists, its kind, range, skew, default, unit and,
// for the choice-like ones, the labels of its values. Everything else (the parameter layout, the
// processor's reads and change routing, the editor's bindings, the renderer and the factory presets)
// refers to a row of this table through `Param`, never to a string literal or a bare number.
//
// Threads: the table is constant; any thread may read it. findParam allocates nothing.

// The parameters in the order the host lists them (also the order of a preset snapshot).
enum class Param : int
{
    positionL,
    positionR,
    spread,
    grainLen,
    grainPitch,
    onOff,
    random,
    link,
    mono,
    voices,
    deltaPos,
    deltaLen,
    deltaPitch,
    dryWet,
    windowType,
    reverseChance,
    outputGain,
    lfoRate,
    lfoDepth,
    lfoTarget,
    lfoShape,
    bpmSync,
    bpmDiv,
    lfoOn,
    panScatter,
    envFollow,
    envTarget,
    envDepth,
    regionStart,
    regionEnd,
    // Appended later: stored data without them loads their defaults.
    pitchQuantize,
    density,
    feedback
};

constexpr int kNumParameters = 33;
// The parameters every preset and saved state has held; the ones after them are new, and a preset or
// state that does not mention them leaves them at their defaults (which sound as before they existed).
constexpr int kNumOriginalParameters = 30;

// The values of the choice-like parameters, in the order of their labels.
enum class WindowType : int
{
    trapezoid,
    hann,
    gauss,
    expodec,
    rexpodec
};

enum class LfoShape : int
{
    sine,
    triangle,
    sampleAndHold
};

enum class LfoTarget : int
{
    position,
    pitch,
    length
};

enum class EnvTarget : int
{
    position,
    level
};

enum class PitchQuantize : int
{
    off,
    semitones,
    major,
    minor,
    pentatonic,
    fifths
};

enum class BpmDivision : int
{
    thirtySecond,
    sixteenth,
    eighth,
    quarter,
    half,
    oneBar,
    twoBars,
    fourBars
};

// How a parameter is stored: a float with a 0.01 step, an int with step 1, or a bool.
enum class ParamKind
{
    continuous,
    integer,
    toggle
};

enum class ParamUnit
{
    none,
    percent,
    milliseconds,
    hertz
};

// A unit's name as hosts, the editor and the renderer show it: "%", "ms", "Hz", or empty.
const char* unitName (ParamUnit unit) noexcept;

struct ParameterSpec
{
    Param param;
    const char* id;
    const char* name;
    ParamKind kind;
    float minimum, maximum, defaultValue;
    float skew;
    ParamUnit unit;
    const char* const* labels; // choice labels, one per integer value from 0; nullptr for the others
    int numLabels;
    bool meta; // changes other parameters (Link and Mono)

    // The stored range: 0.01 steps for floats, whole numbers for ints, 0/1 for bools.
    juce::NormalisableRange<float> range() const;

    // What a host and the editor show: "80.00 ms", "100.00 %", "3.54 Hz", "Hann", "1/4", "on", "4".
    juce::String toText (float value) const;

    // Reads what a user types ("250 ms", "1 s", "2 kHz", "50 %", "250", "Rexpodec", "1/8", "on"), clamped to
    // the range; nothing for text that is no value of this parameter ("abc", "5 Hz" for a length).
    std::optional<float> parseText (const juce::String& text) const;
    // The same for a host's text field, which must get a value: the minimum where parseText has none.
    float fromText (const juce::String& text) const;

    juce::StringArray choiceLabels() const;
    bool isChoice() const noexcept { return numLabels > 0; }
};

const std::array<ParameterSpec, kNumParameters>& parameterTable() noexcept;

inline const ParameterSpec& spec (Param p) noexcept
{
    return parameterTable()[static_cast<size_t> (p)];
}

inline const char* idOf (Param p) noexcept
{
    return spec (p).id;
}

// The parameter with this ID, if there is one. Allocates nothing, so the audio thread may call it.
std::optional<Param> findParam (const juce::String& id) noexcept;

// Which parameter each choice enum belongs to.
template <typename Choice> struct ChoiceParam;
template <> struct ChoiceParam<WindowType>
{
    static constexpr Param param = Param::windowType;
};
template <> struct ChoiceParam<LfoShape>
{
    static constexpr Param param = Param::lfoShape;
};
template <> struct ChoiceParam<LfoTarget>
{
    static constexpr Param param = Param::lfoTarget;
};
template <> struct ChoiceParam<EnvTarget>
{
    static constexpr Param param = Param::envTarget;
};
template <> struct ChoiceParam<BpmDivision>
{
    static constexpr Param param = Param::bpmDiv;
};
template <> struct ChoiceParam<PitchQuantize>
{
    static constexpr Param param = Param::pitchQuantize;
};

// A raw value of a choice parameter as its enum: truncated, then kept within the labels.
template <typename Choice> Choice choiceFromRaw (float raw) noexcept
{
    const auto& s = spec (ChoiceParam<Choice>::param);
    const int index = std::isfinite (raw) ? static_cast<int> (raw) : 0;
    return static_cast<Choice> (juce::jlimit (0, s.numLabels - 1, index));
}
