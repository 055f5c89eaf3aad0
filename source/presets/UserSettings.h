#pragma once

#include <juce_core/juce_core.h>

// The user's own defaults that belong to no session: the editor's zoom for new windows and the folder the
// LOAD dialog opened last. Kept in one small XML file beside the preset library, read on demand and written
// whole through a temporary file, so a crash mid-write leaves the old file. A missing, unreadable, huge or
// garbled file, or a value out of range, reads as the built-in default; writing keeps the other entries.
//
// Threads: message thread (the editor). Nothing is cached, so several instances see each other's choices.
class UserSettings
{
public:
    static constexpr float kDefaultZoom = 1.0f;
    static constexpr float kMinimumZoom = 0.75f;
    static constexpr float kMaximumZoom = 2.0f;

    // The settings file: next to the preset library's own folder.
    static juce::File getFile();

    // The zoom for a window with nothing stored in its session; 1 when none was chosen.
    static float readZoom();
    static bool writeZoom (float zoom);

    // The folder LOAD opened in last, when it still exists; otherwise the user's home folder.
    static juce::File readLastFolder();
    static bool writeLastFolder (const juce::File& folder);

private:
    static juce::String readEntry (const juce::String& name);
    static bool writeEntry (const juce::String& name, const juce::String& value);
};
