/*
 * Checks isWellFormedTreeStream against the bytes ValueTree::writeToStream produces: such streams
 * pass even with trailing bytes, every strict prefix of one fails, and hand-built streams with a
 * bad count, size, marker, name, UTF-8 or nesting depth fail.
 */
#include "io/TreeStreamCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
    // Serialises the tree through a memory stream into a plain byte vector.
    std::vector<uint8_t> streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto* data = static_cast<const uint8_t*> (out.getData());
        return { data, data + out.getDataSize() };
    }

    bool check (const std::vector<uint8_t>& bytes)
    {
        return isWellFormedTreeStream (bytes.data(), bytes.size());
    }

    // A tree with every kind of value the writer produces, nested three deep.
    juce::ValueTree everyKindOfValue()
    {
        // The list holds an int, a string, a double and a nested array, so array values containing
        // arrays are covered.
        juce::Array<juce::var> list{ 1, "two", 3.0, juce::var (juce::Array<juce::var>{ true }) };
        juce::ValueTree leaf ("PARAM", { { "int", 7 },
                                         { "int64", juce::int64 (1) << 40 },
                                         { "yes", true },
                                         { "no", false },
                                         { "double", 0.25 },
                                         { "text", "gr\xc3\xa4in" },
                                         { "empty", "" },
                                         { "binary", juce::var (juce::MemoryBlock ("abc", 3)) },
                                         { "list", list },
                                         { "void", juce::var() } });
        juce::ValueTree params ("GranulatorParameters");
        params.appendChild (leaf, nullptr);
        // A child with no properties and no children covers the smallest node.
        params.appendChild (juce::ValueTree ("PARAM"), nullptr);
        juce::ValueTree root ("File", { { "path", "/a.wav" } });
        root.appendChild (params, nullptr);
        return root;
    }
} // namespace

TEST (TreeStreamCheckTest, AcceptsWhatTheWriterProducesAndTrailingBytes)
{
    auto bytes = streamOf (everyKindOfValue());
    EXPECT_TRUE (check (bytes));
    EXPECT_TRUE (check (streamOf (juce::ValueTree ("File"))));
    // Bytes after a complete tree are ignored, so two stray bytes must not turn a valid stream
    // into an invalid one.
    bytes.insert (bytes.end(), { 0xde, 0xad });
    EXPECT_TRUE (check (bytes));
}

TEST (TreeStreamCheckTest, RefusesEveryTruncation)
{
    const auto bytes = streamOf (everyKindOfValue());
    // Every size from 0 to one byte short is refused, so the checker has to notice the data ending
    // at any point inside a node.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE (isWellFormedTreeStream (bytes.data(), size)) << size;
    // A null pointer is refused even when a non-zero size is given.
    EXPECT_FALSE (isWellFormedTreeStream (nullptr, 10));
}

TEST (TreeStreamCheckTest, RefusesWhatTheReaderWouldChokeOn)
{
    // Forty nested children under the root make the stream the "nesting too deep" case refers to.
    juce::ValueTree deep ("File");
    auto node = deep;
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree child ("T");
        node.appendChild (child, nullptr);
        node = child;
    }

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "empty type", { 0, 0, 0 } },
        { "negative property count", { 'F', 0, 0x81, 1, 0 } },
        { "property count beyond the data", { 'F', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        { "child count beyond the data", { 'F', 0, 0, 1, 200 } },
        { "five-byte integer", { 'F', 0, 5, 0, 0, 0, 0, 0, 0 } },
        { "magnitude above INT_MAX", { 'F', 0, 0, 4, 0, 0, 0, 0x80 } },
        { "empty property name", { 'F', 0, 1, 1, 0, 0, 0 } },
        { "unknown value marker", { 'F', 0, 1, 1, 'p', 0, 1, 1, 42, 0 } },
        { "int of the wrong size", { 'F', 0, 1, 1, 'p', 0, 1, 3, 1, 0, 0, 0 } },
        { "string longer than the data", { 'F', 0, 1, 1, 'p', 0, 1, 50, 5, 'x', 0, 0 } },
        { "array count beyond the data", { 'F', 0, 1, 1, 'p', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        { "unterminated type", { 'F', 'i', 'l', 'e' } },
        { "malformed UTF-8 in a name", { 'F', 0xc3, 'x', 0, 0, 0 } },
        { "malformed UTF-8 in a string", { 'F', 0, 1, 1, 'p', 0, 1, 5, 5, 'a', 0xe2, 0x82, 0 } },
        { "code point above U+10FFFF", { 'F', 0, 1, 1, 'p', 0, 1, 6, 5, 0xf4, 0x90, 0x80, 0x80, 0 } },
        { "nesting too deep", streamOf (deep) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (check (c.bytes)) << c.what;
}
