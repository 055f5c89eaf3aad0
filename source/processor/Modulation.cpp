/*
 * Drives the block-rate modulation of the two granulator banks from one shared parameter set.
 * updateEnvelope turns each block's input peak into a smoothed envelopeLevel. apply then advances
 * the LFO phase by one block and writes the LFO's offset to position, pitch or grain length. Next
 * it replaces grain length with a tempo-derived value when the host reports a tempo, and last it
 * shifts position by the envelope. Because of this order, a synced length overrides an
 * LFO-modulated one, and the envelope's position write overrides the LFO's. levelGain and
 * targetsLevel read the same envelopeLevel for the output stage.
 */
#include "Modulation.h"

#include <cmath>

namespace
{
    // Each coefficient and its input weight add up to about 1, so each pair is a one-pole smoother
    // and a steady peak p settles the level at p. Attack keeps 85% of the old level per block and
    // release keeps 99.8%.
    constexpr float kEnvelopeAttack = 0.85f;
    constexpr float kEnvelopeAttackIn = 0.14999998f;
    constexpr float kEnvelopeRelease = 0.998f;
    constexpr float kEnvelopeReleaseIn = 0.0019999743f;
    constexpr float kTwoPi = 6.2831855f;
    // Used when the host passes a sample rate of 0 or less, so the phase increment never divides
    // by zero.
    constexpr double kFallbackSampleRate = 44100.0;

    // Beats per division, in the order of the BpmDivision labels.
    constexpr double kBeatsPerDivision[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
} // namespace

Modulation::Modulation (const RawParameters& parameters) : raw (parameters)
{
    // Each instance starts its sample-and-hold sequence from its own seed; reseed can replace it
    // with a fixed one.
    random.setSeedRandomly();
}

void Modulation::updateEnvelope (const float* input, int numSamples) noexcept
{
    float peak = 0.0f;
    // An empty block gives a peak of 0, which the release branch treats as silence.
    if (numSamples > 0)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (input, numSamples);
        // The peak is the larger magnitude of the block's extremes; for example, a minimum of -0.6
        // and a maximum of 0.4 give 0.6.
        peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    // Example: from level 0, a peak of 1 gives 0.15 after one block and 0.2775 after two.
    if (peak > envelopeLevel)
        envelopeLevel = kEnvelopeAttack * envelopeLevel + kEnvelopeAttackIn * peak;
    else
        envelopeLevel = kEnvelopeRelease * envelopeLevel + kEnvelopeReleaseIn * peak;

    // A non-finite input would hold the follower there for good; it starts again from silence.
    if (! std::isfinite (envelopeLevel))
        envelopeLevel = 0.0f;
}

void Modulation::apply (double sampleRate, juce::AudioPlayHead* playHead, bool mono, GranulatorVoices& left,
                        GranulatorVoices* right, int numSamples)
{
    const double sr = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    const float rate = raw[Param::lfoRate];
    const auto shape = raw.choice<LfoShape>();

    // The phase moves once per block by rate × block length / sample rate; for example, 2 Hz with
    // 512 samples at 48000 adds about 0.0213.
    lfoPhase += static_cast<double> (rate) * numSamples / sr;
    if (lfoPhase >= 1.0)
    {
        // Subtracting the floor keeps the phase in [0,1) even when one block spans several cycles.
        // In that case only one new held value is drawn.
        lfoPhase -= std::floor (lfoPhase);
        if (shape == LfoShape::sampleAndHold)
            sampleAndHoldValue = 2.0f * random.nextFloat() - 1.0f;
    }

    const float depthPercent = raw[Param::lfoDepth];
    // With the LFO off or its depth at 0, nothing is written to the banks, but the phase above
    // still advances.
    if (raw.isOn (Param::lfoOn) && depthPercent > 0.0f)
    {
        const auto phase = static_cast<float> (lfoPhase);
        float value = 0.0f;
        switch (shape)
        {
        case LfoShape::sampleAndHold:
            value = sampleAndHoldValue;
            break;
        case LfoShape::triangle:
            // The triangle rises from -1 at phase 0 to 1 at 0.5 and falls back; for example, phase
            // 0.75 gives 3 - 3 = 0.
            value = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
            break;
        case LfoShape::sine:
            value = std::sin (kTwoPi * phase);
            break;
        }
        // Depth in percent scales the bipolar value, so 50% depth at value 1 passes 0.5.
        applyLfo (depthPercent / 100.0f * value, mono, left, right);
    }

    applyTempoSync (playHead, left, right);
    applyEnvelopeToPosition (mono, left, right);
}

void Modulation::applyLfo (float amount, bool mono, GranulatorVoices& left, GranulatorVoices* right)
{
    switch (raw.choice<LfoTarget>())
    {
    case LfoTarget::position:
    {
        // The offset is half the amount, so full depth sweeps position ±0.5 around the stored
        // fraction, clamped to [0,1]. In mono only the left bank is moved here.
        const float offset = amount * 0.5f;
        left.setPosition (juce::jlimit (0.0f, 1.0f, raw.fraction (Param::positionL) + offset));
        if (! mono && right != nullptr)
            right->setPosition (juce::jlimit (0.0f, 1.0f, raw.fraction (Param::positionR) + offset));
        break;
    }
    case LfoTarget::pitch:
    {
        // Pitch is not clamped and reaches both banks even in mono.
        const float pitch = raw.fraction (Param::grainPitch) + amount * 0.5f;
        left.setPitch (pitch);
        if (right != nullptr)
            right->setPitch (pitch);
        break;
    }
    case LfoTarget::length:
    {
        const auto& range = spec (Param::grainLen);
        const float base = raw[Param::grainLen];
        // Length swings by up to half its own base and is then held within the parameter's range;
        // for example, a 100 ms base at amount -1 gives 50 ms.
        const float length = juce::jlimit (range.minimum, range.maximum, base + amount * base * 0.5f);
        left.setGrainLength (length);
        if (right != nullptr)
            right->setGrainLength (length);
        break;
    }
    }
}

void Modulation::applyTempoSync (juce::AudioPlayHead* playHead, GranulatorVoices& left, GranulatorVoices* right)
{
    const double bpm = readTempo (playHead);
    // Stored before the early return, so getHostTempo reads 0 as soon as the tempo is lost or BPM
    // is switched off.
    hostTempo.store (bpm, std::memory_order_relaxed);
    if (bpm <= 0.0)
        return;

    const auto& range = spec (Param::grainLen);
    const auto division = static_cast<size_t> (raw.choice<BpmDivision>());
    // Example: division index 3 (one beat) at 120 BPM gives 1 × 500 = 500 ms, clamped to the grain
    // length range.
    const double lengthMs = juce::jlimit (static_cast<double> (range.minimum), static_cast<double> (range.maximum),
                                          kBeatsPerDivision[division] * (60000.0 / bpm));
    left.setGrainLength (static_cast<float> (lengthMs));
    if (right != nullptr)
        right->setGrainLength (static_cast<float> (lengthMs));
}

// The host's tempo while BPM is on, or 0 when there is none to follow.
double Modulation::readTempo (juce::AudioPlayHead* playHead) const
{
    if (! raw.isOn (Param::bpmSync) || playHead == nullptr)
        return 0.0;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return 0.0;

    const auto bpm = position->getBpm();
    // A host may report a tempo of 0, a negative one or NaN while stopped or between states.
    if (! bpm.hasValue() || ! std::isfinite (*bpm) || ! (*bpm > 0.0))
        return 0.0;
    return *bpm;
}

void Modulation::applyEnvelopeToPosition (bool mono, GranulatorVoices& left, GranulatorVoices* right)
{
    // The level target is not handled here; it goes through targetsLevel and levelGain.
    if (! raw.isOn (Param::envFollow) || raw.choice<EnvTarget>() != EnvTarget::position)
        return;

    // The envelope is never negative, so this offset only pushes position upward; for example,
    // depth 1 and level 0.4 add 0.2.
    const float offset = raw.fraction (Param::envDepth) * envelopeLevel * 0.5f;
    left.setPosition (juce::jlimit (0.0f, 1.0f, raw.fraction (Param::positionL) + offset));
    if (! mono && right != nullptr)
        right->setPosition (juce::jlimit (0.0f, 1.0f, raw.fraction (Param::positionR) + offset));
}

bool Modulation::targetsLevel() const noexcept
{
    return raw.isOn (Param::envFollow) && raw.choice<EnvTarget>() == EnvTarget::level;
}

float Modulation::levelGain() const noexcept
{
    const float depth = raw.fraction (Param::envDepth);
    // Crossfades between unity and the envelope: depth 0 gives 1, depth 1 gives envelopeLevel, and
    // depth 0.5 with level 0.2 gives 0.6.
    return depth * envelopeLevel + (1.0f - depth);
}
