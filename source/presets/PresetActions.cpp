/*
 * Carries out the preset bar's save, delete and factory-preset actions on top of PresetManager.
 * Each action sets the manager's public bookkeeping fields directly and then calls rescan and
 * currentPresetChanged, so the list, the current index and the listeners agree. Saving cleans the
 * typed name into a file name and picks a file that does not overwrite another preset. It writes
 * the parameter XML with name, folder and audio path on the root, and reads the file back before
 * making it current. Factory presets come from the embedded FactoryPresetData resources. They are
 * listed and sorted afresh on every call, so an index into builtInFactoryPresetNames is the same
 * index loadFactoryPreset takes.
 */
#include "PresetActions.h"

#include "FactoryPresetData.h"

namespace
{
    const juce::String kUserFolder{ "User" };

    // Common file systems allow 255 bytes per file name. The file is written through a hidden temporary
    // named after it (a dot, the name, "_temp", eight hex digits, the extension), so leave room for that.
    constexpr int kMaxNameBytes = 200;

    // Control characters below 0x20, DEL, and the separator and wildcard characters that Windows
    // or POSIX file names cannot hold.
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

    constexpr int kMaxNumberedNames = 999;

    // The file a preset is saved to: <name>.mkln, unless that file holds a preset stored under another
    // name (which must not be lost); then the first free "<name> 2.mkln", "<name> 3.mkln", ...
    juce::File findTargetFile (const juce::File& folder, const juce::String& name, const juce::String& storedName)
    {
        // Example: typed "A/B" cleans to "A_B". If "A_B.mkln" holds a preset stored as "A:B", it
        // is kept and "A_B 2.mkln" is tried next, while a file whose stored name is "A/B" is
        // reused. A folder of that name is passed over because existsAsFile is false for it.
        for (int n = 1; n <= kMaxNumberedNames; ++n)
        {
            const auto candidate =
                folder.getChildFile ((n == 1 ? name : name + " " + juce::String (n)) + PresetManager::EXT);
            if (! candidate.exists())
                return candidate;
            if (candidate.existsAsFile() && PresetManager::readStoredName (candidate) == storedName)
                return candidate;
        }
        // Reached only when all 999 names are taken; savePresetAs reports the empty File as having
        // no free name.
        return {};
    }
} // namespace

juce::String cleanPresetName (const juce::String& typedName)
{
    const auto trimmed = typedName.trim();
    juce::String name;
    // Each forbidden character is replaced rather than removed, so "a:b" becomes "a_b", not "ab".
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        name << (isForbiddenInFileName (*p) ? juce::juce_wchar ('_') : *p);

    name = withoutEdgeDotsAndSpaces (name);
    // Runs after the edge trim, so "~docs" becomes "_docs".
    if (name.startsWithChar ('~'))
        name = "_" + name.substring (1);
    // Drops one character at a time until the UTF-8 size is at most 200 bytes, so a multi-byte
    // character goes whole. Each cut is trimmed again, so the cut can never leave a trailing dot
    // or space.
    while (name.getNumBytesAsUTF8() > static_cast<size_t> (kMaxNameBytes))
        name = withoutEdgeDotsAndSpaces (name.dropLastCharacters (1));

    // The stem is everything before the first dot: "nul.txt" gives stem "nul", which the device
    // check matches in any case, and the name becomes "nul_.txt".
    const auto stem = name.upToFirstOccurrenceOf (".", false, false);
    if (isWindowsDeviceName (stem))
        name = stem + "_" + name.substring (stem.length());
    return name;
}

bool writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                      const juce::String& folder, const juce::String& audioPath, const juce::File& target)
{
    // A tree that cannot be turned into XML writes nothing.
    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute ("presetName", name);
    xml->setAttribute ("presetFolder", folder);
    xml->setAttribute ("audioFilePath", audioPath);
    return xml->writeTo (target);
}

PresetSaveResult savePresetAs (PresetManager& manager, const juce::String& loadedAudioPath,
                               const juce::String& typedName)
{
    // The trimmed typed text, not the cleaned one, is stored as "presetName" and compared in
    // findTargetFile, so "A/B" and "A:B" count as different presets.
    const auto storedName = typedName.trim();
    const auto name = cleanPresetName (typedName);
    if (name.isEmpty())
        return {};

    // A relative path is not stored; the preset then carries an empty audio path.
    const auto audioPath = isAbsolutePath (loadedAudioPath) ? loadedAudioPath : juce::String();
    const auto folder = manager.getFolderDir (kUserFolder);
    if (! folder.isDirectory() && ! folder.createDirectory())
        return { false, "The folder " + folder.getFullPathName() + " cannot be created." };

    const auto target = findTargetFile (folder, name, storedName);
    // Also refuses a target that does not lie directly in the User folder.
    if (target == juce::File() || target.getParentDirectory() != folder)
        return { false, "No free file name for \"" + name + "\" in " + folder.getFullPathName() + "." };

    if (! writePresetFile (manager.parameters, storedName, kUserFolder, audioPath, target))
        return { false, "The file " + target.getFullPathName() + " cannot be written." };
    // Read back through the same checked reader used for loading, so a file that was written but
    // would not load is never made current.
    if (! PresetManager::isReadablePreset (target))
        return { false, "The file " + target.getFullPathName() + " does not read back as a preset." };

    // The current name is the file name without extension (for example "A_B 2"), which is what
    // rescan lists. That lets rescan's findPreset set currentIndex to the new entry.
    manager.currentName = target.getFileNameWithoutExtension();
    manager.currentFolder = kUserFolder;
    manager.captureSnapshot();
    manager.rescan();
    manager.currentPresetChanged();
    return { true, {} };
}

void deleteCurrentPreset (PresetManager& manager)
{
    // Nothing is current (-1, as after a built-in factory load), so nothing is deleted.
    if (! juce::isPositiveAndBelow (manager.currentIndex, manager.presets.size()))
        return;

    // The bookkeeping is cleared whatever deleteFile returns; rescan then lists what is really on
    // disk.
    manager.presets.getReference (manager.currentIndex).file.deleteFile();
    manager.currentName.clear();
    manager.currentFolder.clear();
    manager.snapshot.clear();
    manager.rescan();
    manager.currentPresetChanged();
}

namespace
{
    struct FactoryPreset
    {
        juce::String fileName, name;
        // Points into the embedded resource and is not owned; size is its length in bytes.
        const char* data;
        int size;
    };

    std::vector<FactoryPreset> builtInFactoryPresetList()
    {
        std::vector<FactoryPreset> presets;
        for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        {
            int size = 0;
            const auto* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
            const juce::String fileName (FactoryPresetData::originalFilenames[i]);
            // Empty resources and resources not named with the preset extension are skipped; the
            // name is the file name minus the extension.
            if (data != nullptr && size > 0 && fileName.endsWithIgnoreCase (PresetManager::EXT))
                presets.push_back ({ fileName, fileName.dropLastCharacters (PresetManager::EXT.length()), data, size });
        }
        // The preset bar's order within a folder.
        std::sort (presets.begin(), presets.end(), [] (const FactoryPreset& a, const FactoryPreset& b) {
            // The same case-insensitive comparison rescan uses for file names, so the order
            // matches the Factory folder's listing.
            return a.name.compareIgnoreCase (b.name) < 0;
        });
        return presets;
    }
} // namespace

juce::StringArray builtInFactoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : builtInFactoryPresetList())
        names.add (preset.name);
    return names;
}

bool loadFactoryPreset (PresetManager& manager, int index)
{
    const auto presets = builtInFactoryPresetList();
    if (! juce::isPositiveAndBelow (index, static_cast<int> (presets.size())))
        return false;
    const auto& preset = presets[static_cast<size_t> (index)];

    // loadPresetByIndex sets currentIndex only when the file applies, so comparing it with listed
    // tells whether loading worked.
    if (const int listed = manager.findPreset (preset.name, "Factory"); listed >= 0)
    {
        manager.loadPresetByIndex (listed);
        return manager.currentIndex == listed;
    }

    // Not in the library (deleted, or no library at all): the built-in copy, read through the same checks.
    const juce::TemporaryFile temporary (PresetManager::EXT);
    // Written to a temporary file so the built-in data passes the same size and markup checks as a
    // file on disk.
    if (! temporary.getFile().replaceWithData (preset.data, static_cast<size_t> (preset.size)) ||
        ! manager.applyPresetFile (temporary.getFile()))
        return false;
    // -1 because the preset is not in the list; deleteCurrentPreset then does nothing for it.
    manager.currentIndex = -1;
    manager.currentName = preset.name;
    manager.currentFolder = "Factory";
    manager.captureSnapshot();
    manager.currentPresetChanged();
    return true;
}

int restoreFactoryPresets (PresetManager& manager)
{
    const auto folder = manager.getFolderDir ("Factory");
    if (! folder.isDirectory() && ! folder.createDirectory())
        return 0;

    int restored = 0;
    for (const auto& preset : builtInFactoryPresetList())
    {
        const auto target = folder.getChildFile (preset.fileName);
        const auto bytes = static_cast<size_t> (preset.size);
        juce::MemoryBlock existing;
        // A file that is byte-for-byte the shipped one is neither rewritten nor counted.
        if (target.existsAsFile() && target.loadFileAsData (existing) && existing.matches (preset.data, bytes))
            continue;
        // Written whole through a temporary file, so that a failed write leaves what was there.
        if (target.replaceWithData (preset.data, bytes))
            ++restored;
    }

    manager.rescan(); // keeps the current preset current
    return restored;
}
