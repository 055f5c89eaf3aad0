#include "TreeStreamCheck.h"

#include "StrictUtf8.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // Saved states nest three levels deep (File / GranulatorParameters / PARAM); anything near this is
    // not one of ours, and the limit keeps both this walk and the framework's recursive reader shallow.
    constexpr int kMaxDepth = 32;

    // Value markers of the framework's variant stream format.
    enum Marker : uint8_t
    {
        kInt = 1,
        kBoolTrue = 2,
        kBoolFalse = 3,
        kDouble = 4,
        kString = 5,
        kInt64 = 6,
        kArray = 7,
        kBinary = 8,
        kUndefined = 9
    };

    // Smallest encodings, used to bound counts by the bytes that are left.
    constexpr size_t kMinPropertyBytes = 3;  // one-letter name, its NUL, an empty value
    constexpr size_t kMinChildBytes = 4;     // one-letter type, its NUL, two zero counts
    constexpr size_t kMinArrayItemBytes = 1; // an empty value

    // Strictly well-formed UTF-8 up to the first NUL (or the end). The framework's string code steps over a
    // multi-byte character by its lead byte alone, so a malformed sequence could make it step past the
    // terminator.
    bool isValidUtf8 (const uint8_t* p, const uint8_t* end)
    {
        const auto* nul = static_cast<const uint8_t*> (std::memchr (p, 0, static_cast<size_t> (end - p)));
        return isStrictUtf8 (p, static_cast<size_t> ((nul != nullptr ? nul : end) - p));
    }

    class StreamWalk
    {
    public:
        StreamWalk (const uint8_t* start, size_t size) : position (start), end (start + size) {}

        bool tree (int depth)
        {
            if (depth > kMaxDepth || ! name())
                return false;

            size_t numProperties = 0;
            if (! count (numProperties, kMinPropertyBytes))
                return false;
            for (size_t i = 0; i < numProperties; ++i)
                if (! name() || ! value (depth))
                    return false;

            size_t numChildren = 0;
            if (! count (numChildren, kMinChildBytes))
                return false;
            for (size_t i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;
            return true;
        }

    private:
        size_t remaining() const { return static_cast<size_t> (end - position); }

        bool skip (size_t numBytes)
        {
            if (numBytes > remaining())
                return false;
            position += numBytes;
            return true;
        }

        // A compressed integer that must be a count or size: non-negative and representable as an int.
        bool compressedSize (size_t& result)
        {
            if (remaining() < 1)
                return false;
            const uint8_t sizeByte = *position++;
            const size_t numBytes = sizeByte & 0x7fu;
            if (numBytes > 4 || numBytes > remaining())
                return false;

            uint32_t magnitude = 0;
            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= static_cast<uint32_t> (position[i]) << (8 * i);
            position += numBytes;

            const bool negative = (sizeByte & 0x80u) != 0;
            if ((negative && magnitude != 0) || magnitude > static_cast<uint32_t> (std::numeric_limits<int>::max()))
                return false;
            result = magnitude;
            return true;
        }

        bool count (size_t& result, size_t minBytesEach)
        {
            return compressedSize (result) && result <= remaining() / minBytesEach;
        }

        // A NUL-terminated, non-empty UTF-8 name; the reader would stop at the end of the data instead.
        bool name()
        {
            if (remaining() < 2 || *position == 0)
                return false;
            for (auto* p = position; p < end; ++p)
            {
                if (*p == 0)
                {
                    if (! isValidUtf8 (position, p))
                        return false;
                    position = p + 1;
                    return true;
                }
            }
            return false;
        }

        bool value (int depth)
        {
            size_t numBytes = 0;
            if (! compressedSize (numBytes))
                return false;
            if (numBytes == 0)
                return true;
            if (remaining() < 1)
                return false;

            const uint8_t marker = *position++;
            const size_t payload = numBytes - 1;
            switch (marker)
            {
            case kInt:
                return payload == 4 && skip (4);
            case kDouble:
            case kInt64:
                return payload == 8 && skip (8);
            case kBoolTrue:
            case kBoolFalse:
            case kUndefined:
                return payload == 0;
            case kString:
                return payload <= remaining() && isValidUtf8 (position, position + payload) && skip (payload);
            case kBinary:
                return skip (payload);
            case kArray:
            {
                size_t numItems = 0;
                if (depth + 1 > kMaxDepth || ! count (numItems, kMinArrayItemBytes))
                    return false;
                for (size_t i = 0; i < numItems; ++i)
                    if (! value (depth + 1))
                        return false;
                return true;
            }
            default:
                return false;
            }
        }

        const uint8_t* position;
        const uint8_t* const end;
    };
} // namespace

bool isWellFormedTreeStream (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;
    StreamWalk walk (static_cast<const uint8_t*> (data), numBytes);
    return walk.tree (0);
}
