#include "EditorFactory.h"

#include "processor/PluginProcessor.h"

void installEditorFactory()
{
    GranulatorAudioProcessor::editorFactory = [] (GranulatorAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new juce::GenericAudioProcessorEditor (p);
    };
}
