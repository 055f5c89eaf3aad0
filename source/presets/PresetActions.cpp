#include "PresetActions.h"

#include "processor/PluginProcessor.h"

namespace
{
    const juce::String kUserFolder{ "User" };

    // Common file systems allow 255 bytes per file name. The file is written through a hidden temporary
    // named after it (a dot, the name, "_temp", eight hex digits, the extension), so leave room for that.
    constexpr int kMaxNameBytes = 200;

    bool isForbiddenInFileName (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
    }

    juce::String withoutEdgeDotsAndSpaces (const juce::String& name)
    {
        return name.trimCharactersAtStart (". \t\r\n").trimCharactersAtEnd (". \t\r\n").trim();
    }

    // Windows reserves these names whatever extension follows them.
    bool isWindowsDeviceName (const juce::String& stem)
    {
        static const juce::StringArray devices{ "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
        return devices.contains (stem.trim().toUpperCase());
    }

    bool isAbsolutePath (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('~');
    }
} // namespace

juce::String cleanPresetName (const juce::String& typedName)
{
    const auto trimmed = typedName.trim();
    juce::String name;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        name << (isForbiddenInFileName (*p) ? juce::juce_wchar ('_') : *p);

    name = withoutEdgeDotsAndSpaces (name);
    while (name.getNumBytesAsUTF8() > static_cast<size_t> (kMaxNameBytes))
        name = withoutEdgeDotsAndSpaces (name.dropLastCharacters (1));

    const auto stem = name.upToFirstOccurrenceOf (".", false, false);
    if (isWindowsDeviceName (stem))
        name = stem + "_" + name.substring (stem.length());
    return name;
}

bool writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                      const juce::String& folder, const juce::String& audioPath, const juce::File& target)
{
    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute ("presetName", name);
    xml->setAttribute ("presetFolder", folder);
    xml->setAttribute ("audioFilePath", audioPath);
    return xml->writeTo (target);
}

bool savePresetAs (GranulatorAudioProcessor& processor, const juce::String& typedName)
{
    const auto name = cleanPresetName (typedName);
    if (name.isEmpty())
        return false;

    auto audioPath = processor.getStateTree()["path"].toString();
    if (! isAbsolutePath (audioPath))
        audioPath = {};

    auto& manager = processor.getPresetManager();
    const auto folder = manager.getFolderDir (kUserFolder);
    folder.createDirectory();

    // cleanPresetName already keeps the file in the folder; the check guards against that ever changing.
    const auto target = folder.getChildFile (name + PresetManager::EXT);
    if (target.getParentDirectory() == folder)
        writePresetFile (processor.getParameterTree(), name, kUserFolder, audioPath, target);

    manager.currentName = name;
    manager.currentFolder = kUserFolder;
    manager.captureSnapshot();
    manager.rescan();
    return true;
}

void deleteCurrentPreset (GranulatorAudioProcessor& processor)
{
    auto& manager = processor.getPresetManager();
    if (! juce::isPositiveAndBelow (manager.currentIndex, manager.presets.size()))
        return;

    manager.presets.getReference (manager.currentIndex).file.deleteFile();
    manager.currentName.clear();
    manager.currentFolder.clear();
    manager.snapshot.clear();
    manager.rescan();
}
