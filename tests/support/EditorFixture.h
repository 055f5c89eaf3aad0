#pragma once

#include "EditorInspector.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

// A processor with an editor on a display, plus the files the editor's tests need: preset files and a
// short audio file in a temporary folder of their own.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void openEditor();

    float raw (const char* parameterID) const;
    void setRaw (const char* parameterID, float value);

    // The whole window as painted, children included.
    juce::Image render() const;
    // Keeps a picture for a look by eye: editor-pictures/NAME.png in the build folder.
    static void savePicture (const juce::Image& picture, const juce::String& name);

    // Writes a preset file holding the current parameters with grainLen replaced, then restores grainLen.
    juce::File writePreset (const juce::String& folder, const juce::String& name, float grainLen,
                            const juce::String& audioFilePath = {});

    // Lists presets A, B and C (grainLen 100, 200, 300) and makes the given index current (-1: none).
    void listThreePresets (int current);

    // A one-second mono WAV file with a decaying tone.
    juce::File writeAudioFile (const juce::String& name);

    // Whether loadPresetByIndex applies a preset on this build (it is a placeholder on some branches).
    bool presetManagerLoadsPresets();

    // Lets queued messages (asynchronous clicks, modal callbacks, deletions) run.
    static void dispatchMessages (int milliseconds = 50);

    // The window that is modal now, if it is an alert window.
    static juce::AlertWindow* modalAlert();
    static void closeModalAlerts();
    static juce::StringArray buttonTexts (const juce::AlertWindow& alert);
    static bool pressKey (juce::Component& window, const juce::KeyPress& key) { return window.keyPressed (key); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder;
    std::unique_ptr<GranulatorAudioProcessor> processor;
    std::unique_ptr<GranulatorAudioProcessorEditor> editor;
    std::unique_ptr<EditorInspector> inspect;
};

// Turns the mouse wheel over a combo box and tells whether its selection moved (the selection is put back).
bool wheelMovesSelection (juce::ComboBox& box);

// Compares two colours channel by channel; painting through blends may round a step either way.
::testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance = 2);
