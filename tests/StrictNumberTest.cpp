/*
 * Checks the strict number parsers: parseStrictNumber accepts a whole text only when it is one
 * finite decimal number with at most one sign and optional surrounding whitespace,
 * parseLeadingNumber reads a number at the start of a text and hands back what follows, and
 * numberOf turns a stored var into a finite double or nothing.
 */
#include "io/StrictNumber.h"

#include <gtest/gtest.h>

#include <optional>

// Refused here: empty or blank text, trailing characters, a comma as decimal point, doubled or
// mixed signs, the words for infinity and NaN, hex floats, and exponents that overflow a double in
// either direction, such as 1e309.
TEST (StrictNumberTest, WholeTextMustBeOneFiniteNumber)
{
    const struct
    {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "0", 0.0 },
        { "-2.5", -2.5 },
        { "+7", 7.0 },
        { " \t12.25\n", 12.25 },
        { ".5", 0.5 },
        { "1e-05", 1e-05 },
        { "1E3", 1000.0 },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "abc", std::nullopt },
        { "12abc", std::nullopt },
        { "1,5", std::nullopt },
        { "--1", std::nullopt },
        { "+-1", std::nullopt },
        { "++1", std::nullopt },
        { "inf", std::nullopt },
        { "-infinity", std::nullopt },
        { "nan", std::nullopt },
        { "0x1p3", std::nullopt },
        { "1e309", std::nullopt },
        { "5e77777777777777777777777", std::nullopt },
        { "-5e77777777777777777777777", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseStrictNumber (c.text), c.expected) << '"' << c.text << '"';
}

// rest receives the text after the number with leading whitespace removed, so "250 ms" gives 250
// and "ms"; a text that does not begin with a number, or whose number overflows, gives nullopt.
TEST (StrictNumberTest, LeadingNumberGivesTheRest)
{
    juce::String rest;
    EXPECT_EQ (parseLeadingNumber ("250 ms", &rest), 250.0);
    EXPECT_EQ (rest, "ms");
    EXPECT_EQ (parseLeadingNumber ("  50%", &rest), 50.0);
    EXPECT_EQ (rest, "%");
    EXPECT_EQ (parseLeadingNumber ("1.5e2kHz", &rest), 150.0);
    EXPECT_EQ (rest, "kHz");
    EXPECT_EQ (parseLeadingNumber ("ms 250"), std::nullopt);
    EXPECT_EQ (parseLeadingNumber ("5e77777777777777777777777 ms"), std::nullopt);
}

// Ints, 64-bit ints, doubles, bools (true as 1) and numeric strings, trailing whitespace included,
// convert; NaN, infinity, void, arrays and non-numeric strings give nullopt.
TEST (StrictNumberTest, StoredValuesByKind)
{
    EXPECT_EQ (numberOf (juce::var (3)), 3.0);
    EXPECT_EQ (numberOf (juce::var (juce::int64 (1) << 40)), static_cast<double> (juce::int64 (1) << 40));
    EXPECT_EQ (numberOf (juce::var (0.25)), 0.25);
    EXPECT_EQ (numberOf (juce::var (true)), 1.0);
    EXPECT_EQ (numberOf (juce::var ("0.75")), 0.75);
    EXPECT_EQ (numberOf (juce::var ("0.75 ")), 0.75);
    EXPECT_EQ (numberOf (juce::var ("x")), std::nullopt);
    EXPECT_EQ (numberOf (juce::var (std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ (numberOf (juce::var (std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ (numberOf (juce::var()), std::nullopt);
    EXPECT_EQ (numberOf (juce::var (juce::Array<juce::var>{ 1, 2 })), std::nullopt);
}
