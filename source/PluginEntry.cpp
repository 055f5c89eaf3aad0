#include "processor/PluginProcessor.h"
#include "ui/EditorFactory.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installEditorFactory();
    return new GranulatorAudioProcessor();
}
