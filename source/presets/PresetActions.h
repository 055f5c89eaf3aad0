#pragma once

#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The work behind the editor's "Save" and "Del" dialogs, run on the message thread from their
// completion callbacks once the user has confirmed.

// What a save did: true once the preset is on disk, read back and current. When it is false, `error` is
// empty if there was nothing to do (a name with nothing usable in it) and otherwise says in one line why
// the file could not be written; the previous current preset is then left as it was.
struct PresetSaveResult
{
    bool saved = false;
    juce::String error;

    explicit operator bool() const noexcept { return saved; }
};

// Saves the current sound as a preset in "User" and makes it current. The file name is the typed name made
// safe by cleanPresetName; the file keeps the typed name (trimmed) as its "presetName". When that file
// name already belongs to a preset stored under a different name, the new preset gets the next free
// file name ("q_r 2.mkln") instead of replacing it; a preset saved again under exactly its own name is
// replaced. `audioPath` is the loaded audio file's path; it is stored only when it is absolute.
PresetSaveResult savePresetAs (PresetManager& manager, const juce::String& audioPath, const juce::String& typedName);

// Deletes the current preset's file (if a preset is current) and clears the current-preset bookkeeping.
void deleteCurrentPreset (PresetManager& manager);

// Puts back every factory preset that is missing from "Factory" or differs from the one shipped with the
// plug-in (never touching any other folder), rescans and keeps the current preset's bookkeeping. Returns how
// many files it wrote.
int restoreFactoryPresets (PresetManager& manager);

// The factory presets built into the plug-in, by name, in the preset bar's order: a host lists them as the
// plug-in's programs. The same list whatever the library on disk holds.
juce::StringArray builtInFactoryPresetNames();

// Applies factory preset `index` of that list as choosing it in the preset bar does (the library's copy when
// it lists one, else the built-in one) and makes it current. False, changing nothing, when there is no such
// preset or it cannot be read.
bool loadFactoryPreset (PresetManager& manager, int index);

// The name a typed preset name is saved under, such that name + ".mkln" is a plain file name that lands
// directly in the preset folder on every platform: surrounding white space is trimmed; path separators,
// the characters  : * ? " < > |  and control characters become "_", and so does a leading "~" (which the
// file layer would read as the home folder); leading dots (hidden files, "..")
// and trailing dots and spaces are removed; a Windows device name (CON, NUL, COM1, ...) before the first dot
// gets a "_" after it; the name is shortened to fit a 255-byte file name. Empty when nothing usable is left.
juce::String cleanPresetName (const juce::String& typedName);

// Writes the parameter state (values brought up to date under the tree's lock) as a preset file with the
// given name, folder and audio path on its root. Returns false if the file could not be written.
bool writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                      const juce::String& folder, const juce::String& audioPath, const juce::File& target);
