#include "StrictUtf8.h"

#include <cstdint>
#include <cstring>

namespace
{
    // Length of the sequence a lead byte starts, or 0 for a byte that cannot start one (a continuation
    // byte, the overlong leads C0 and C1, and F5..FF, which would encode past U+10FFFF).
    size_t sequenceLength (uint8_t lead) noexcept
    {
        if (lead < 0x80)
            return 1;
        if (lead >= 0xc2 && lead <= 0xdf)
            return 2;
        if (lead >= 0xe0 && lead <= 0xef)
            return 3;
        if (lead >= 0xf0 && lead <= 0xf4)
            return 4;
        return 0;
    }

    bool isContinuation (uint8_t byte) noexcept
    {
        return (byte & 0xc0) == 0x80;
    }

    // The second byte's range depends on the lead: it is what rules out overlong three- and four-byte
    // forms, surrogates and code points above U+10FFFF.
    bool secondByteFits (uint8_t lead, uint8_t second) noexcept
    {
        switch (lead)
        {
        case 0xe0:
            return second >= 0xa0 && second <= 0xbf;
        case 0xed:
            return second >= 0x80 && second <= 0x9f;
        case 0xf0:
            return second >= 0x90 && second <= 0xbf;
        case 0xf4:
            return second >= 0x80 && second <= 0x8f;
        default:
            return isContinuation (second);
        }
    }
} // namespace

bool isStrictUtf8 (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr)
        return numBytes == 0;

    const auto* p = static_cast<const uint8_t*> (data);
    const auto* const end = p + numBytes;
    while (p < end)
    {
        const uint8_t lead = *p;
        if (lead == 0)
            return false;

        const size_t length = sequenceLength (lead);
        if (length == 0 || static_cast<size_t> (end - p) < length)
            return false;
        if (length > 1 && ! secondByteFits (lead, p[1]))
            return false;
        for (size_t i = 2; i < length; ++i)
            if (! isContinuation (p[i]))
                return false;
        p += length;
    }
    return true;
}

bool isStrictUtf8 (const char* text) noexcept
{
    return text != nullptr && isStrictUtf8 (text, std::strlen (text));
}
