/*
 * Pixel helpers for drawing tests: a transparent software canvas, a per-channel colour comparison
 * that gtest can report, the blend one colour gives over another, and a PNG dump of a picture for
 * a person to inspect.
 */
#include "PixelProbe.h"

#include <cstdlib>

namespace pixels
{
    juce::Image blank (int width, int height)
    {
        // The true argument clears the image, so every pixel starts at alpha 0. The software type
        // keeps the pixels in memory, where a test can read them back.
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // Signed differences for alpha, red, green and blue. With tolerance 2, a red of 130
        // against an expected 127 differs by 3, so the comparison fails.
        const int diffs[] = { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                              actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };
        // Stops at the first channel out of range. The message gives both colours as ARGB hex,
        // alpha included.
        for (const int d : diffs)
            if (std::abs (d) > tolerance)
                return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not 0x"
                                                     << expected.toDisplayString (true) << " within " << tolerance;
        return ::testing::AssertionSuccess();
    }

    juce::Colour over (juce::Colour base, juce::Colour top)
    {
        return base.overlaidWith (top);
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File (MOTEKILN2_BINARY_DIR).getChildFile ("visuals-pictures");
        folder.createDirectory();

        const auto file = folder.getChildFile (name + ".png");
        // The old file is removed first because FileOutputStream writes at the end of an existing
        // file; without this, a second run would append to the old PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // When the file cannot be opened, nothing is written and no error is reported.
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }
} // namespace pixels
