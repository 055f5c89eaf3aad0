#pragma once

#include "AudioWorkerThread.h"
#include "GrainSource.h"
#include "Modulation.h"
#include "ParameterLayout.h"
#include "ParameterMailbox.h"
#include "RawParameters.h"
#include "presets/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The plug-in's audio processor. It owns the parameters, the preset library and the saved-state tree,
// and hands the work to its parts: the parameter mailbox (change routing into the engine), the grain
// source (source buffer, voice banks, live ring and rebuilds), the modulation (LFO, envelope, tempo) and
// the worker thread that renders the right-hand bank in parallel. processBlock is the block's sequence.
//
// Threads:
// - audio thread: processBlock;
// - message thread: the editor's calls (loadAudioFile, live input, freeze, audition, the source view,
//   presets), and the parameter tree's state changes, which pick up voice-count changes that arrived on the
//   audio thread;
// - any thread: parameterChanged (host automation may call it on the audio thread or another one),
//   get/setStateInformation on the host's thread.
class GranulatorAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener,
                                 private ParameterRestoreHooks,
                                 private juce::ValueTree::Listener,
                                 private juce::AsyncUpdater
{
public:
    // A plug-in instance starts on the first preset of the user's library (creating its folders and
    // tidying stray files). Tools that must not depend on or touch the library (the renderer) start from
    // the parameters' defaults instead.
    enum class Library
    {
        startUp,
        leaveAlone
    };

    explicit GranulatorAudioProcessor (Library library = Library::startUp);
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
    // How long the plug-in may go on sounding after its input falls silent: for ever while it granulates a
    // file or a frozen ring, or a live ring that feeds back on itself; the ring's length and the longest
    // grain the parameters allow while it captures; nothing while it is switched off. Hosts are told when
    // it changes. Any thread.
    double getTailLengthSeconds() const override { return currentTail(); }

    // The factory presets are the host's programs, in the preset bar's order. Choosing one in the host does
    // what choosing it in the preset bar does; the current program follows the preset bar (a User preset
    // leaves it where it was). A change asked for on another thread (an LV2 host restoring one of the
    // bundle's presets on its own thread) is applied on the message thread soon after.
    int getNumPrograms() override { return juce::jmax (1, factoryPrograms.size()); }
    int getCurrentProgram() override { return currentProgram.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // Tells listeners (the editor) on the message thread that another preset became current, from the host
    // or from the state.
    juce::ChangeBroadcaster& getPresetChanges() noexcept { return presetChanges; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Sets both banks up from the current parameter values.
    void prepareGranulator();

    // Replaces the grain source with the first channel of an audio file. Message thread.
    void loadAudioFile (const juce::String& path);
    // Loads the audio file the current preset names, when it names an existing file by an absolute path;
    // false (nothing changes) otherwise. Message thread.
    bool loadPresetAudioFile();
    // Whether a stored path (a saved state's, a preset's) names an existing file by an absolute path.
    static bool isStoredAudioPath (const juce::String& path);

    // The source buttons' actions. Message thread.
    void switchLiveInputOn();
    void switchLiveInputOff();
    void setFrozen (bool shouldFreeze);
    void setAuditioning (bool shouldPlay);
    bool isLiveInput() const noexcept;
    bool isFrozenInput() const noexcept;
    bool isAuditioning() const noexcept;

    // Both outputs carry the granular signal unless the editor asks for the left output only.
    void setSingleOutputChannel (bool single) noexcept;
    bool isSingleOutputChannel() const noexcept;
    bool isMonoMode() const noexcept;

    // What the waveform view draws: a consistent look at the source and the first stream of each bank
    // under the rebuild lock (false when a rebuild holds it), and the flags and counters it may read at any time.
    bool readSourceView (const std::function<void (const GrainSource::View&)>& reader);
    GrainSource::Status getSourceStatus() const noexcept;
    // The host tempo the grain length follows while BPM is on, as the last block found it; 0 when it found
    // none. Any thread.
    double getHostTempo() const noexcept { return modulation.getHostTempo(); }

    // The plug-in targets install the real editor here; without one a generic editor is made.
    static std::function<juce::AudioProcessorEditor*(GranulatorAudioProcessor&)> editorFactory;

    // Seeds every stream and the modulation generator from one number and restarts the grains, so that
    // a render can be repeated exactly. Not for the audio thread.
    void reseed (int64_t seed);

    // Raw (unnormalised) value of a parameter.
    float rawValue (Param p) const noexcept;
    float rawValue (const juce::String& parameterID) const noexcept;

    // Sets a parameter from its raw value through the parameter's own object, as a host change would.
    void setRawParameter (Param p, float value);
    void setRawParameter (const juce::String& parameterID, float value);

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    // The editor's zoom as the session stores it (1 = 100 %), or 0 when the session holds none and a new
    // window opens at the user's default. Any thread.
    float getEditorZoom() const noexcept { return editorZoom.load (std::memory_order_relaxed); }
    void setEditorZoom (float zoom) noexcept { editorZoom.store (zoom, std::memory_order_relaxed); }

    // The saved-state tree ("path", the preset bookkeeping, the parameter child). Message thread.
    const juce::ValueTree& getStateTree() const noexcept { return fileTree; }

    // Preset and state restores bracket the parameter replacement with these, so that linked positions
    // arrive as stored instead of being coupled again one value at a time.
    void beginParameterRestore() noexcept override;
    void endParameterRestore() noexcept override;

private:
    friend class ProcessorInspector;

    // Parameters added after a preset or state was stored return to their defaults when it is restored.
    bool keepsValueWhenMissing (int parameterIndex) const noexcept override
    {
        return parameterIndex < kNumOriginalParameters;
    }

    // Message thread: picks up a voice-count change that arrived on the audio thread.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void renderGranular (juce::AudioBuffer<float>& buffer, int numSamples, float dryGain, float wetGain);
    void renderParallel (int numSamples);
    void ensureRenderTargets (int numSamples);
    void copyDryInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples, float dryGain);
    void playSourceStraight (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void processSteps (juce::AudioBuffer<float>& buffer);
    void fadeOutLateBank (float* right, int numSamples) noexcept;
    void noteRightBlock (float* right, int numSamples) noexcept;

    bool isFeedingBack() const noexcept;
    const float* mixFeedbackIntoCapture (const float* input, int numSamples) noexcept;
    void keepWetForFeedback (const float* first, const float* second, int numSamples) noexcept;

    static void applyBlend (float* wet, const float* dry, int numSamples, float dryGain, float wetGain) noexcept;
    static void softClip (float* samples, int numSamples) noexcept;
    static void replaceNonFinite (float* samples, int numSamples) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    PresetManager presetManager;
    juce::ValueTree fileTree;
    RawParameters raw;
    GrainSource source;
    ParameterMailbox mailbox;
    Modulation modulation;

    std::atomic<bool> singleOutputChannel{ false }; // written: editor, read: audio thread
    std::atomic<double> tailSeconds{ 0.0 };         // the tail the host was last told about
    std::atomic<float> editorZoom{ 0.0f };

    void presetBecameCurrent();
    void handleAsyncUpdate() override;
    void applyProgram (int index);
    // Hosts that learn parameter values only from change messages (LV2) hear once, when processing first
    // starts, every value the start-up preset set before they were listening.
    void announceStartUpValues();

    juce::StringArray factoryPrograms;
    std::atomic<int> currentProgram{ 0 };
    std::atomic<int> pendingProgram{ -1 };
    juce::ChangeBroadcaster presetChanges;
    bool startUpValuesAnnounced = false;

    // Works the tail out again and tells the host when it changed. Message thread (or prepareToPlay).
    void updateTail();
    double currentTail() const noexcept;

    // Audio thread only, sized in prepareToPlay.
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> voicesLOut, voicesLOutRight, voicesROut, voicesROutRight;
    double blockStartMs = 0.0;    // when the current block began
    float lastRightSample = 0.0f; // the right-hand bank's last sample, for the fade of a late block
    bool rightFadingIn = false;   // the next block of that bank fades in after a late one

    // Feedback: the granular output (mono, before dry/wet and gain) waits here for the next block's
    // capture, which takes it in with the input; the loop is one block long. Audio thread only, sized in
    // prepareToPlay (grown for an over-long block).
    juce::AudioBuffer<float> feedbackFifo, feedbackMix;
    int feedbackRead = 0, feedbackCount = 0;
    float dcBlockX = 0.0f, dcBlockY = 0.0f; // the loop's DC blocker

    std::unique_ptr<AudioWorkerThread> worker;
};
