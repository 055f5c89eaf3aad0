#pragma once

#include <cstddef>

// Checks bytes for well-formed UTF-8 before any framework string is made from them. The framework's
// string code steps over a multi-byte character by its lead byte alone and its own check lets overlong
// forms through, so text from a file, a host blob or a command line is checked here first: no overlong
// forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF and no sequence cut short. A NUL byte is
// refused too, since the text would end there for the framework but not for the caller.
//
// Threads: any; it reads only the bytes it is given and allocates nothing.
bool isStrictUtf8 (const void* data, size_t numBytes) noexcept;

// The same check on a NUL-terminated C string (the terminator is not part of the text).
bool isStrictUtf8 (const char* text) noexcept;
