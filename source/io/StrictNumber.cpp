/*
 * Parses numbers strictly with std::from_chars on the UTF-8 bytes of the text. parseLeadingNumber
 * skips white space and reads one number, parseStrictNumber calls it and then requires that
 * nothing but white space follows, and numberOf passes text on to parseStrictNumber and checks
 * numeric variants itself.
 */
#include "StrictNumber.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace
{
    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    }

    // Reads a number at the start of [begin, end) (white space already skipped); `next` is where it ended.
    std::optional<double> readNumber (const char* begin, const char* end, const char*& next)
    {
        // from_chars takes no '+' and reads "inf" and "nan" as numbers; one sign, then a digit or a point.
        const char* p = begin;
        // "+-3" and "-+3" fail, because the sign check leaves a sign where a digit must be. ".5"
        // passes, and "inf" fails here.
        const bool plus = p != end && *p == '+';
        if (plus)
            ++p;
        const char* digits = ! plus && p != end && *p == '-' ? p + 1 : p;
        if (digits == end || ! (std::isdigit (static_cast<unsigned char> (*digits)) || *digits == '.'))
            return std::nullopt;

        double value = 0.0;
        // p starts after a '+' but still on any '-', since from_chars reads the minus itself. A
        // value out of range, such as "1e999", returns an error code and is refused.
        const auto result = std::from_chars (p, end, value, std::chars_format::general);
        if (result.ec != std::errc() || ! std::isfinite (value))
            return std::nullopt;
        next = result.ptr;
        return value;
    }
} // namespace

std::optional<double> parseLeadingNumber (const juce::String& text, juce::String* rest)
{
    const std::string bytes = text.toStdString();
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p != end && isSpace (*p))
        ++p;

    const char* next = p;
    const auto value = readNumber (p, end, next);
    if (value.has_value() && rest != nullptr)
        *rest = juce::String::fromUTF8 (next, static_cast<int> (end - next)).trim();
    return value;
}

std::optional<double> parseStrictNumber (const juce::String& text)
{
    juce::String rest;
    const auto value = parseLeadingNumber (text, &rest);
    // "12abc" gives nothing, because rest holds "abc".
    return value.has_value() && rest.isEmpty() ? value : std::nullopt;
}

std::optional<double> numberOf (const juce::var& value)
{
    if (value.isString())
        return parseStrictNumber (value.toString());
    // A boolean becomes 1.0 or 0.0.
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<double> (value);
    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }
    return std::nullopt;
}
