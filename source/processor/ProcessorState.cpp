#include "PluginProcessor.h"

void GranulatorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);
    fileTree.writeToStream (stream);
}

void GranulatorAudioProcessor::setStateInformation (const void*, int) {}
