#include "ParameterLayout.h"

namespace
{
    constexpr int kVersionHint = 1;

    juce::ParameterID idFor (const char* id)
    {
        return { id, kVersionHint };
    }

    std::unique_ptr<juce::RangedAudioParameter> floatParam (const char* id, const char* name, float min, float max,
                                                            float def)
    {
        return std::make_unique<juce::AudioParameterFloat> (idFor (id), name, min, max, def);
    }

    std::unique_ptr<juce::RangedAudioParameter> intParam (const char* id, const char* name, int min, int max, int def)
    {
        return std::make_unique<juce::AudioParameterInt> (idFor (id), name, min, max, def);
    }

    std::unique_ptr<juce::RangedAudioParameter> boolParam (const char* id, const char* name, bool def,
                                                           bool meta = false)
    {
        return std::make_unique<juce::AudioParameterBool> (idFor (id), name, def,
                                                           juce::AudioParameterBoolAttributes().withMeta (meta));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (floatParam ("positionL", "PositionL", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("positionR", "PositionR", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("spread", "Spread", 0.0f, 100.0f, 50.0f));
    params.push_back (floatParam ("grainLen", "GrainLenght", 10.0f, 2000.0f, 80.0f));
    params.push_back (floatParam ("grainPitch", "GrainPitch", -200.0f, 200.0f, 100.0f));
    params.push_back (boolParam ("onOff", "OnOff", true));
    params.push_back (boolParam ("random", "Random", false));
    params.push_back (boolParam ("link", "Link", false, true));
    params.push_back (boolParam ("mono", "Mono", false, true));
    params.push_back (intParam ("voices", "Voices", 1, 10, 1));
    params.push_back (floatParam ("deltaPos", "GrainPos", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("deltaLen", "GrainLen", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("deltaPitch", "GrainPitch", 0.0f, 200.0f, 0.0f));
    params.push_back (floatParam ("dryWet", "DryWet", 0.0f, 100.0f, 100.0f));
    params.push_back (intParam ("windowType", "Window Type", 0, 4, 0));
    params.push_back (floatParam ("reverseChance", "Reverse Chance", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("outputGain", "Output Gain", 0.0f, 200.0f, 100.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        idFor ("lfoRate"), "LFO Rate", juce::NormalisableRange<float> (0.01f, 20.0f, 0.01f, 0.4f, false), 0.5f));
    params.push_back (floatParam ("lfoDepth", "LFO Depth", 0.0f, 100.0f, 50.0f));
    params.push_back (intParam ("lfoTarget", "LFO Target", 0, 2, 0));
    params.push_back (intParam ("lfoShape", "LFO Shape", 0, 2, 0));
    params.push_back (boolParam ("bpmSync", "BPM Sync", false));
    params.push_back (intParam ("bpmDiv", "BPM Div", 0, 7, 3));
    params.push_back (boolParam ("lfoOn", "LFO On", false));
    params.push_back (floatParam ("panScatter", "Pan Scatter", 0.0f, 100.0f, 0.0f));
    params.push_back (boolParam ("envFollow", "Env Follow", false));
    params.push_back (intParam ("envTarget", "Env Target", 0, 1, 0));
    params.push_back (floatParam ("envDepth", "Env Depth", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("regionStart", "Region Start", 0.0f, 100.0f, 0.0f));
    params.push_back (floatParam ("regionEnd", "Region End", 0.0f, 100.0f, 100.0f));

    return { params.begin(), params.end() };
}

const juce::StringArray& parameterIDs()
{
    static const juce::StringArray ids{ "positionL",     "positionR",  "spread",     "grainLen",    "grainPitch",
                                        "onOff",         "random",     "link",       "mono",        "voices",
                                        "deltaPos",      "deltaLen",   "deltaPitch", "dryWet",      "windowType",
                                        "reverseChance", "outputGain", "lfoRate",    "lfoDepth",    "lfoTarget",
                                        "lfoShape",      "bpmSync",    "bpmDiv",     "lfoOn",       "panScatter",
                                        "envFollow",     "envTarget",  "envDepth",   "regionStart", "regionEnd" };
    return ids;
}
