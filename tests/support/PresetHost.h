#pragma once

#include "factory-presets/ParameterHost.h"
#include "presets/PresetActions.h"

#include <vector>

// The preset library over the plug-in's parameter tree and nothing else: what the processor hands its
// preset manager, without the processor. Starts up as a plug-in instance does (folders, rescan, the first
// preset applied).
class PresetHost : public ParameterHost
{
public:
    PresetHost() { manager.startUp(); }

    // The editor's Save, with the loaded audio file's path as the processor's state tree holds it.
    PresetSaveResult save (const juce::String& typedName) { return savePresetAs (manager, audioPath, typedName); }

    float raw (const char* id) const
    {
        auto* p = parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setRaw (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::vector<float> normalisedValues()
    {
        std::vector<float> values;
        for (auto* parameter : getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    PresetManager manager{ parameters };
    juce::String audioPath{ "path" };
};
