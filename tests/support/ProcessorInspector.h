/*
 * Test-only accessors that return the processor's inner engine, modulation and state objects by
 * reference. Tests can read these directly or overwrite the atomic flags and positions.
 * internals() wraps a processor in an inspector. The inspector only holds a reference, so it must
 * not outlive that processor.
 */
#pragma once

#include "processor/PluginProcessor.h"

// Test-only access to the processor's parts, so that tests can check the engine's state directly
// without the processor exposing it to the editor or hosts.
class ProcessorInspector
{
public:
    explicit ProcessorInspector (GranulatorAudioProcessor& p) : processor (p) {}

    // Each channel's voices live in the grain source; the left and right sets are separate
    // objects.
    GranulatorVoices& voicesL() { return processor.source.voicesL; }
    GranulatorVoices& voicesR() { return processor.source.voicesR; }
    juce::AudioBuffer<float>& sourceBuffer() { return processor.source.sourceBuffer; }
    GrainSource& grainSource() { return processor.source; }
    // A copy of the grain source's constant, readable without an inspector instance.
    static constexpr int heldBlocks = GrainSource::kHeldBlocks;
    size_t& numVoices() { return processor.source.numVoices; }
    // These return the atomics themselves, so a test can store into them as well as load from
    // them, for example to force live or frozen mode without going through the parameters.
    std::atomic<int32_t>& liveWritePosition() { return processor.source.liveWritePosition; }
    std::atomic<int32_t>& filePlayPosition() { return processor.source.filePlayPosition; }
    std::atomic<bool>& isLive() { return processor.source.isLive; }
    std::atomic<bool>& isFrozen() { return processor.source.isFrozen; }
    std::atomic<bool>& isPlayingFile() { return processor.source.isPlayingFile; }
    std::atomic<bool>& isLoading() { return processor.source.isLoading; }
    std::atomic<bool>& sourceMarkedClear() { return processor.source.sourceMarkedClear; }
    std::mutex& rebuildMutex() { return processor.source.rebuildMutex; }
    std::atomic<bool>& singleOutputChannel() { return processor.singleOutputChannel; }
    std::unique_ptr<AudioWorkerThread>& worker() { return processor.worker; }
    juce::ValueTree& stateTree() { return processor.fileTree; }
    std::atomic<bool>& linkGuard() { return processor.mailbox.linkGuard; }

    // The mailbox and modulation values come through their getters, so these reads are copies and
    // cannot change the processor's state.
    float spread() const { return processor.mailbox.getSpread(); }
    float linkOffset() const { return processor.mailbox.getLinkOffset(); }
    std::atomic<bool>& isMono() { return processor.mailbox.mono; }
    bool isLinked() const { return processor.mailbox.isLinked(); }

    double lfoPhase() const { return processor.modulation.getLfoPhase(); }
    float sampleAndHoldValue() const { return processor.modulation.getSampleAndHoldValue(); }
    float envelopeLevel() const { return processor.modulation.getEnvelopeLevel(); }

private:
    GranulatorAudioProcessor& processor;
};

// Returns by value, which is cheap because the inspector holds only a reference, so internals
// (processor).isLive() can be written in a single expression.
inline ProcessorInspector internals (GranulatorAudioProcessor& processor)
{
    return ProcessorInspector (processor);
}
