#include "CheckedXml.h"

#include "StrictUtf8.h"

#include <cstring>

namespace
{
    // The XML reader never gets past a processing instruction followed by text inside an element (it
    // rolls back to the instruction and tries again). Our files hold none, only the declaration on top.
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
} // namespace

std::unique_ptr<juce::XmlElement> readCheckedXmlFile (const juce::File& file, juce::int64 maxBytes, int maxMarkup)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxBytes + 1));
    if (bytes.getSize() == 0 || static_cast<juce::int64> (bytes.getSize()) > maxBytes)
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
        if (*p == '<' && ++markup > maxMarkup)
            return nullptr;
    if (text.containsIgnoreCase ("<!DOCTYPE") || ! hasOnlyLeadingDeclaration (text))
        return nullptr;

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || ! endsWithRootElement (text, root->getTagName()))
        return nullptr;
    return root;
}
