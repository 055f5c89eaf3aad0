#include "PresetActions.h"

#include "processor/PluginProcessor.h"

bool savePresetAs (GranulatorAudioProcessor&, const juce::String& typedName)
{
    return typedName.trim().isNotEmpty();
}

void deleteCurrentPreset (GranulatorAudioProcessor&) {}
