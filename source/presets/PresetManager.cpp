#include "PresetManager.h"

#include "ParameterState.h"
#include "io/CheckedXml.h"
#include "io/StrictUtf8.h"

#include <algorithm>
#include <filesystem>

namespace
{
    const char* const kFactoryFolder = "Factory";
    const char* const kUserFolder = "User";

    // A preset is about 2 KB of XML. The limits keep a stray or hostile file from costing more than a
    // moment: the XML reader recurses once per nested element, so the count of '<' (which bounds the
    // nesting) is kept far below anything that could exhaust a host thread's stack.
    constexpr juce::int64 kMaxPresetFileBytes = 1 << 20;
    constexpr int kMaxPresetMarkup = 512;

    bool hasPresetExtension (const juce::File& file)
    {
        return file.getFileExtension().equalsIgnoreCase (PresetManager::EXT);
    }

    // The folders or files directly inside `folder`, sorted by sortKey without regard to case. Names are
    // read as bytes and only well-formed UTF-8 names become framework strings: a file with a malformed
    // name (anyone can drop one into the folder) is skipped, never listed.
    juce::Array<juce::File> sortedChildren (const juce::File& folder, bool wantFolders,
                                            std::function<juce::String (const juce::File&)> sortKey)
    {
        juce::Array<juce::File> children;
        std::error_code error;
        const std::filesystem::path root (folder.getFullPathName().toStdString());
        for (std::filesystem::directory_iterator it (root, error), end; ! error && it != end; it.increment (error))
        {
            const auto name = it->path().filename().string();
            if (! isStrictUtf8 (name.data(), name.size()))
                continue;
            std::error_code typeError;
            const bool isFolder = it->is_directory (typeError);
            const bool isFile = it->is_regular_file (typeError);
            if (wantFolders ? isFolder : isFile)
                children.add (
                    folder.getChildFile (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()))));
        }
        std::sort (children.begin(), children.end(), [&sortKey] (const juce::File& a, const juce::File& b) {
            return sortKey (a).compareIgnoreCase (sortKey (b)) < 0;
        });
        return children;
    }

} // namespace

const juce::String PresetManager::EXT{ ".mkln" };

bool PresetManager::isReadablePreset (const juce::File& file)
{
    const auto xml = readCheckedXmlFile (file, kMaxPresetFileBytes, kMaxPresetMarkup);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (parameterStateType.toString());
}

juce::String PresetManager::readStoredName (const juce::File& file)
{
    const auto xml = readCheckedXmlFile (file, kMaxPresetFileBytes, kMaxPresetMarkup);
    if (xml == nullptr)
        return {};
    return xml->hasAttribute ("presetName") ? xml->getStringAttribute ("presetName")
                                            : file.getFileNameWithoutExtension();
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree, ParameterRestoreHooks* hooks)
    : parameters (parameterTree), restoreHooks (hooks)
{
}

juce::File PresetManager::getRootDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Audio/Presets/Velkaro/MoteKiln2");
}

void PresetManager::startUp()
{
    const auto root = getRootDir();
    root.createDirectory();
    const auto factory = getFolderDir (kFactoryFolder);
    factory.createDirectory();
    getFolderDir (kUserFolder).createDirectory();

    // Presets dropped loose into the root belong to the factory set; a failed move leaves them there.
    for (const auto& stray : sortedChildren (root, false, [] (const juce::File& f) { return f.getFileName(); }))
        if (hasPresetExtension (stray))
            stray.moveFileTo (factory.getChildFile (stray.getFileName()));

    rescan();
    if (! presets.isEmpty())
        loadPresetByIndex (0);
}

juce::File PresetManager::getFolderDir (const juce::String& folder) const
{
    return folder.isEmpty() ? getRootDir() : getRootDir().getChildFile (folder);
}

void PresetManager::rescan()
{
    presets.clear();

    const auto folders = sortedChildren (getRootDir(), true, [] (const juce::File& f) { return f.getFileName(); });
    for (const auto& folder : folders)
    {
        const auto files =
            sortedChildren (folder, false, [] (const juce::File& f) { return f.getFileNameWithoutExtension(); });
        for (const auto& file : files)
            if (hasPresetExtension (file))
                presets.add ({ folder.getFileName(), file.getFileNameWithoutExtension(), file });
    }

    currentIndex = findPreset (currentName, currentFolder);
}

int PresetManager::findPreset (const juce::String& name, const juce::String& folder) const
{
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).name == name && presets.getReference (i).folder == folder)
            return i;
    return -1;
}

bool PresetManager::applyPresetFile (const juce::File& file)
{
    const auto xml = readCheckedXmlFile (file, kMaxPresetFileBytes, kMaxPresetMarkup);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    presetAudioPath = xml->getStringAttribute ("audioFilePath");
    restoreParameterState (parameters, juce::ValueTree::fromXml (*xml), restoreHooks);
    return true;
}

void PresetManager::loadPresetByIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, presets.size()))
        return;

    const auto entry = presets[index];
    if (! applyPresetFile (entry.file))
        return;

    currentIndex = index;
    currentName = entry.name;
    currentFolder = entry.folder;
    captureSnapshot();
    currentPresetChanged();
}

void PresetManager::currentPresetChanged()
{
    if (onCurrentPresetChanged)
        onCurrentPresetChanged();
}

void PresetManager::captureSnapshot()
{
    snapshot.clearQuick();
    for (auto* parameter : parameters.processor.getParameters())
        snapshot.add (parameter->getValue());
}
