#pragma once

#include "RawParameters.h"
#include "engine/GranulatorVoices.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The grain source and the two voice banks that play it: the source buffer (a loaded file's first
// channel or the four-second live capture ring), live capture and freeze, the file audition, and every
// rebuild of the source or the banks (file load, live input, voice count) with its hand-over to the
// audio thread.
//
// Threads:
// - audio thread: enterEngine, captureLiveInput, playSourceStraight, and rendering of the banks;
// - message thread: installSource, switchLiveInputOn/Off, setFrozen, setAuditioning, pollVoiceChange
//   and readView (the waveform view);
// - any thread: changeVoiceCount (deferred to the message thread when it arrives on another one).
// A rebuild takes rebuildMutex, raises isLoading and waits until the audio thread has left the engine
// (audioInside) before it touches anything; the audio thread never takes the mutex and passes blocks
// through while isLoading is set.
class AudioWorkerThread;

class GrainSource
{
public:
    explicit GrainSource (const RawParameters& parameters);

    // What the waveform view draws of one stream.
    struct StreamState
    {
        int position = 0;
        int bufferLength = 0;
        float grainLength = 0.0f;
        float phase = 0.0f;
        bool active = false;
    };

    // A consistent look at the engine, valid only inside readView's callback.
    struct View
    {
        const float* samples = nullptr;
        int numSamples = 0;
        // Whether the buffer holds a source: a file's samples or a capture, not an empty buffer or a ring
        // that has captured nothing since it was cleared.
        bool holdsSound = false;
        bool haveStreams = false;
        StreamState left, right;
    };

    // The flags and counters that the view may read at any time, without the lock.
    struct Status
    {
        bool live = false, frozen = false, auditioning = false;
        int writePosition = 0;      // of the capture ring
        int64_t samplesWritten = 0; // into the ring since construction
        int playPosition = 0;       // of the audition
        uint32_t generation = 0;    // bumped at the end of every rebuild
    };

    //==============================================================================
    // Rebuilds both banks for a new block size and sets them up if there is a source. Called from
    // prepareToPlay; no block runs meanwhile.
    void prepare (double sampleRate, int maximumBlockSize);

    // Sets both banks up from the current parameters (rebuilding them to the voice count first).
    // Only while the audio thread is kept out of the engine.
    void prepareGranulator (double sampleRate);

    // Stops the engine, swaps `decoded` in as the source (or leaves the engine empty when null) and
    // starts the banks on it. Message thread.
    void installSource (juce::AudioBuffer<float>* decoded, double sampleRate);

    void switchLiveInputOn (double sampleRate);
    void switchLiveInputOff();
    void setFrozen (bool shouldFreeze);
    void setAuditioning (bool shouldPlay) { isPlayingFile = shouldPlay; }

    // The voice count changed (any thread). On the audio thread the rebuild is left to pollVoiceChange.
    void changeVoiceCount (float value, double sampleRate);
    void pollVoiceChange (double sampleRate);

    // The worker that renders the right-hand bank in parallel; rebuilds wait until it lets go of the bank.
    void attachWorker (AudioWorkerThread* w) noexcept { worker.store (w); }

    // Seeds every stream from one number (after bringing the banks to their final size) and restarts
    // them. `alsoReseed` runs inside the same rebuild, while the audio thread is kept out of the engine, for
    // other generators that a render must repeat (the modulation's). Not for the audio thread.
    void reseedStreams (int64_t seed, double sampleRate, const std::function<void()>& alsoReseed = {});

    //==============================================================================
    // Audio thread: marks the engine busy for the block. False while a rebuild runs: pass the block through.
    class EngineUse
    {
    public:
        explicit EngineUse (GrainSource& owner) noexcept;
        ~EngineUse();
        bool isAvailable() const noexcept { return available; }

    private:
        GrainSource& source;
        bool available;
    };

    // Captures the block's input into the live ring. While ringInUse (a worker that missed a deadline
    // still renders the right-hand bank from the ring) the input waits in a buffer of its own and goes in
    // ahead of the next block that finds the ring free, so the worker never reads what is being written.
    void captureLiveInput (const float* input, int numSamples, bool ringInUse) noexcept;
    // Writes the source straight into `out`, looping, from where the last block stopped.
    void playSourceStraight (float* out, int numSamples) noexcept;
    void noteAuditionStopped() noexcept { filePlayPosition.store (0, std::memory_order_relaxed); }

    bool hasStreams() const noexcept { return ! voicesL.granulators.empty() && ! voicesR.granulators.empty(); }
    // Whether the engine plays a source that holds sound (a file, or a ring that has captured). Any thread:
    // it reads only the mirrors that each rebuild leaves behind.
    bool holdsSound() const noexcept { return streamsPresent.load() && ! sourceMarkedClear.load(); }
    double getLiveSeconds() const noexcept;
    bool isRunning() const noexcept;
    bool isEnabled() const noexcept;

    GranulatorVoices& left() noexcept { return voicesL; }
    GranulatorVoices& right() noexcept { return voicesR; }

    //==============================================================================
    // Message thread: calls `reader` with a consistent view under the rebuild lock, or returns false at
    // once when a rebuild holds it.
    bool readView (const std::function<void (const View&)>& reader);
    Status getStatus() const noexcept;

    bool isLiveInput() const noexcept { return isLive.load(); }
    bool isFrozenInput() const noexcept { return isFrozen.load(); }
    bool isAuditioning() const noexcept { return isPlayingFile.load(); }

private:
    friend class ProcessorInspector;

    // Keeps the audio thread out of the engine while another thread rebuilds it.
    class RebuildScope
    {
    public:
        explicit RebuildScope (GrainSource& owner);
        ~RebuildScope();

    private:
        GrainSource& source;
        bool previousLoading;
    };

    void stopAndEmptyBanks();
    void holdInput (const float* input, int numSamples) noexcept;
    void writeRing (const float* input, int numSamples) noexcept;
    void resizeBanks (float value, double sampleRate);
    // Sets up the streams of both banks from firstStream on from the current parameters.
    void setUpStreams (double sampleRate, size_t firstStream);

    const RawParameters& raw;

    juce::AudioBuffer<float> sourceBuffer;
    size_t numVoices = 10;
    GranulatorVoices voicesL;
    GranulatorVoices voicesR;

    std::atomic<bool> isLoading{ false };
    std::atomic<bool> audioInside{ false };
    std::atomic<bool> isLive{ false };            // written: message thread, read: audio thread and the view
    std::atomic<bool> isFrozen{ false };          // written: message thread, read: audio thread and the view
    std::atomic<bool> isPlayingFile{ false };     // written: editor, read: audio thread and the view
    std::atomic<int32_t> liveWritePosition{ 0 };  // written: audio thread, read: the view
    std::atomic<int64_t> liveSamplesWritten{ 0 }; // written: audio thread, read: the view
    std::atomic<int32_t> filePlayPosition{ 0 };   // written: audio thread, read: the view
    std::atomic<uint32_t> sourceGeneration{ 0 };  // written: rebuilds, read: the view
    // Mirrors whether sourceBuffer is marked clear, for the voice-count handler on other threads; the
    // buffer's own flag is only touched by the audio thread and by rebuilds.
    std::atomic<bool> sourceMarkedClear{ true };
    std::atomic<bool> streamsPresent{ false }; // mirrors hasStreams() as the last rebuild left it

    // Input captured while the worker held the ring, waiting to go in (audio thread; sized in prepare).
    static constexpr int kHeldBlocks = 8;
    std::vector<float> heldInput;
    int heldSamples = 0;
    std::atomic<bool> voicesChangePending{ false };

    std::atomic<AudioWorkerThread*> worker{ nullptr };

    // Held by every rebuild, and by readView. Never taken by the audio thread.
    std::mutex rebuildMutex;
};
