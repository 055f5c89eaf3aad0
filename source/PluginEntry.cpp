#include "processor/PluginProcessor.h"
#include "ui/EditorFactory.h"
#include "ui/PluginEditor.h"

#if JucePlugin_Build_Standalone
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installEditorFactory();
#if JucePlugin_Build_Standalone
    // The Standalone starts with its input muted; the editor's LIVE says so and how to unmute it. Only this
    // file sees the framework's Standalone window; in a plug-in host nothing is found.
    GranulatorAudioProcessorEditor::findStandaloneInputMute = []() -> juce::Value* {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            return &holder->getMuteInputValue();
        return nullptr;
    };
#endif
    return new GranulatorAudioProcessor();
}
