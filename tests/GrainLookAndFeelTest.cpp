/*
 * Paints GrainLookAndFeel's drawing methods into blank images and probes single pixels against a
 * fixed palette. The areas covered are button faces, outlines and text, labels, the rotary knob,
 * the combo box, popup menu items, headers and background, and the alert window. Components are
 * built locally and passed in only for their state and colours. Red is set on them to show that
 * the look and feel ignores a component's own colours. Disabled drawing is checked against
 * kDisabledAlpha, with a small tolerance because premultiplied pixels lose precision.
 */
#include "support/PixelProbe.h"
#include "ui/GrainLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour face (0xff2c2c2e);
    const juce::Colour surface (0xff1c1c1e);
    const juce::Colour outline (0xff3a3a3c);
    const juce::Colour secondary (0xff48484a);
    const juce::Colour labelGrey (0xff8e8e93);
    const juce::Colour buttonGrey (0xffaeaeb2);
    const juce::Colour green (0xff4cd964);
    const juce::Colour blue (0xff0a84ff);
    // This colour is passed or set on components wherever the look and feel must not use it, so
    // red reaching a probe shows that an override leaked through.
    const juce::Colour red (0xffff0000);

    // Worked: 255 * 0.35 = 89.25, which rounds to 89, or 0x59. The text checks accept 82..89,
    // because glyph edges rarely reach full coverage.
    constexpr int kDisabledAlpha = 0x59; // 255 * 0.35, rounded

    class GrainLookAndFeelTest : public ::testing::Test
    {
    protected:
        // Members are built in declaration order, so the GUI subsystem is up before lf is made and
        // still up when lf is destroyed.
        juce::ScopedJuceInitialiser_GUI gui;
        GrainLookAndFeel lf;
    };

    // The most opaque pixel of a drawing on a transparent picture: a fully covered part of a glyph.
    juce::Colour strongestPixel (const juce::Image& image)
    {
        // The search starts from transparent black, so an image with nothing drawn returns alpha
        // 0. On a tie, the first pixel found in row order is kept.
        juce::Colour best (0x00000000);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    // Only a's area is scanned, so b must be at least as large as a; extra pixels in b are never
    // compared.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

TEST_F (GrainLookAndFeelTest, ButtonFaceAndOutlineFollowToggleHoverAndEnablement)
{
    struct Case
    {
        const char* name;
        bool toggled, hover, enabled;
        juce::Colour passed, expectedFace, expectedOutline;
        int tolerance;
    };
    const Case cases[] = {
        // The passed colour only counts when the button is on.
        { "off", false, false, true, red, face, secondary, 1 },
        { "on", true, false, true, blue, blue, blue.brighter (0.4f), 1 },
        { "hover brightens the face only", false, true, true, red, face.brighter (0.12f), secondary, 1 },
        { "hover on", true, true, true, blue, blue.brighter (0.12f), blue.brighter (0.4f), 1 },
        // 35 % alpha; the colour channels lose precision in premultiplied storage.
        { "disabled", false, false, false, red, face.withAlpha ((juce::uint8)kDisabledAlpha),
          secondary.withAlpha ((juce::uint8)kDisabledAlpha), 3 },
    };

    // Each case builds a fresh button, so no toggle or enablement state carries over from the case
    // before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("LIVE");
        button.setSize (80, 28);
        button.setClickingTogglesState (true);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        auto image = pixels::blank (80, 28);
        juce::Graphics g (image);
        // The hover flag goes in as the highlighted argument and the down flag is always false, so
        // only the hover brightening is exercised.
        lf.drawButtonBackground (g, button, c.passed, c.hover, false);

        // The face is probed at (40, 14), the middle of the 80 x 28 area, well away from the
        // outline.
        EXPECT_TRUE (pixels::near (image.getPixelAt (40, 14), c.expectedFace, c.tolerance));

        // On the straight edges the outline covers column 0 and row 0 completely, over the face's
        // half-covered border pixel (which only shows through while both are translucent).
        const auto edge =
            c.expectedFace.withAlpha (c.expectedFace.getFloatAlpha() * 0.5f).overlaidWith (c.expectedOutline);
        // For an enabled button the outline is opaque, so edge reduces to the outline colour
        // itself. Only in the disabled case does the half-covered face add alpha beneath the
        // translucent outline.
        EXPECT_TRUE (pixels::near (image.getPixelAt (0, 14), edge, c.tolerance));
        EXPECT_TRUE (pixels::near (image.getPixelAt (40, 0), edge, c.tolerance));
    }
}

TEST_F (GrainLookAndFeelTest, TextColoursIgnoreTheComponentsOwnColours)
{
    struct Case
    {
        const char* name;
        bool toggled, enabled;
        juce::Colour expected;
    };
    const Case buttonCases[] = {
        { "button off", false, true, buttonGrey },
        { "button on", true, true, juce::Colours::white },
    };
    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("FREEZE");
        button.setSize (80, 28);
        // Both text colour IDs are set to red, so the expected grey or white can only come from
        // the look and feel.
        button.setColour (juce::TextButton::textColourOffId, red);
        button.setColour (juce::TextButton::textColourOnId, red);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        auto image = pixels::blank (80, 28);
        juce::Graphics g (image);
        lf.drawButtonText (g, button, false, false);

        // At least 200 alpha proves real ink was found. Forcing the alpha to 255 then compares
        // only the colour, within 4 per channel.
        const auto ink = strongestPixel (image);
        EXPECT_GE (ink.getAlpha(), 200);
        EXPECT_TRUE (pixels::near (ink.withAlpha ((juce::uint8)255), c.expected, 4));
    }

    juce::Label label ({}, "POSITION");
    label.setSize (100, 20);
    label.setFont (juce::Font (12.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, red);
    label.setColour (juce::Label::backgroundColourId, red);
    {
        auto image = pixels::blank (100, 20);
        juce::Graphics g (image);
        lf.drawLabel (g, label);
        const auto ink = strongestPixel (image);
        EXPECT_GE (ink.getAlpha(), 200);
        EXPECT_TRUE (pixels::near (ink.withAlpha ((juce::uint8)255), labelGrey, 4));
        // Pixel (1, 1) lies outside the glyphs, so alpha 0 there shows that the red background
        // colour was not filled.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "no background is drawn";
    }

    label.setEnabled (false);
    {
        auto image = pixels::blank (100, 20);
        juce::Graphics g (image);
        lf.drawLabel (g, label);
        // The two bounds leave 82..89 for the strongest glyph pixel of a disabled label.
        EXPECT_LE (strongestPixel (image).getAlpha(), kDisabledAlpha);
        EXPECT_GT (strongestPixel (image).getAlpha(), kDisabledAlpha - 8);
    }
}

TEST_F (GrainLookAndFeelTest, DisabledButtonTextIsDrawnAtAThirdOfFullStrength)
{
    juce::TextButton button ("LOAD");
    button.setSize (80, 28);
    button.setEnabled (false);
    auto image = pixels::blank (80, 28);
    juce::Graphics g (image);
    lf.drawButtonText (g, button, false, false);
    // These are the same bounds as the disabled label, so button text fades to kDisabledAlpha as
    // well.
    EXPECT_LE (strongestPixel (image).getAlpha(), kDisabledAlpha);
    EXPECT_GT (strongestPixel (image).getAlpha(), kDisabledAlpha - 8);
}

// Knob area 100 x 102: r = 42, centre (50, 50), arc radius 31.5, thumb radius 6.8. A point at angle a
// on the arc is (50 + 31.5 sin a, 50 - 31.5 cos a).
TEST_F (GrainLookAndFeelTest, KnobValueArcAndThumbFollowThePosition)
{
    // The range runs from 1.2 pi to 2.8 pi, a 1.6 pi sweep centred on 2 pi, with straight up at
    // the top of the knob.
    const float start = 1.2f * juce::MathConstants<float>::pi;
    const float end = 2.8f * juce::MathConstants<float>::pi;
    // The casts truncate. Worked: start + 0.5 = 4.27 rad gives (50 - 28.46, 50 + 13.49), which is
    // (21, 63). Probing 0.5 rad inside each end keeps the probe on the arc and off the thumb.
    auto pointAt = [] (float angle) {
        return juce::Point<int> ((int)(50.0f + 31.5f * std::sin (angle)), (int)(50.0f - 31.5f * std::cos (angle)));
    };

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // The fill colour is green, so the value arc is expected to be drawn in the slider's own fill
    // colour.
    slider.setColour (juce::Slider::rotarySliderFillColourId, green);

    auto render = [&] (float position) {
        auto image = pixels::blank (100, 102);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 100, 102, position, start, end, slider);
        return image;
    };

    const auto atMax = render (1.0f);
    pixels::save (atMax, "knob-max");
    EXPECT_TRUE (pixels::near (atMax.getPixelAt (50, 50), surface)) << "body";
    // Worked: the end angle 2.8 pi equals 0.8 pi, whose sine is 0.588 and cosine is -0.809. That
    // gives (50 + 18.5, 50 + 25.5), truncated to (68, 75).
    EXPECT_TRUE (pixels::near (atMax.getPixelAt (68, 75), juce::Colours::white)) << "thumb at the end angle";
    EXPECT_TRUE (pixels::near (atMax.getPixelAt (pointAt (end - 0.5f).x, pointAt (end - 0.5f).y), green))
        << "value arc reaches the end";
    EXPECT_TRUE (pixels::near (atMax.getPixelAt (pointAt (start + 0.5f).x, pointAt (start + 0.5f).y), green));
    // Pixel (50, 4) is 46 from the centre, which lies between r = 42 and 1.18 r, about 49.6, so it
    // falls inside the faint halo.
    EXPECT_EQ (atMax.getPixelAt (50, 4).getAlpha(), 0x14) << "halo between body and 1.18 r";

    const auto atMin = render (0.0f);
    // At the start angle 1.2 pi the sine is negative, so x becomes 50 - 18.5, which truncates to
    // 31.
    EXPECT_TRUE (pixels::near (atMin.getPixelAt (31, 75), juce::Colours::white)) << "thumb at the start angle";
    EXPECT_TRUE (pixels::near (atMin.getPixelAt (pointAt (end - 0.5f).x, pointAt (end - 0.5f).y), face))
        << "bare track";
    EXPECT_TRUE (pixels::near (atMin.getPixelAt (pointAt (start + 0.5f).x, pointAt (start + 0.5f).y), face));

    slider.setEnabled (false);
    const auto disabled = render (1.0f);
    // The whole knob fades, so the opaque body becomes surface at kDisabledAlpha.
    EXPECT_TRUE (pixels::near (disabled.getPixelAt (50, 50), surface.withAlpha ((juce::uint8)kDisabledAlpha), 3));
    EXPECT_TRUE (
        pixels::near (disabled.getPixelAt (68, 75), juce::Colours::white.withAlpha ((juce::uint8)kDisabledAlpha), 3))
        << "the thumb fades with the rest instead of showing through";
}

TEST_F (GrainLookAndFeelTest, ComboBoxFaceArrowAndCentredText)
{
    juce::ComboBox box;
    box.setSize (120, 24);

    auto image = pixels::blank (120, 24);
    {
        juce::Graphics g (image);
        // The combo box is drawn with its button up and an all-zero button area; the tests probe
        // only the face, the arrow and the outline.
        lf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box);
    }
    EXPECT_TRUE (pixels::near (image.getPixelAt (30, 12), face));
    // The arrow's centre column is 120 - 14 = 106. Row 16 at that column must show the face, which
    // bounds where the tip ends.
    EXPECT_TRUE (pixels::near (image.getPixelAt (106, 11), labelGrey)) << "arrow centred at width - 14";
    EXPECT_TRUE (pixels::near (image.getPixelAt (106, 16), face)) << "arrow tip ends at ay + 3";
    EXPECT_TRUE (pixels::near (image.getPixelAt (60, 0), secondary, 1)) << "outline";

    box.setEnabled (false);
    auto faded = pixels::blank (120, 24);
    {
        juce::Graphics g (faded);
        lf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box);
    }
    EXPECT_TRUE (pixels::near (faded.getPixelAt (30, 12), face.withAlpha ((juce::uint8)kDisabledAlpha), 3));
    EXPECT_TRUE (pixels::near (faded.getPixelAt (106, 11), labelGrey.withAlpha ((juce::uint8)kDisabledAlpha), 3));

    juce::ComboBox laidOut;
    laidOut.setLookAndFeel (&lf);
    laidOut.setSize (140, 22);
    // With the look and feel set before setSize, the box lays out its text label. Child 0 is
    // expected to be that label: 122 = 140 - 18 wide, so it stops short of the arrow.
    auto* label = dynamic_cast<juce::Label*> (laidOut.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 122, 22)) << "text laid out left of the arrow";
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.5f);
    laidOut.setLookAndFeel (nullptr);
}

TEST_F (GrainLookAndFeelTest, PopupMenuItemsSeparatorsAndHeaders)
{
    // Every item is drawn with red as its text colour, the text "Glass Pad" and the shortcut
    // "Ctrl+G". The item's own flags select the colours instead.
    auto item = [this] (bool separator, bool active, bool highlighted, bool ticked) {
        auto image = pixels::blank (200, 24);
        juce::Graphics g (image);
        const juce::Colour passed (red);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, separator, active, highlighted, ticked, true, "Glass Pad", "Ctrl+G",
                              nullptr, &passed);
        return image;
    };
    auto ink = [] (const juce::Image& image) {
        // Clipping from x = 18 leaves out the left margin, so the green tick dot cannot be
        // mistaken for text ink.
        return strongestPixel (image.getClippedImage ({ 18, 0, 182, 24 })).withAlpha ((juce::uint8)255);
    };

    const auto ticked = item (false, true, false, true);
    pixels::save (ticked, "menu-item-ticked");
    EXPECT_TRUE (pixels::near (ticked.getPixelAt (9, 10), green)) << "green dot (6, 9, 6, 6) in the left margin";
    EXPECT_TRUE (pixels::near (ink (ticked), juce::Colours::white, 4));

    const auto plain = item (false, true, false, false);
    EXPECT_EQ (plain.getPixelAt (9, 10).getAlpha(), 0);
    EXPECT_TRUE (pixels::near (ink (plain), buttonGrey, 4));

    EXPECT_TRUE (pixels::near (ink (item (false, false, false, true)), secondary, 4)) << "inactive, even ticked";

    const auto highlighted = item (false, true, true, false);
    EXPECT_TRUE (pixels::near (highlighted.getPixelAt (3, 10), face));
    EXPECT_EQ (item (false, false, true, false).getPixelAt (3, 10).getAlpha(), 0) << "inactive items never light up";

    // Every flag is set here, so any tick dot, highlight or text in this image would come from the
    // separator path.
    const auto separator = item (true, true, true, true);
    EXPECT_TRUE (pixels::near (separator.getPixelAt (50, 12), outline));
    EXPECT_EQ (separator.getPixelAt (50, 11).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (9, 10).getAlpha(), 0) << "a separator draws nothing else";
    EXPECT_EQ (separator.getPixelAt (3, 10).getAlpha(), 0);

    auto header = [this] (const juce::String& name) {
        auto image = pixels::blank (200, 20);
        juce::Graphics g (image);
        lf.drawPopupMenuSectionHeader (g, { 0, 0, 200, 20 }, name);
        return image;
    };
    const auto lower = header ("Factory");
    // Identical images for "Factory" and "FACTORY" show that the name is upper-cased before it is
    // drawn.
    EXPECT_TRUE (sameImage (lower, header ("FACTORY"))) << "headings are drawn in upper case";
    EXPECT_TRUE (pixels::near (strongestPixel (lower).withAlpha ((juce::uint8)255), secondary, 4));

    auto background = pixels::blank (100, 50);
    {
        juce::Graphics g (background);
        lf.drawPopupMenuBackground (g, 100, 50);
    }
    EXPECT_TRUE (pixels::near (background.getPixelAt (50, 25), surface));
    // The outline is probed on the left column and the bottom row, with the surface colour filling
    // the middle.
    EXPECT_TRUE (pixels::near (background.getPixelAt (0, 25), outline));
    EXPECT_TRUE (pixels::near (background.getPixelAt (50, 49), outline));
}

TEST_F (GrainLookAndFeelTest, AlertHasCoralStripNoIconAndTallButtons)
{
    // The look and feel is the default while the alert exists, and it is reset at the end of the
    // test.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    // The alert has a title and message, two buttons (Delete and Cancel) with no third, a warning
    // icon type and no associated component.
    std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Delete preset", "Delete the preset \"Glass Pad\"?",
                                                                    "Delete", "Cancel", {},
                                                                    juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    ASSERT_NE (alert, nullptr);

    int buttons = 0;
    for (auto* child : alert->getChildren())
    {
        if (dynamic_cast<juce::Label*> (child) != nullptr)
        {
            EXPECT_FALSE (child->isVisible());
        }
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
        {
            ++buttons;
            EXPECT_EQ (child->getHeight(), 28);
        }
    }
    EXPECT_EQ (buttons, 2);

    auto image = pixels::blank (alert->getWidth(), alert->getHeight());
    {
        juce::Graphics g (image);
        // Passing false for ignoreAlphaLevel paints with the alert's own alpha, as it would appear
        // on screen.
        alert->paintEntireComponent (g, false);
    }
    pixels::save (image, "alert");

    const int mid = alert->getWidth() / 2;
    // The strip colour is a translucent colour with alpha 0xcc composited over the surface, which
    // is what rows 1 to 3 are expected to show.
    const auto strip = pixels::over (surface, juce::Colour (0xcce05a4a));
    EXPECT_TRUE (pixels::near (image.getPixelAt (mid, 0), outline, 1));
    for (int y = 1; y <= 3; ++y)
        EXPECT_TRUE (pixels::near (image.getPixelAt (mid, y), strip, 1)) << "row " << y;
    // Row 0 is outline, rows 1 to 3 are strip and row 4 is surface again, so the strip is exactly
    // three rows tall.
    EXPECT_TRUE (pixels::near (image.getPixelAt (mid, 4), surface));

    // The V4 look puts its icon in the upper left, behind and above the title; here it stays plain.
    for (int y = 6; y < 30; ++y)
        for (int x = 6; x < 120; ++x)
            ASSERT_TRUE (pixels::near (image.getPixelAt (x, y), surface)) << x << ", " << y;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
