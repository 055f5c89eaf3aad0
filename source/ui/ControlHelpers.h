#pragma once

#include "processor/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shared set-up for the editor's knobs and captioned combo boxes. Message thread only; they configure
// components and bind nothing (the editor creates the parameter attachments afterwards).

// Makes a rotary knob over the parameter's range with an editable value box below it and a bold centred
// caption. The value text, with its unit, comes from the parameter once the attachment binds it.
void setupRotary (juce::Slider& slider, juce::Label& label, const juce::String& caption, const ParameterSpec& parameter,
                  juce::Colour fillColour, int textBoxWidth);

// Styles a combo box (no mouse-wheel selection, dark pop-up) and its left-aligned bold caption.
void styleCombo (juce::ComboBox& box, juce::Label& label, const juce::String& caption);

// The box settings without a caption, for boxes that sit under a control of their own.
void styleComboBox (juce::ComboBox& box);

// A line or two of small text the editor sets: hints under controls and in dialogs. It draws itself (the
// look-and-feel draws labels on one line in the caption grey), lets the pointer through, and reads as
// static text to screen readers.
class HintText : public juce::Component
{
public:
    HintText();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setStyle (const juce::Font& newFont, juce::Colour newColour, juce::Justification newJustification);

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String text;
    juce::Font font{ 10.0f };
    juce::Colour colour{ 0xff8e8e93 };
    juce::Justification justification = juce::Justification::centred;
};
