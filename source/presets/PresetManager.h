#pragma once

#include "PresetEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The preset library on disk and the current-preset bookkeeping (index, name, folder, the snapshot of
// normalised parameter values taken when the preset was applied, and the preset's audio path).
//
// Threads: the message thread, and whichever thread the host restores its state on. The audio thread
// never touches it.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree);

    // Creates the folders, moves stray presets into "Factory", rescans and applies the first preset.
    void startUp();

    juce::File getFolderDir (const juce::String& folder) const;
    void rescan();
    void loadPresetByIndex (int index);
    void captureSnapshot();

    // Parses a preset file and applies its parameter values; refuses a bad file without changing anything.
    bool applyPresetFile (const juce::File& file);

    // The preset root: "Audio/Presets/Velkaro/MoteKiln2" inside the user's application-data folder.
    static juce::File getRootDir();

    static const juce::String EXT;

    juce::AudioProcessorValueTreeState& parameters;
    juce::Array<PresetEntry> presets;
    int currentIndex = -1;
    juce::String currentName;
    juce::String currentFolder;
    juce::Array<float> snapshot;
    juce::String presetAudioPath;
};
