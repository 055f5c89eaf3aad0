#pragma once

#include "processor/PluginProcessor.h"
#include "support/PresetFolderFixture.h"
#include "support/ProcessorInspector.h"

// The preset folders of PresetFolderFixture, with helpers for tests that run the whole processor.
class PresetFixture : public PresetFolderFixture
{
protected:
    static float raw (const GranulatorAudioProcessor& p, const char* id) { return p.rawValue (id); }

    static void setRaw (GranulatorAudioProcessor& p, const char* id, float value) { p.setRawParameter (id, value); }

    // Every parameter's normalised value, in the processor's order.
    static std::vector<float> normalisedValues (GranulatorAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    static juce::MemoryBlock stateOf (GranulatorAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static juce::ValueTree stateTreeOf (GranulatorAudioProcessor& p)
    {
        const auto block = stateOf (p);
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }
};
