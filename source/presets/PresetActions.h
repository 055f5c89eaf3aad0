#pragma once

#include <juce_core/juce_core.h>

class GranulatorAudioProcessor;

// The work behind the editor's "Save" and "Del" dialogs, run on the message thread from their
// completion callbacks once the user has confirmed.

// Saves the current sound as a preset in "User" under the typed name and makes it current.
// Returns false when nothing was done (a blank name), so the caller skips refreshing its list.
bool savePresetAs (GranulatorAudioProcessor& processor, const juce::String& typedName);

// Deletes the current preset's file (if a preset is current) and clears the current-preset bookkeeping.
void deleteCurrentPreset (GranulatorAudioProcessor& processor);
