#include "PresetManager.h"

const juce::String PresetManager::EXT { ".mkln" };

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree) : parameters (parameterTree) {}

juce::File PresetManager::getRootDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Audio/Presets/Velkaro/MoteKiln2");
}

void PresetManager::startUp() {}

juce::File PresetManager::getFolderDir (const juce::String& folder) const
{
    return folder.isEmpty() ? getRootDir() : getRootDir().getChildFile (folder);
}

void PresetManager::rescan() {}

void PresetManager::loadPresetByIndex (int) {}

void PresetManager::captureSnapshot() {}

bool PresetManager::applyPresetFile (const juce::File&)
{
    return false;
}
