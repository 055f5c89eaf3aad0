#pragma once

#include "ParameterRestoreHooks.h"
#include "PresetEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The preset library on disk and the current-preset bookkeeping (index, name, folder, the snapshot of
// normalised parameter values taken when the preset was applied, and the preset's audio path).
//
// It knows the parameters only through their tree: whoever owns the tree (the processor, a tool that writes
// presets, a test) hands it over, with the hooks that bracket a preset's arrival when the owner needs them.
//
// Threads: the message thread, and whichever thread the host restores its state on. The audio thread
// never touches it.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree, ParameterRestoreHooks* hooks = nullptr);

    // Creates the folders, moves stray presets into "Factory", rescans and applies the first preset.
    void startUp();

    juce::File getFolderDir (const juce::String& folder) const;
    void rescan();
    void loadPresetByIndex (int index);
    void captureSnapshot();

    // Parses a preset file and makes it the parameter state, setting presetAudioPath from it. Refuses
    // (returns false, changes nothing) a file that is missing, too large, not XML or not a preset. Does not
    // touch the current-preset bookkeeping; loadPresetByIndex does that.
    bool applyPresetFile (const juce::File& file);

    // Whether the file is a complete preset document that applyPresetFile would accept.
    static bool isReadablePreset (const juce::File& file);
    // The name a preset file was saved under (its "presetName", or its file name when it has none); empty
    // when the file is not a readable preset.
    static juce::String readStoredName (const juce::File& file);

    // Index of the first listed preset with exactly this name and folder, or -1.
    int findPreset (const juce::String& name, const juce::String& folder) const;

    // The preset root: "Audio/Presets/Velkaro/MoteKiln2" inside the user's application-data folder.
    static juce::File getRootDir();

    static const juce::String EXT;

    // Called whenever another preset becomes current (loaded, saved, deleted) or the bookkeeping is restored,
    // on the thread that made the change; the owner tells the host and the editor.
    std::function<void()> onCurrentPresetChanged;
    void currentPresetChanged();

    juce::AudioProcessorValueTreeState& parameters;
    juce::Array<PresetEntry> presets;
    int currentIndex = -1;
    juce::String currentName;
    juce::String currentFolder;
    juce::Array<float> snapshot;
    juce::String presetAudioPath;

private:
    ParameterRestoreHooks* restoreHooks;
};
