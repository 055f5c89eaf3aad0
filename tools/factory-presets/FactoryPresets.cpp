#include "FactoryPresets.h"

#include "presets/PresetActions.h"
#include "processor/ParameterLayout.h"

#include <initializer_list>
#include <utility>

namespace
{
    struct FactoryPreset
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> values; // raw values; the rest stay at defaults
    };

    // Window types: 0 trapezoid, 1 Hann, 2 Gauss, 3 expodec, 4 rexpodec. LFO targets: 0 position,
    // 1 pitch, 2 length; shapes: 0 sine, 1 triangle, 2 sample & hold. BPM divisions: 1 = 1/16, 4 = 1/2.
    // Pitch 100 plays at the source's speed. "Airy Pad" sorts first, so it is what a new instance starts on.
    const FactoryPreset kFactoryPresets[] = {
        { "Airy Pad",
          { { "positionL", 30.0f },
            { "positionR", 34.0f },
            { "spread", 85.0f },
            { "grainLen", 420.0f },
            { "random", 1.0f },
            { "voices", 8.0f },
            { "deltaPos", 25.0f },
            { "deltaLen", 40.0f },
            { "deltaPitch", 4.0f },
            { "dryWet", 65.0f },
            { "windowType", 1.0f },
            { "outputGain", 90.0f },
            { "lfoRate", 0.12f },
            { "lfoDepth", 20.0f },
            { "lfoOn", 1.0f },
            { "panScatter", 55.0f } } },
        { "Stutter Sixteenths",
          { { "positionL", 10.0f },
            { "positionR", 10.0f },
            { "grainLen", 125.0f },
            { "bpmSync", 1.0f },
            { "bpmDiv", 1.0f } } },
        { "Reverse Cloud",
          { { "positionL", 40.0f },
            { "positionR", 55.0f },
            { "spread", 100.0f },
            { "grainLen", 260.0f },
            { "random", 1.0f },
            { "voices", 10.0f },
            { "deltaPos", 60.0f },
            { "deltaLen", 50.0f },
            { "deltaPitch", 8.0f },
            { "dryWet", 75.0f },
            { "windowType", 2.0f },
            { "reverseChance", 85.0f },
            { "outputGain", 85.0f },
            { "panScatter", 80.0f } } },
        { "Octave Shimmer",
          { { "grainLen", 320.0f },
            { "grainPitch", 200.0f },
            { "voices", 6.0f },
            { "deltaPos", 15.0f },
            { "deltaPitch", 3.0f },
            { "dryWet", 45.0f },
            { "windowType", 1.0f },
            { "reverseChance", 10.0f },
            { "lfoRate", 0.3f },
            { "lfoDepth", 4.0f },
            { "lfoTarget", 1.0f },
            { "lfoOn", 1.0f },
            { "panScatter", 40.0f } } },
        { "Sub Drone",
          { { "positionL", 50.0f },
            { "positionR", 50.0f },
            { "grainLen", 900.0f },
            { "grainPitch", 50.0f },
            { "mono", 1.0f },
            { "voices", 5.0f },
            { "deltaPos", 10.0f },
            { "deltaLen", 30.0f },
            { "dryWet", 80.0f },
            { "windowType", 2.0f },
            { "regionStart", 20.0f },
            { "regionEnd", 60.0f } } },
        { "Tape Scrub",
          { { "positionL", 50.0f },
            { "positionR", 50.0f },
            { "grainLen", 150.0f },
            { "voices", 3.0f },
            { "deltaPos", 5.0f },
            { "dryWet", 90.0f },
            { "windowType", 3.0f },
            { "lfoRate", 0.25f },
            { "lfoDepth", 80.0f },
            { "lfoShape", 1.0f },
            { "lfoOn", 1.0f } } },
        { "Frozen Texture",
          { { "spread", 90.0f },
            { "grainLen", 600.0f },
            { "random", 1.0f },
            { "voices", 10.0f },
            { "deltaPos", 100.0f },
            { "deltaLen", 60.0f },
            { "deltaPitch", 3.0f },
            { "dryWet", 60.0f },
            { "windowType", 1.0f },
            { "outputGain", 90.0f },
            { "panScatter", 70.0f } } },
        { "Glitch Hold",
          { { "grainLen", 60.0f },
            { "random", 1.0f },
            { "voices", 4.0f },
            { "deltaPos", 40.0f },
            { "windowType", 4.0f },
            { "reverseChance", 30.0f },
            { "lfoRate", 4.0f },
            { "lfoDepth", 90.0f },
            { "lfoTarget", 2.0f },
            { "lfoShape", 2.0f },
            { "lfoOn", 1.0f },
            { "panScatter", 50.0f } } },
        { "Half-Bar Pulse",
          { { "positionL", 20.0f },
            { "positionR", 25.0f },
            { "voices", 2.0f },
            { "dryWet", 85.0f },
            { "windowType", 3.0f },
            { "bpmSync", 1.0f },
            { "bpmDiv", 4.0f },
            { "envFollow", 1.0f },
            { "envTarget", 1.0f },
            { "envDepth", 60.0f } } },
        { "Dynamic Scan",
          { { "positionL", 15.0f },
            { "positionR", 15.0f },
            { "grainLen", 180.0f },
            { "voices", 4.0f },
            { "deltaPos", 10.0f },
            { "dryWet", 80.0f },
            { "windowType", 1.0f },
            { "envFollow", 1.0f },
            { "envDepth", 70.0f },
            { "regionStart", 5.0f },
            { "regionEnd", 95.0f } } },
    };

    // Just enough of a processor to own the parameter tree the presets are written from.
    class ParameterHost : public juce::AudioProcessor
    {
    public:
        ParameterHost() : parameters (*this, nullptr, parameterStateType, createParameterLayout()) {}

        const juce::String getName() const override { return "FactoryPresets"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState parameters;
    };
} // namespace

int writeFactoryPresets (const juce::File& folder)
{
    folder.createDirectory();
    int written = 0;
    for (const auto& preset : kFactoryPresets)
    {
        ParameterHost host;
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = host.parameters.getParameter (id);
            jassert (parameter != nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        const auto file = folder.getChildFile (juce::String (preset.name) + ".mkln");
        if (writePresetFile (host.parameters, preset.name, "Factory", {}, file))
            ++written;
    }
    return written;
}

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : kFactoryPresets)
        names.add (preset.name);
    return names;
}
