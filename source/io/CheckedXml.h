#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads a small XML file that comes from outside (a preset, the user's settings) and parses it, refusing
// anything such a file never contains and the framework's XML reader mishandles: more than maxBytes,
// malformed UTF-8, more than maxMarkup '<' (the reader recurses once per nested element), malformed
// character references, processing instructions after the declaration, a document type declaration (whose
// entities the reader would expand, recursively and from other files), or a root element the text does not
// close. Nothing for a refused or missing file.
//
// Threads: any; nothing is shared.
std::unique_ptr<juce::XmlElement> readCheckedXmlFile (const juce::File& file, juce::int64 maxBytes, int maxMarkup);
