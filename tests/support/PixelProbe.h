#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Helpers for tests that check drawings pixel by pixel.
namespace pixels
{
    // A transparent ARGB picture, so that what a drawing leaves uncovered stays at alpha 0.
    juce::Image blank (int width, int height);

    // Compares every channel of two colours (unpremultiplied ARGB) within a tolerance. Anti-aliased
    // or translucent pixels pass through 8-bit premultiplied storage, so exact comparison is only
    // meaningful on opaque, fully covered pixels (tolerance 0).
    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 0);

    // What `top` painted at full coverage over an opaque `base` gives.
    juce::Colour over (juce::Colour base, juce::Colour top);

    // Saves a picture as PNG under the build folder (visuals-pictures/) for a person to look at.
    void save (const juce::Image& image, const juce::String& name);
} // namespace pixels
