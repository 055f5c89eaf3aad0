#pragma once

#include <cstddef>

// Checks that a block holds one well-formed value tree in the framework's binary stream format before the
// framework's reader sees it. The reader trusts the counts it finds (it reserves room for as many children
// as a count claims, loops over property counts past the end of the data, recurses without a limit and
// negates a 32-bit magnitude that may not fit), so a corrupt host blob could exhaust memory, spin or
// overflow the stack. This walks the block once, without allocating, and accepts only what the writer can
// produce: non-negative counts that the remaining bytes can hold, non-empty names, well-formed UTF-8 text, value
// records whose size fits their type and a nesting depth that no saved state comes near. Bytes after the tree are
// allowed (hosts may pad their blocks).
//
// Threads: any; it reads only the block it is given.
bool isWellFormedTreeStream (const void* data, size_t numBytes);
