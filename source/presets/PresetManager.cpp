#include "PresetManager.h"

#include "ParameterState.h"
#include "io/StrictUtf8.h"

#include <algorithm>
#include <cstring>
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

    // The XML reader never gets past a processing instruction followed by text inside an element (it
    // rolls back to the instruction and tries again). A preset holds none, only the declaration on top.
    bool hasOnlyLeadingDeclaration (const juce::String& text)
    {
        auto body = text.trimStart();
        if (body.startsWith ("<?"))
        {
            const int end = body.indexOf ("?>");
            if (end < 0)
                return false;
            body = body.substring (end + 2);
        }
        return ! body.contains ("<?");
    }

    // Every '&' must start a reference the framework's XML writer produces: &amp; &lt; &gt; &quot; &apos;
    // or a decimal or hexadecimal character reference of at most seven digits. The XML reader steps past
    // the end of the text on some malformed references (found by fuzzing), so they are refused before it runs.
    bool hasOnlyWellFormedReferences (const char* text, size_t size)
    {
        static const char* const named[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };
        for (size_t i = 0; i < size; ++i)
        {
            if (text[i] != '&')
                continue;
            const char* rest = text + i + 1;
            const size_t left = size - i - 1;

            bool ok = false;
            for (const auto* name : named)
            {
                const auto length = std::strlen (name);
                if (left >= length && std::memcmp (rest, name, length) == 0)
                    ok = true;
            }
            if (! ok && left >= 3 && rest[0] == '#')
            {
                const bool hex = rest[1] == 'x' || rest[1] == 'X';
                size_t digits = 0;
                size_t k = hex ? 2 : 1;
                for (; k < left && digits <= 7; ++k, ++digits)
                {
                    const char c = rest[k];
                    if (! ((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))))
                        break;
                }
                ok = digits >= 1 && digits <= 7 && k < left && rest[k] == ';';
            }
            if (! ok)
                return false;
        }
        return true;
    }

    // The XML reader accepts a document cut off inside its root element (it closes what is open), so the
    // text itself must end the root: with its end tag, or with "/>" when the root is the only element.
    // Trailing comments and white space are allowed.
    bool endsWithRootElement (const juce::String& text, const juce::String& rootTag)
    {
        auto body = text.trimEnd();
        while (body.endsWith ("-->"))
        {
            const int start = body.lastIndexOf ("<!--");
            if (start < 0)
                return false;
            body = body.substring (0, start).trimEnd();
        }
        if (! body.endsWithChar ('>'))
            return false;

        const int lastTag = body.lastIndexOfChar ('<');
        if (lastTag < 0)
            return false;
        const auto tag = body.substring (lastTag);
        if (tag.startsWith ("</"))
            return tag.substring (2, tag.length() - 1).trim().equalsIgnoreCase (rootTag);
        return tag.endsWith ("/>") && tag.substring (1).startsWithIgnoreCase (rootTag);
    }

    // Reads a preset file as text and parses it, refusing anything a preset never contains: more than
    // kMaxPresetFileBytes, malformed UTF-8, more markup than kMaxPresetMarkup, processing instructions
    // after the declaration, or a document type declaration (whose entities the XML reader would expand,
    // recursively and from other files).
    std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > kMaxPresetFileBytes)
            return nullptr;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return nullptr;

        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (kMaxPresetFileBytes + 1));
        if (bytes.getSize() == 0 || static_cast<juce::int64> (bytes.getSize()) > kMaxPresetFileBytes)
            return nullptr;

        // Only strictly well-formed UTF-8 becomes a framework string: the string and XML code step over
        // characters by their lead bytes and would run past the end of malformed or overlong text.
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = static_cast<int> (bytes.getSize());
        if (! isStrictUtf8 (data, bytes.getSize()) || ! hasOnlyWellFormedReferences (data, bytes.getSize()))
            return nullptr;

        // The text after a UTF-8 byte-order mark, made from its bytes and length alone: the framework's
        // createStringFromData reads one byte past the end of a file that holds nothing but the mark.
        const int skip = size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
        if (size - skip <= 0)
            return nullptr;
        const auto text = juce::String::fromUTF8 (data + skip, size - skip);
        int markup = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++markup > kMaxPresetMarkup)
                return nullptr;
        if (text.containsIgnoreCase ("<!DOCTYPE") || ! hasOnlyLeadingDeclaration (text))
            return nullptr;

        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();
        if (root == nullptr || ! endsWithRootElement (text, root->getTagName()))
            return nullptr;
        return root;
    }
} // namespace

const juce::String PresetManager::EXT{ ".mkln" };

bool PresetManager::isReadablePreset (const juce::File& file)
{
    const auto xml = readPresetXml (file);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (parameterStateType.toString());
}

juce::String PresetManager::readStoredName (const juce::File& file)
{
    const auto xml = readPresetXml (file);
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
    const auto xml = readPresetXml (file);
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
