#include "PluginProcessor.h"

#include "io/StrictNumber.h"
#include "io/TreeStreamCheck.h"
#include "presets/ParameterState.h"
#include "presets/UserSettings.h"

#include <charconv>
#include <optional>

namespace
{
    const juce::Identifier kStateType{ "File" };
    const juce::Identifier kPath{ "path" };
    const juce::Identifier kPresetName{ "presetName" };
    const juce::Identifier kPresetFolder{ "presetFolder" };
    const juce::Identifier kPresetSnapshot{ "presetSnapshot" };
    const juce::Identifier kEditorZoom{ "editorZoom" };
    const juce::String kUnsavedName{ "-- unsaved --" };

    // Six significant digits in general format ("0.5", "1", "5e-05"), independent of the host's locale
    // (a comma as decimal separator would break the comma-separated list).
    juce::String snapshotText (const juce::Array<float>& snapshot)
    {
        juce::String text;
        char digits[32];
        for (const auto value : snapshot)
        {
            const auto result = std::to_chars (digits, digits + sizeof (digits), static_cast<double> (value),
                                               std::chars_format::general, 6);
            text << juce::String (digits, static_cast<size_t> (result.ptr - digits)) << ",";
        }
        return text;
    }

    // The normalised values, read strictly: a list holding anything but numbers in 0..1 is refused whole.
    std::optional<juce::Array<float>> parseSnapshot (const juce::String& text)
    {
        juce::Array<float> values;
        for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
        {
            if (piece.isEmpty())
                continue;
            const auto value = parseStrictNumber (piece);
            if (! value.has_value() || *value < 0.0 || *value > 1.0)
                return std::nullopt;
            values.add (static_cast<float> (*value));
        }
        return values;
    }

    // A restored tree may hold any type under our property names; only text is read as text (the
    // framework's conversion of a NaN number to text is undefined behaviour).
    juce::String textOf (const juce::var& value)
    {
        return value.isString() ? value.toString() : juce::String();
    }
} // namespace

void GranulatorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    fileTree.setProperty (kPresetName, presetManager.currentName.isEmpty() ? kUnsavedName : presetManager.currentName,
                          nullptr);
    fileTree.setProperty (kPresetFolder, presetManager.currentFolder, nullptr);
    fileTree.setProperty (kPresetSnapshot, snapshotText (presetManager.snapshot), nullptr);
    if (const float zoom = getEditorZoom(); zoom > 0.0f)
        fileTree.setProperty (kEditorZoom, juce::String (zoom, 3), nullptr);
    else
        fileTree.removeProperty (kEditorZoom, nullptr);

    const auto oldParameters = fileTree.getChildWithName (parameters.state.getType());
    if (oldParameters.isValid())
        fileTree.removeChild (oldParameters, nullptr);
    // copyState brings values changed since the parameter tree's last timer tick into the copy: a host
    // that saves right after automation, or one that runs no message loop, still gets them.
    fileTree.appendChild (parameters.copyState(), nullptr);

    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    fileTree.writeToStream (stream);
}

void GranulatorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only a saved state of this plug-in is restored: a well-formed tree of type "File" that holds the
    // parameter tree (or, written by hand, nothing but its properties). Anything else (an empty, cut-off or
    // random block, another plug-in's state, a "File" tree of other content) changes nothing at all, so the
    // parameters, the loaded audio or live ring and the preset stay as they are.
    if (sizeInBytes <= 0 || ! isWellFormedTreeStream (data, static_cast<size_t> (sizeInBytes)))
        return;
    auto restored = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    const bool holdsParameters = restored.getChildWithName (parameters.state.getType()).isValid();
    if (! restored.hasType (kStateType) || (restored.getNumChildren() > 0 && ! holdsParameters))
        return;
    fileTree = restored;

    // The window's size travels with the session; a session without one (or with a size out of range)
    // opens at the user's default.
    const auto zoom = numberOf (fileTree[kEditorZoom]);
    setEditorZoom (zoom.has_value() && *zoom >= UserSettings::kMinimumZoom && *zoom <= UserSettings::kMaximumZoom
                       ? static_cast<float> (*zoom)
                       : 0.0f);

    const auto parameterState = fileTree.getChildWithName (parameters.state.getType());
    if (parameterState.isValid())
        restoreParameterState (parameters, parameterState, this);

    const auto path = textOf (fileTree[kPath]);
    if (isStoredAudioPath (path))
        loadAudioFile (path);

    const auto name = textOf (fileTree[kPresetName]);
    if (name.isEmpty())
        return;

    presetManager.currentName = name;
    presetManager.currentFolder = textOf (fileTree[kPresetFolder]);
    presetManager.currentIndex = presetManager.findPreset (presetManager.currentName, presetManager.currentFolder);

    const auto snapshot = textOf (fileTree[kPresetSnapshot]);
    if (const auto values = snapshot.isNotEmpty() ? parseSnapshot (snapshot) : std::nullopt)
        presetManager.snapshot = *values;
    presetManager.currentPresetChanged();
}
