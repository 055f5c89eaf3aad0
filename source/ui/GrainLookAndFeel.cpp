/*
 * Gives the plug-in's controls, popup menus and alert windows a flat dark style on top of
 * LookAndFeel_V4, using a fixed palette and helpers in an unnamed namespace. Disabled controls
 * fade in two ways. Buttons and their text multiply the alpha of each colour they set. Knobs and
 * combo boxes instead paint inside a DisabledLayer, which wraps all of their drawing in one
 * transparency layer. Alert windows are built by the base class; createAlertWindow hides their
 * labels, and drawAlertBox then draws the window's own text layout.
 */
#include "GrainLookAndFeel.h"

namespace
{
    const juce::Colour surface (0xff1c1c1e);
    const juce::Colour face (0xff2c2c2e);
    const juce::Colour outline (0xff3a3a3c);
    const juce::Colour secondary (0xff48484a);
    const juce::Colour labelText (0xff8e8e93);
    const juce::Colour buttonText (0xffaeaeb2);
    const juce::Colour tickDot (0xff4cd964);
    const juce::Colour alertStrip (0xcce05a4a);

    // A disabled control, or a control inside a disabled parent, is drawn at this opacity.
    constexpr float kDisabledOpacity = 0.35f;
    constexpr float kCornerRadius = 4.0f;
    constexpr int kComboArrowSpace = 18; // the arrow sits 11 to 17 pixels from the right edge
    constexpr float kAlertCornerRadius = 8.0f;
    constexpr int kAlertTitleGap = 24;

    // Sets the alpha byte to the nearest integer of alpha * factor, so 0xff becomes 0x59 at 0.35.
    juce::Colour multipliedAlpha (juce::Colour colour, float factor)
    {
        // Rounds and then clamps to 0..255, so a factor above 1 or below 0 still gives a valid
        // alpha byte.
        const int alpha = juce::roundToInt (static_cast<float> (colour.getAlpha()) * factor);
        return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
    }

    // Enabled components keep the colour unchanged; this per-colour fade is used where parts don't
    // overlap, so no layer is needed.
    juce::Colour disabledIfNeeded (juce::Colour colour, const juce::Component& component)
    {
        return component.isEnabled() ? colour : multipliedAlpha (colour, kDisabledOpacity);
    }

    // Insets by half a pixel so that a 1-pixel stroke centred on the edge covers whole pixels; a
    // 40-pixel-wide component gives x from 0.5 to 39.5. The jmax keeps a zero-sized component from
    // giving a negative size.
    juce::Rectangle<float> boundsReducedByHalf (const juce::Component& component)
    {
        return { 0.5f, 0.5f, static_cast<float> (juce::jmax (component.getWidth() - 1, 0)),
                 static_cast<float> (juce::jmax (component.getHeight() - 1, 0)) };
    }

    // Knobs and combo boxes fade as a whole, so overlapping parts do not show through each other.
    class DisabledLayer
    {
    public:
        // Whether it is active is read once, so the destructor ends exactly the layer the
        // constructor began. Callers hold it as a local declared before any drawing, so the layer
        // closes when the draw function returns.
        DisabledLayer (juce::Graphics& graphics, const juce::Component& component)
            : g (graphics), active (! component.isEnabled())
        {
            if (active)
                g.beginTransparencyLayer (kDisabledOpacity);
        }

        ~DisabledLayer()
        {
            if (active)
                g.endTransparencyLayer();
        }

    private:
        juce::Graphics& g;
        const bool active;

        JUCE_DECLARE_NON_COPYABLE (DisabledLayer)
    };
} // namespace

//==============================================================================
void GrainLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    const auto bounds = boundsReducedByHalf (button);
    const bool on = button.getToggleState();

    // A button that is off ignores the supplied background colour and uses the face colour; only a
    // button that is on shows its own colour.
    auto faceColour = on ? backgroundColour : face;
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        faceColour = faceColour.brighter (0.12f);

    g.setColour (disabledIfNeeded (faceColour, button));
    g.fillRoundedRectangle (bounds, kCornerRadius);

    // The outline follows the same split: a brighter tint of the button's colour when on, the
    // secondary grey when off.
    const auto outlineColour = on ? backgroundColour.brighter (0.4f) : secondary;
    g.setColour (disabledIfNeeded (outlineColour, button));
    g.drawRoundedRectangle (bounds, kCornerRadius, 1.0f);
}

// The highlight and pressed flags are unused; the text colour depends only on the toggle state,
// and the text is fitted centred on a single line.
void GrainLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colour = button.getToggleState() ? juce::Colours::white : buttonText;
    g.setColour (disabledIfNeeded (colour, button));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
juce::AlertWindow* GrainLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the window, its buttons and its labels; only the labels are changed
    // afterwards.
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                      associatedComponent);

    // Title and message come from the window's text layout in drawAlertBox; labels would repeat them.
    for (auto* child : window->getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            child->setVisible (false);

    return window;
}

void GrainLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    g.setColour (surface);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (alert.getWidth()), static_cast<float> (alert.getHeight()),
                            kAlertCornerRadius);

    g.setColour (outline);
    g.drawRoundedRectangle (boundsReducedByHalf (alert), kAlertCornerRadius, 1.0f);

    // A 3-pixel strip runs along the top, inset by 1 pixel on each side so that it stays inside
    // the outline.
    g.setColour (alertStrip);
    g.fillRect (1, 1, alert.getWidth() - 2, 3);

    // The text is drawn starting kAlertTitleGap pixels below the top of the text area. A
    // 100-pixel-high area is drawn as 76 pixels starting 24 pixels down, and a height under 24 is
    // clamped to 0.
    const juce::Rectangle<int> below (textArea.getX(), textArea.getY() + kAlertTitleGap, textArea.getWidth(),
                                      juce::jmax (textArea.getHeight() - kAlertTitleGap, 0));
    textLayout.draw (g, below.toFloat());
}

int GrainLookAndFeel::getAlertWindowButtonHeight()
{
    return 28;
}

juce::Font GrainLookAndFeel::getAlertWindowTitleFont()
{
    return juce::Font (14.0f, juce::Font::bold);
}

juce::Font GrainLookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font (12.5f, juce::Font::plain);
}

// Uses the same size and weight as the message font.
juce::Font GrainLookAndFeel::getAlertWindowFont()
{
    return juce::Font (12.5f, juce::Font::plain);
}

//==============================================================================
void GrainLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (surface);
    g.setColour (outline);
    g.drawRect (0, 0, width, height, 1);
}

void GrainLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool,
                                          const juce::String& text, const juce::String&, const juce::Drawable*,
                                          const juce::Colour*)
{
    if (isSeparator)
    {
        const int x0 = area.getX() + 6;
        const int x1 = area.getRight() - 6;
        if (x1 > x0)
        {
            g.setColour (outline);
            g.fillRect (x0, area.getY() + area.getHeight() / 2, x1 - x0, 1);
        }
        return;
    }

    // Only active items show a highlight, as a rounded rectangle inset 2 pixels horizontally and 1
    // pixel vertically.
    if (isHighlighted && isActive)
    {
        g.setColour (face);
        g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() + 2, area.getY() + 1,
                                                      juce::jmax (area.getWidth() - 4, 0),
                                                      juce::jmax (area.getHeight() - 2, 0))
                                    .toFloat(),
                                kCornerRadius);
    }

    // The tick is a 6-pixel dot from x + 6 to x + 12, left of the text, which starts at x + 18. An
    // inactive ticked item still draws it.
    if (isTicked)
    {
        const int cy = area.getY() + area.getHeight() / 2;
        g.setColour (tickDot);
        g.fillEllipse (static_cast<float> (area.getX() + 6), static_cast<float> (cy - 3), 6.0f, 6.0f);
    }

    if (! isActive)
        g.setColour (secondary);
    else
        g.setColour (isTicked ? juce::Colours::white : buttonText);

    g.setFont (getPopupMenuFont());
    // The text gets a 4-pixel right margin (18 pixels in and 22 pixels narrower). The shortcut
    // text, submenu flag, icon and text colour arguments are not drawn.
    g.drawFittedText (text, { area.getX() + 18, area.getY(), area.getWidth() - 22, area.getHeight() },
                      juce::Justification::centredLeft, 1);
}

void GrainLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    // Section headers are drawn upper-cased in a small bold font using the secondary grey, 8
    // pixels in from the left.
    g.setColour (secondary);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawFittedText (sectionName.toUpperCase(),
                      { area.getX() + 8, area.getY(), area.getWidth() - 10, area.getHeight() },
                      juce::Justification::centredLeft, 1);
}

juce::Font GrainLookAndFeel::getPopupMenuFont()
{
    return juce::Font (11.5f, juce::Font::plain);
}

//==============================================================================
void GrainLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The layer is opened before the face is filled, so the face, outline and arrow fade together.
    const DisabledLayer layer (g, box);

    g.setColour (face);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), kCornerRadius);

    g.setColour (secondary);
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (width - 1), static_cast<float> (height - 1), kCornerRadius,
                            1.0f);

    // The triangle spans from width - 17 to width - 11 and points down from ay - 2 to ay + 3,
    // which matches the space that kComboArrowSpace reserves.
    const float ax = static_cast<float> (width - 14);
    const float ay = 0.5f * static_cast<float> (height);
    juce::Path arrow;
    arrow.addTriangle (ax - 3.0f, ay - 2.0f, ax + 3.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (labelText);
    g.fillPath (arrow);
}

void GrainLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text is laid out in the space left of the arrow.
    label.setBounds (0, 0, juce::jmax (0, box.getWidth() - kComboArrowSpace), box.getHeight());
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (11.5f, juce::Font::plain));
}

void GrainLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // This is labelText's RGB with the alpha byte 0x59 that multipliedAlpha gives 0xff at
    // kDisabledOpacity. It is written out because this path does not use disabledIfNeeded.
    g.setColour (label.isEnabled() ? labelText : juce::Colour (0x598e8e93));
    g.setFont (label.getFont());
    // Labels that allow it (the knobs' value boxes) are narrowed to fit rather than cut off.
    const float minimumScale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale() : 1.0f;
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, minimumScale);
}

//==============================================================================
void GrainLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                         juce::Slider& slider)
{
    const DisabledLayer layer (g, slider);

    // The knob leaves the bottom two pixels of its area free.
    const float r = 0.42f * static_cast<float> (juce::jmin (width, height - 2));
    const float cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    const float cy = static_cast<float> (y) + 0.5f * static_cast<float> (height - 2);
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // The halo is a faint accent-coloured disc reaching 18% beyond the knob's edge; it is drawn
    // first so the knob covers its middle.
    const float halo = 1.18f * r;
    g.setColour (accent.withAlpha (static_cast<juce::uint8> (0x14)));
    g.fillEllipse (cx - halo, cy - halo, 2.0f * halo, 2.0f * halo);

    g.setColour (surface);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (outline);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.2f);

    // The arc sits at 0.75 r with a stroke of 0.18 r, so it covers 0.66 r to 0.84 r, inside the
    // knob's edge. At r = 25.2 the arc radius is 18.9 and the stroke is about 4.5 pixels.
    const float arcRadius = 0.75f * r;
    const juce::PathStrokeType arcStroke (0.18f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (face);
    g.strokePath (track, arcStroke);

    // This is a linear interpolation between the two rotary angles; at proportion 0 the value arc
    // is empty.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accent);
    g.strokePath (value, arcStroke);

    // The thumb's radius is 0.9 times the stroke width, so its diameter is 1.8 strokes and it
    // stands out from the arc.
    const float thumb = 0.9f * 0.18f * r;
    // The slider's angles count clockwise from 12 o'clock, so halfPi is subtracted before cos and
    // sin. With y pointing down, an angle of 0 lands at (cx, cy - arcRadius), the top of the arc.
    const float tx = cx + arcRadius * std::cos (angle - juce::MathConstants<float>::halfPi);
    const float ty = cy + arcRadius * std::sin (angle - juce::MathConstants<float>::halfPi);
    g.setColour (juce::Colours::white);
    g.fillEllipse (tx - thumb, ty - thumb, 2.0f * thumb, 2.0f * thumb);
}
