/*
 * Keeps a few user settings as attributes on one small XML root, in a file beside the preset root
 * folder. Every read parses the file again through the checked reader. Every write first reads the
 * entries already there, sets one attribute and replaces the whole file through a temporary file,
 * so the other entries survive. A missing, malformed or out-of-range value falls back to a
 * default.
 */
#include "UserSettings.h"

#include "PresetManager.h"
#include "io/CheckedXml.h"
#include "io/StrictNumber.h"

namespace
{
    const juce::String kRootTag{ "MoteKiln2Settings" };
    const juce::String kZoomEntry{ "zoom" };
    const juce::String kLastFolderEntry{ "lastFolder" };

    // Far more than the few entries need; anything bigger is not ours.
    constexpr juce::int64 kMaximumFileSize = 64 * 1024;
    constexpr int kMaximumMarkup = 16;

    std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file)
    {
        auto xml = readCheckedXmlFile (file, kMaximumFileSize, kMaximumMarkup);
        // A file with another root tag counts as no settings; the next writeEntry then starts a
        // fresh root and replaces that file.
        if (xml == nullptr || ! xml->hasTagName (kRootTag))
            return nullptr;
        return xml;
    }
} // namespace

juce::File UserSettings::getFile()
{
    // A sibling of the preset root, so it lies in the parent folder, outside the preset folders
    // that rescan lists.
    return PresetManager::getRootDir().getSiblingFile ("MoteKiln2 settings.xml");
}

juce::String UserSettings::readEntry (const juce::String& name)
{
    const auto root = readRoot (getFile());
    return root != nullptr ? root->getStringAttribute (name) : juce::String();
}

bool UserSettings::writeEntry (const juce::String& name, const juce::String& value)
{
    const auto file = getFile();
    auto root = readRoot (file);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (kRootTag);
    root->setAttribute (name, value);

    // Succeeds when the folder already exists.
    if (! file.getParentDirectory().createDirectory())
        return false;
    // The old file is replaced only once the new one is fully written, so a failed write leaves it
    // as it was.
    const juce::TemporaryFile temporary (file);
    return root->writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

float UserSettings::readZoom()
{
    // Strict parsing, so a missing entry, text that is not a number or a zoom outside the limits
    // all give the default.
    const auto value = parseStrictNumber (readEntry (kZoomEntry));
    if (! value.has_value() || *value < kMinimumZoom || *value > kMaximumZoom)
        return kDefaultZoom;
    return static_cast<float> (*value);
}

bool UserSettings::writeZoom (float zoom)
{
    // Written in this negated form so a NaN zoom is refused too.
    if (! (zoom >= kMinimumZoom && zoom <= kMaximumZoom))
        return false;
    return writeEntry (kZoomEntry, juce::String (zoom, 3));
}

juce::File UserSettings::readLastFolder()
{
    const auto path = readEntry (kLastFolderEntry);
    // A relative path, or a folder that no longer exists, falls back to the user's home folder.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return juce::File (path);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

bool UserSettings::writeLastFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    return writeEntry (kLastFolderEntry, folder.getFullPathName());
}
