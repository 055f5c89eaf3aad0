#pragma once

#include "RawParameters.h"
#include "engine/GranulatorVoices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The block-rate modulation of the grain engine: the envelope follower on the input, the LFO (sine,
// triangle or sample-and-hold) on position, pitch or length, tempo-synced grain length from the host's
// play head, and the envelope on position or output level. It owns the follower's level, the LFO's
// phase and held value, and the generator of the held values.
//
// Threads: the audio thread only (processBlock), apart from reseed, which runs while the processor
// keeps the audio thread out of the engine, and getHostTempo, which any thread may call.
class Modulation
{
public:
    explicit Modulation (const RawParameters& parameters);

    // Follows the input's peak with a fast attack and a slow release; runs on every block, including
    // blocks that pass through.
    void updateEnvelope (const float* input, int numSamples) noexcept;

    // Advances the LFO by one block and applies LFO, tempo sync and envelope-to-position to the banks
    // through their setters. Without a play head, position or a finite, positive tempo the grain length is
    // left as is. `right` is null while the worker still holds that bank; it catches up a block later.
    void apply (double sampleRate, juce::AudioPlayHead* playHead, bool mono, GranulatorVoices& left,
                GranulatorVoices* right, int numSamples);

    // The gain the envelope applies to the output when it targets the level, or 1.
    bool targetsLevel() const noexcept;
    float levelGain() const noexcept;

    void reseed (int64_t seed) { random.setSeed (seed); }

    // The tempo the host's play head gave on the last block that synced the grain length to it, or 0 when
    // that block found none (no play head, no position, no usable tempo) or BPM was off. Any thread.
    double getHostTempo() const noexcept { return hostTempo.load (std::memory_order_relaxed); }

    float getEnvelopeLevel() const noexcept { return envelopeLevel; }
    double getLfoPhase() const noexcept { return lfoPhase; }
    float getSampleAndHoldValue() const noexcept { return sampleAndHoldValue; }

private:
    void applyLfo (float lfoValue, bool mono, GranulatorVoices& left, GranulatorVoices* right);
    void applyTempoSync (juce::AudioPlayHead* playHead, GranulatorVoices& left, GranulatorVoices* right);
    double readTempo (juce::AudioPlayHead* playHead) const;
    void applyEnvelopeToPosition (bool mono, GranulatorVoices& left, GranulatorVoices* right);

    const RawParameters& raw;
    float envelopeLevel = 0.0f;
    double lfoPhase = 0.0;
    float sampleAndHoldValue = 0.0f;
    juce::Random random;
    std::atomic<double> hostTempo{ 0.0 }; // written: audio thread, read: the editor
};
