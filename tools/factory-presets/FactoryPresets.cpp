/*
 * Each factory preset is built from a fresh ParameterHost that starts on the layout's defaults.
 * Its raw values are converted to normalised form and set on the host, and the host's parameter
 * tree is then saved through writePresetFile as one file in the target folder. kFactoryPresets is
 * the single list that both writeFactoryPresets and factoryPresetNames walk, so the files are
 * attempted in the same order and number as the names are returned.
 */
#include "FactoryPresets.h"

#include "ParameterHost.h"

#include "presets/PresetActions.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"

#include <initializer_list>
#include <utility>

namespace
{
    // One preset: the name it is saved under and the raw parameter values that differ from the
    // defaults.
    struct FactoryPreset
    {
        // Used both as the file stem ("<name>.mkln") and as the preset name passed to
        // writePresetFile, so two presets with the same name would write to the same file.
        const char* name;
        std::initializer_list<std::pair<Param, float>> values; // raw values; the rest stay at defaults
    };

    // Turns a choice enumerator into the raw value a choice parameter holds, its integer index; an
    // enumerator whose integer is 2 gives 2.0f. This relies on each enumerator's integer matching
    // the position of its choice in the parameter.
    template <typename Choice> constexpr float raw (Choice choice)
    {
        return static_cast<float> (static_cast<int> (choice));
    }

    // Pitch 100 plays at the source's speed. "Airy Pad" sorts first, so it is what a new instance starts on.
    const FactoryPreset kFactoryPresets[] = {
        { "Airy Pad",
          { { Param::positionL, 30.0f },
            { Param::positionR, 34.0f },
            { Param::spread, 85.0f },
            { Param::grainLen, 420.0f },
            { Param::random, 1.0f },
            { Param::voices, 8.0f },
            { Param::deltaPos, 25.0f },
            { Param::deltaLen, 40.0f },
            { Param::deltaPitch, 4.0f },
            { Param::dryWet, 65.0f },
            { Param::windowType, raw (WindowType::hann) },
            { Param::outputGain, 90.0f },
            { Param::lfoRate, 0.12f },
            { Param::lfoDepth, 20.0f },
            { Param::lfoOn, 1.0f },
            { Param::panScatter, 55.0f } } },
        { "Stutter Sixteenths",
          { { Param::positionL, 10.0f },
            { Param::positionR, 10.0f },
            { Param::grainLen, 125.0f },
            { Param::bpmSync, 1.0f },
            { Param::bpmDiv, raw (BpmDivision::sixteenth) } } },
        { "Reverse Cloud",
          { { Param::positionL, 40.0f },
            { Param::positionR, 55.0f },
            { Param::spread, 100.0f },
            { Param::grainLen, 260.0f },
            { Param::random, 1.0f },
            { Param::voices, 10.0f },
            { Param::deltaPos, 60.0f },
            { Param::deltaLen, 50.0f },
            { Param::deltaPitch, 8.0f },
            { Param::dryWet, 75.0f },
            { Param::windowType, raw (WindowType::gauss) },
            { Param::reverseChance, 85.0f },
            { Param::outputGain, 85.0f },
            { Param::panScatter, 80.0f } } },
        { "Octave Shimmer",
          { { Param::grainLen, 320.0f },
            { Param::grainPitch, 200.0f },
            { Param::voices, 6.0f },
            { Param::deltaPos, 15.0f },
            { Param::deltaPitch, 3.0f },
            { Param::dryWet, 45.0f },
            { Param::windowType, raw (WindowType::hann) },
            { Param::reverseChance, 10.0f },
            { Param::lfoRate, 0.3f },
            { Param::lfoDepth, 4.0f },
            { Param::lfoTarget, raw (LfoTarget::pitch) },
            { Param::lfoOn, 1.0f },
            { Param::panScatter, 40.0f } } },
        { "Sub Drone",
          { { Param::positionL, 50.0f },
            { Param::positionR, 50.0f },
            { Param::grainLen, 900.0f },
            { Param::grainPitch, 50.0f },
            { Param::mono, 1.0f },
            { Param::voices, 5.0f },
            { Param::deltaPos, 10.0f },
            { Param::deltaLen, 30.0f },
            { Param::dryWet, 80.0f },
            { Param::windowType, raw (WindowType::gauss) },
            { Param::regionStart, 20.0f },
            { Param::regionEnd, 60.0f } } },
        { "Tape Scrub",
          { { Param::positionL, 50.0f },
            { Param::positionR, 50.0f },
            { Param::grainLen, 150.0f },
            { Param::voices, 3.0f },
            { Param::deltaPos, 5.0f },
            { Param::dryWet, 90.0f },
            { Param::windowType, raw (WindowType::expodec) },
            { Param::lfoRate, 0.25f },
            { Param::lfoDepth, 80.0f },
            { Param::lfoShape, raw (LfoShape::triangle) },
            { Param::lfoOn, 1.0f } } },
        { "Frozen Texture",
          { { Param::spread, 90.0f },
            { Param::grainLen, 600.0f },
            { Param::random, 1.0f },
            { Param::voices, 10.0f },
            { Param::deltaPos, 100.0f },
            { Param::deltaLen, 60.0f },
            { Param::deltaPitch, 3.0f },
            { Param::dryWet, 60.0f },
            { Param::windowType, raw (WindowType::hann) },
            { Param::outputGain, 90.0f },
            { Param::panScatter, 70.0f } } },
        { "Glitch Hold",
          { { Param::grainLen, 60.0f },
            { Param::random, 1.0f },
            { Param::voices, 4.0f },
            { Param::deltaPos, 40.0f },
            { Param::windowType, raw (WindowType::rexpodec) },
            { Param::reverseChance, 30.0f },
            { Param::lfoRate, 4.0f },
            { Param::lfoDepth, 90.0f },
            { Param::lfoTarget, raw (LfoTarget::length) },
            { Param::lfoShape, raw (LfoShape::sampleAndHold) },
            { Param::lfoOn, 1.0f },
            { Param::panScatter, 50.0f } } },
        { "Half-Bar Pulse",
          { { Param::positionL, 20.0f },
            { Param::positionR, 25.0f },
            { Param::voices, 2.0f },
            { Param::dryWet, 85.0f },
            { Param::windowType, raw (WindowType::expodec) },
            { Param::bpmSync, 1.0f },
            { Param::bpmDiv, raw (BpmDivision::half) },
            { Param::envFollow, 1.0f },
            { Param::envTarget, raw (EnvTarget::level) },
            { Param::envDepth, 60.0f } } },
        { "Dynamic Scan",
          { { Param::positionL, 15.0f },
            { Param::positionR, 15.0f },
            { Param::grainLen, 180.0f },
            { Param::voices, 4.0f },
            { Param::deltaPos, 10.0f },
            { Param::dryWet, 80.0f },
            { Param::windowType, raw (WindowType::hann) },
            { Param::envFollow, 1.0f },
            { Param::envDepth, 70.0f },
            { Param::regionStart, 5.0f },
            { Param::regionEnd, 95.0f } } },
        { "In-Key Shimmer",
          { { Param::positionL, 20.0f },
            { Param::positionR, 45.0f },
            { Param::grainLen, 260.0f },
            { Param::voices, 8.0f },
            { Param::deltaPos, 40.0f },
            { Param::deltaPitch, 120.0f },
            { Param::deltaLen, 50.0f },
            { Param::dryWet, 70.0f },
            { Param::windowType, raw (WindowType::hann) },
            { Param::panScatter, 60.0f },
            { Param::pitchQuantize, raw (PitchQuantize::major) } } },
        { "Sparse Dust",
          { { Param::positionL, 10.0f },
            { Param::positionR, 60.0f },
            { Param::grainLen, 35.0f },
            { Param::voices, 4.0f },
            { Param::random, 1.0f },
            { Param::deltaPitch, 40.0f },
            { Param::dryWet, 60.0f },
            { Param::windowType, raw (WindowType::expodec) },
            { Param::reverseChance, 30.0f },
            { Param::panScatter, 90.0f },
            { Param::density, 12.0f },
            { Param::pitchQuantize, raw (PitchQuantize::pentatonic) } } },
        { "Feedback Wash",
          { { Param::positionL, 40.0f },
            { Param::positionR, 70.0f },
            { Param::grainLen, 420.0f },
            { Param::voices, 7.0f },
            { Param::deltaPos, 60.0f },
            { Param::deltaPitch, 25.0f },
            { Param::deltaLen, 60.0f },
            { Param::dryWet, 65.0f },
            { Param::windowType, raw (WindowType::gauss) },
            { Param::panScatter, 50.0f },
            { Param::feedback, 70.0f },
            { Param::pitchQuantize, raw (PitchQuantize::fifths) } } },
    };
} // namespace

// Returns only the count of files whose write succeeded, so a caller can compare it with
// factoryPresetNames().size() to detect any failure.
int writeFactoryPresets (const juce::File& folder)
{
    // The result is not checked here; if the folder cannot be made, each writePresetFile call
    // fails and the returned count comes out short.
    folder.createDirectory();
    int written = 0;
    for (const auto& preset : kFactoryPresets)
    {
        // A new host per preset means every preset starts from the layout defaults, and no value
        // set for one preset carries into the next.
        ParameterHost host;
        for (const auto& [id, value] : preset.values)
        {
            // idOf gives the string ID the tree registers the parameter under; the jassert
            // catches, in debug builds, a table entry with no matching parameter.
            auto* parameter = host.parameters.getParameter (idOf (id));
            jassert (parameter != nullptr);
            // Presets hold raw values, but setValueNotifyingHost takes the normalised 0..1 form;
            // for a linear 0 to 100 range, 65 becomes 0.65. JUCE's convertTo0to1 clamps, so a
            // value outside the range ends up saved as the nearest end of the range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        const auto file = folder.getChildFile (juce::String (preset.name) + ".mkln");
        // A file counts as written only when writePresetFile reports success.
        if (writePresetFile (host.parameters, preset.name, "Factory", {}, file))
            ++written;
    }
    return written;
}

// Walks the same array as writeFactoryPresets, so the names come in definition order and their
// count is the number of files expected.
juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : kFactoryPresets)
        names.add (preset.name);
    return names;
}
