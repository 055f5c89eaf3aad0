/*
 * Checks isStrictUtf8 on valid sequences of one to four bytes per scalar value, including a byte
 * order mark, and on overlong forms, surrogates, values above U+10FFFF, the F5 lead byte, stray,
 * bad or missing continuation bytes and an embedded NUL, through both the length-taking and the
 * pointer-only forms.
 */
#include "io/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (StrictUtf8Test, AcceptsOnlyShortestFormsOfScalarValues)
{
    const struct
    {
        const char* what;
        // Held as std::string so the embedded NUL case keeps its full length of three bytes.
        std::string bytes;
        bool valid;
    } cases[] = {
        { "empty", "", true },
        { "ascii", "Airy Pad", true },
        { "two bytes", "\xc3\xa9", true },
        { "three bytes", "\xe3\x83\x91\xe3\x83\x83\xe3\x83\x89", true },
        { "four bytes", "\xf0\x9f\x8e\xb9", true },
        { "last scalar", "\xf4\x8f\xbf\xbf", true },
        { "byte order mark", "\xef\xbb\xbfx", true },
        { "overlong two", "\xc0\xaf", false },
        { "overlong two C1", "\xc1\xbf", false },
        { "overlong three (the preset crash)", "\xe0\x8f\x8d", false },
        { "overlong four", "\xf0\x8f\xbf\xbf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead F5", "\xf5\x80\x80\x80", false },
        { "lone continuation", "\x80", false },
        { "truncated two", "a\xc3", false },
        { "truncated three", "\xe3\x83", false },
        { "truncated four", "\xf0\x9f\x8e", false },
        { "bad continuation", "\xe3\x28\x91", false },
        { "embedded NUL", std::string ("a\0b", 3), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;

    // The pointer-only form is checked on a plain string, on the overlong three-byte case and on a
    // null pointer, which must be refused rather than read.
    EXPECT_TRUE (isStrictUtf8 ("plain"));
    EXPECT_FALSE (isStrictUtf8 ("\xe0\x8f\x8d"));
    EXPECT_FALSE (isStrictUtf8 (static_cast<const char*> (nullptr)));
}
