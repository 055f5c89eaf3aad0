#pragma once

#include "Relaxed.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// One grain stream: plays one windowed slice of channel 0 of the source at a time and starts the
// next one the moment it ends. Each grain draws its start offset, length, speed, direction and pan
// from the stream's own generator.
//
// Threads: processBlock and makeGrain run on the thread that renders the stream (the audio thread,
// or the worker for the right-hand bank), never on two threads at once. Every other thread only
// writes the fields through the processor, which hands parameter changes to the rendering thread at
// the next block boundary. The fields that the waveform view reads on the message thread while the
// stream renders (isActive, position, bufferLength, grainLength, phase), and the base values that are
// exchanged atomically, are Relaxed<> values: only their value crosses, never an ordering.
struct Granulator
{
    static constexpr int windowSize = 1024;

    explicit Granulator (juce::AudioBuffer<float>& source);

    // Starts the next grain when grainEnded is set, otherwise refreshes the running one: the refresh
    // takes the current base pitch with the grain's own deviation and direction, and draws nothing, so
    // that how often it happens (once per block under modulation) changes neither the sound nor the
    // random sequence.
    void makeGrain();

    // Ends the running grain at the given phase (past either end of it) and starts the next one, with a
    // new base position drawn afterwards when randomPosition is set, and, below full density, the rest
    // before it (drawn too when randomPosition is set). The render loops call it on the sample at which
    // a grain ends.
    void startNextGrain (float endPhase);

    // Brings the window table up to the requested shape. The lane renderer calls it once per block.
    void prepareWindow() noexcept;

    // Overwrites the whole block with the stream's mono output.
    void processBlock (float* output, int numSamples);

    // Adds the stream's output into two channels with each grain's own pan, scaled by a gain that moves
    // from startGain to endGain over the block (the same value when the mix share did not change).
    void addBlockPanned (float* left, float* right, int numSamples, float startGain, float endGain);

    // The playback rate moved to the nearest degree of a scale, in equal temperament, with rate 1 (the
    // source's own pitch) as the root; the sign (direction) stays. Scale 0 leaves the rate alone.
    enum Scale : int32_t
    {
        unquantized,
        semitones,
        major,
        minor,
        pentatonic,
        fifths
    };
    static float quantizeRate (float rate, int32_t scale) noexcept;

    // Tests seed the generator to predict its draws; production streams are seeded randomly.
    void setSeed (int64_t seed) { random.setSeed (seed); }

    Relaxed<float> phase{ 0.0f }; // written: rendering thread at grain and block ends, read: waveform view
    juce::AudioBuffer<float>* sourceBuffer;
    Relaxed<int32_t> bufferLength{ 0 }; // written: rendering thread, read: waveform view
    Relaxed<int32_t> lastIndex{ 0 };
    float sampleRate = 44100.0f;
    juce::Random random;
    float grainLengthMs = 80.0f;
    int32_t grainPosition = 0;
    int32_t grainStart = 0;
    float pitch = 1.0f;
    Relaxed<int32_t> position{ 0 };      // written: rendering thread, read: waveform view
    Relaxed<float> grainLength{ 80.0f }; // written: rendering thread, read: waveform view
    Relaxed<float> basePitch{ 1.0f };
    float lengthVariation = 0.0f;
    float pitchVariation = 0.0f;
    float positionVariation = 0.0f;
    Relaxed<bool> isActive{ false }; // written: rendering thread and rebuilds, read: waveform view
    bool grainEnded = true;
    bool randomPosition = false;
    Relaxed<bool> isEnabled{ true };
    Relaxed<int32_t> windowType{ 0 };
    float reverseChance = 0.0f;
    float panScatter = 0.0f;
    float gainL = 0.70710677f;
    float gainR = 0.70710677f;
    float regionStart = 0.0f;
    float regionEnd = 1.0f;
    float window[windowSize + 2]{};
    int32_t currentWindowType = -1;

    // The running grain's own pitch deviation and direction, kept when a refresh brings new base values.
    double pitchDeviation = 0.0;
    bool reversed = false;
    int32_t pitchScale = unquantized; // a Scale
    // The share of time the stream sounds (0..1]: below 1 it rests after each grain, so that grain and
    // rest together last the grain's duration divided by it. restSamples counts the rest down.
    float density = 1.0f;
    int32_t restSamples = 0;

    struct Region
    {
        int32_t start, end, length;
    };
    Region regionBounds() const noexcept;

    static float windowValue (int type, float x) noexcept;

private:
    template <typename Write> void render (int numSamples, Write&& write);
    void buildWindow (int type) noexcept;
    void setPitch (double base) noexcept;
    static float readSource (const float* samples, int32_t numSamples, int32_t index) noexcept;
};
