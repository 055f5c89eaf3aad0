/*
 * Sets the processor's static editor factory to a lambda that creates a new
 * GranulatorAudioProcessorEditor for the processor passed in.
 */
#include "EditorFactory.h"

#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

void installEditorFactory()
{
    GranulatorAudioProcessor::editorFactory = [] (GranulatorAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new GranulatorAudioProcessorEditor (p);
    };
}
