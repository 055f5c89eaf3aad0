#pragma once

#include "AudioWorkerThread.h"
#include "ParameterLayout.h"
#include "engine/GranulatorVoices.h"
#include "presets/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// The plug-in's audio processor: owns the parameters, the preset library, the saved-state tree, the
// grain source and both voice banks, and runs the audio path.
//
// Threads:
// - audio thread: processBlock (capture, modulation, rendering voicesL, and voicesR too except in the
//   parallel mode, where the worker renders it);
// - message thread: loadAudioFile, live input on/off, the editor, preset actions;
// - any thread: parameterChanged (host automation may call it on the audio thread or another one).
// Stream fields are only ever changed by the thread that renders them: parameterChanged posts values
// into a mailbox of atomics that the audio thread applies at the start of its next block. Rebuilds
// of the source or the banks (file load, voice count, live input) take rebuildMutex, raise isLoading
// and wait until the audio thread has left the engine (audioInside) before touching anything.
class GranulatorAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener,
                                 private juce::Timer
{
public:
    GranulatorAudioProcessor();
    ~GranulatorAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "MoteKiln2"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Sets both banks up from the current parameter values.
    void prepareGranulator();

    // Replaces the grain source with the first channel of an audio file. Message thread.
    void loadAudioFile (const juce::String& path);

    // The source buttons' actions. Message thread.
    void switchLiveInputOn();
    void switchLiveInputOff();
    void setFrozen (bool shouldFreeze);

    // The plug-in targets install the real editor here; without one a generic editor is made.
    static std::function<juce::AudioProcessorEditor*(GranulatorAudioProcessor&)> editorFactory;

    // Seeds every stream and the modulation generator from one number and restarts the grains, so that
    // a render can be repeated exactly. Not for the audio thread.
    void reseed (int64_t seed);

    // Raw (unnormalised) value of a parameter by ID.
    float rawValue (const char* parameterID) const noexcept;

    // Sets a parameter from its raw value through the parameter's own object, as a host change would.
    void setRawParameter (const juce::String& parameterID, float value);

    juce::AudioProcessorValueTreeState parameters;
    PresetManager presetManager;
    juce::ValueTree fileTree;

    juce::AudioBuffer<float> sourceBuffer;
    std::atomic<bool> isPlayingFile{ false };
    std::atomic<bool> isMono{ false };
    std::atomic<bool> isLinked{ false };
    std::atomic<bool> singleOutputChannel{ false }; // written: editor, read: audio thread
    std::atomic<bool> isLoading{ false };
    std::atomic<bool> linkGuard{ false };
    std::atomic<bool> isLive{ false };
    std::atomic<bool> isFrozen{ false };
    std::atomic<int32_t> liveWritePosition{ 0 }; // written: audio thread, read: waveform view
    // Samples captured since construction, so a reader can tell how much of the ring changed between
    // two looks. Written: audio thread, read: waveform view.
    std::atomic<int64_t> liveSamplesWritten{ 0 };
    // Bumped at the end of every rebuild of the source or the banks. Read: waveform view.
    std::atomic<uint32_t> sourceGeneration{ 0 };
    size_t numVoices = 10;
    GranulatorVoices voicesL;
    GranulatorVoices voicesR;
    std::atomic<int32_t> filePlayPosition{ 0 }; // written: audio thread, read: waveform view
    std::atomic<float> linkOffset{ 0.0f };
    std::atomic<float> spread{ 0.5f }; // written: parameter handlers, read: audio thread

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> voicesLOut, voicesLOutRight, voicesROut, voicesROutRight;
    float envelopeLevel = 0.0f;
    double lfoPhase = 0.0;
    float sampleAndHoldValue = 0.0f;

    // Held by every rebuild of the source or the banks, and by readers on other threads (the
    // waveform view) that must not see a half-built engine. Never taken by the audio thread.
    std::mutex rebuildMutex;

    std::unique_ptr<AudioWorkerThread> worker;

private:
    // A parameter value handed from any thread to the audio thread.
    struct PendingValue
    {
        std::atomic<float> value{ 0.0f };
        std::atomic<bool> dirty{ false };

        void post (float v) noexcept;
        bool take (float& v) noexcept;
    };

    // The region's two edges travel together: a handler always sends both.
    struct PendingRegion
    {
        std::atomic<float> start{ 0.0f }, end{ 1.0f };
        std::atomic<bool> dirty{ false };

        void post (float newStart, float newEnd) noexcept;
        bool take (float& newStart, float& newEnd) noexcept;
    };

    struct Mailbox
    {
        PendingValue positionL, positionR, grainLen, grainPitch, onOff, random, deltaPos, deltaPitch, deltaLen,
            windowType, reverseChance, panScatter;
        PendingRegion region;
    };

    // Keeps the audio thread out of the engine while another thread rebuilds it.
    class RebuildScope
    {
    public:
        explicit RebuildScope (GranulatorAudioProcessor& owner);
        ~RebuildScope();

    private:
        GranulatorAudioProcessor& processor;
        bool previousLoading;
    };

    // Message thread: picks up a voice-count change that arrived on the audio thread.
    void timerCallback() override;

    void applyPendingChanges();
    void postPosition (PendingValue& slot, float percent);
    void setOtherPosition (const char* parameterID, float value);
    void changeVoiceCount (float value);
    void resizeBanks (float value);

    void updateEnvelope (const float* input, int numSamples) noexcept;
    void captureLiveInput (const float* input, int numSamples) noexcept;
    void playSourceStraight (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void applyModulation (int numSamples);
    void applyTempoSync();
    void applyEnvelopeToPosition();
    void renderGranular (juce::AudioBuffer<float>& buffer, int numSamples, float dryGain, float wetGain);
    void renderParallel (int numSamples);
    void ensureRenderTargets (int numSamples);

    static void applyBlend (float* wet, const float* dry, int numSamples, float dryGain, float wetGain) noexcept;
    static void softClip (float* samples, int numSamples) noexcept;

    // The raw values read on the audio thread, looked up once.
    struct RawParameters
    {
        std::atomic<float>*positionL, *positionR, *grainLen, *grainPitch, *dryWet, *outputGain, *panScatter, *lfoRate,
            *lfoDepth, *lfoShape, *lfoTarget, *lfoOn, *bpmSync, *bpmDiv, *envFollow, *envTarget, *envDepth;
    };

    RawParameters raw{};
    Mailbox mailbox;
    juce::Random modulationRandom;
    std::atomic<bool> audioInside{ false };
    // Mirrors whether sourceBuffer is marked clear, for the voice-count handler on other threads; the
    // buffer's own flag is only touched by the audio thread and by rebuilds.
    std::atomic<bool> sourceMarkedClear{ true };
    std::atomic<std::thread::id> audioThreadId{};
    std::atomic<bool> voicesChangePending{ false };
};
