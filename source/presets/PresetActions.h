#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GranulatorAudioProcessor;

// The work behind the editor's "Save" and "Del" dialogs, run on the message thread from their
// completion callbacks once the user has confirmed.

// Saves the current sound as a preset in "User" under the typed name (made safe by cleanPresetName) and
// makes it current. Returns false when nothing was done (a name with nothing usable in it), so the caller
// skips refreshing its list.
bool savePresetAs (GranulatorAudioProcessor& processor, const juce::String& typedName);

// Deletes the current preset's file (if a preset is current) and clears the current-preset bookkeeping.
void deleteCurrentPreset (GranulatorAudioProcessor& processor);

// The name a typed preset name is saved under, such that name + ".mkln" is a plain file name that lands
// directly in the preset folder on every platform: surrounding white space is trimmed; path separators,
// the characters  : * ? " < > |  and control characters become "_"; leading dots (hidden files, "..")
// and trailing dots and spaces are removed; a Windows device name (CON, NUL, COM1, ...) before the first dot
// gets a "_" after it; the name is shortened to fit a 255-byte file name. Empty when nothing usable is left.
juce::String cleanPresetName (const juce::String& typedName);

// Writes the parameter state (values brought up to date under the tree's lock) as a preset file with the
// given name, folder and audio path on its root. Returns false if the file could not be written.
bool writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                      const juce::String& folder, const juce::String& audioPath, const juce::File& target);
