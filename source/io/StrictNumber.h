#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reads numbers that come from outside (a saved state, a preset file, the renderer's options, text typed
// into a control) strictly, with std::from_chars, instead of the framework's lenient conversions: those
// accept anything, stop silently at the first odd character and, on a long exponent, overflow a signed
// integer while they read it. Only a finite number in the range of a double is a number here; leading and
// trailing white space is allowed, and so is one leading '+'.
//
// Threads: any; nothing is shared.

// The whole text as a number, or nothing.
std::optional<double> parseStrictNumber (const juce::String& text);

// A number at the start of the text, for text such as "250 ms": the number and, in `rest`, what follows it
// (trimmed). Nothing when the text does not start with a number.
std::optional<double> parseLeadingNumber (const juce::String& text, juce::String* rest = nullptr);

// A stored value as a number: numbers and booleans as they are, text read strictly; nothing for text that
// is not a number, for non-finite numbers and for every other kind of value.
std::optional<double> numberOf (const juce::var& value);
