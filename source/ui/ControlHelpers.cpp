/*
 * Gives the editor's knobs, combo boxes and their captions a shared look, and implements HintText,
 * a small text component that paints itself. The set-up functions only style components and bind
 * no parameter values. HintText keeps its text, font, colour and justification, and any setter
 * repaints it.
 */
#include "ControlHelpers.h"

namespace
{
    constexpr int kValueBoxHeight = 14;
    constexpr float kValueMinimumScale = 0.75f;
    const juce::Colour kPopupBackground{ 0xff1c1c1e };
} // namespace

void setupRotary (juce::Slider& slider, juce::Label& label, const juce::String& caption, const ParameterSpec& parameter,
                  juce::Colour fillColour, int textBoxWidth)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // An interval of 0 leaves the knob continuous, with no snapping to steps.
    slider.setRange (parameter.minimum, parameter.maximum, 0.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, kValueBoxHeight);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);

    // The value box is the slider's first child once the text-box style has created it.
    if (auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0)))
    {
        valueBox->setFont (juce::Font (14.0f));
        // A long value is narrowed only as far as it must be, never cut off.
        valueBox->setMinimumHorizontalScale (kValueMinimumScale);
    }

    slider.setNumDecimalPlacesToDisplay (2);

    label.setText (caption, juce::dontSendNotification);
    label.setFont (juce::Font (10.5f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
}

void styleComboBox (juce::ComboBox& box)
{
    box.setScrollWheelEnabled (false);
    box.setColour (juce::PopupMenu::backgroundColourId, kPopupBackground);
}

void styleCombo (juce::ComboBox& box, juce::Label& label, const juce::String& caption)
{
    styleComboBox (box);
    label.setText (caption, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
HintText::HintText()
{
    // Clicks pass through to whatever lies beneath, for the component and any children.
    setInterceptsMouseClicks (false, false);
}

void HintText::setText (const juce::String& newText)
{
    // Setting the same text again returns early, so it costs no repaint.
    if (newText == text)
        return;
    text = newText;
    // The title is what the staticText accessibility handler reports to screen readers.
    setTitle (text);
    repaint();
}

void HintText::setStyle (const juce::Font& newFont, juce::Colour newColour, juce::Justification newJustification)
{
    font = newFont;
    colour = newColour;
    justification = newJustification;
    repaint();
}

void HintText::paint (juce::Graphics& g)
{
    // A disabled hint is drawn at half the alpha of its colour.
    g.setColour (isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.setFont (font);
    // As many lines as whole font heights fit, and at least one. A 25-pixel-high hint with the
    // 10-pixel default font gets 2 lines, and a 7-pixel one still gets 1.
    const int lines = juce::jmax (1, static_cast<int> (static_cast<float> (getHeight()) / font.getHeight()));
    // A minimum horizontal scale of 1 keeps the glyphs from being squeezed.
    g.drawFittedText (text, getLocalBounds(), justification, lines, 1.0f);
}

std::unique_ptr<juce::AccessibilityHandler> HintText::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}
