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
