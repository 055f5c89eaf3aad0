#include "Granulator.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kQuarterPi = 1.5707964f * 0.5f;
    constexpr float kCentreGain = 0.70710677f;
    constexpr float kMinimumPitch = 0.001f;
    constexpr float kTrapezoidRamp = 0.2f;
} // namespace

Granulator::Granulator (juce::AudioBuffer<float>& source)
    : sourceBuffer (&source), bufferLength (source.getNumSamples())
{
    random.setSeedRandomly();
}

float Granulator::windowValue (int type, float x) noexcept
{
    switch (type)
    {
    case 1:
        return 0.5f * (1.0f - std::cos (kTwoPi * x));
    case 2:
    {
        const float t = (x - 0.5f) / 0.4f;
        return std::exp (-0.5f * t * t);
    }
    case 3:
        return std::exp (-5.0f * x);
    case 4:
        return std::exp (-5.0f * (1.0f - x));
    default:
        return std::min (1.0f, std::max (0.0f, std::min (x, 1.0f - x) / kTrapezoidRamp));
    }
}

void Granulator::buildWindow (int type) noexcept
{
    for (int i = 0; i < windowSize; ++i)
        window[i] = windowValue (type, static_cast<float> (i) / static_cast<float> (windowSize));

    // The two guard entries hold the value at x = 1, so a lookup at the very end needs no clamp.
    const float end = windowValue (type, 1.0f);
    window[windowSize] = end;
    window[windowSize + 1] = end;
    currentWindowType = type;
}

Granulator::Region Granulator::regionBounds() const noexcept
{
    const int32_t length = bufferLength.load();
    const auto start = static_cast<int32_t> (regionStart * static_cast<float> (length));
    const auto end = std::max (start + 1, static_cast<int32_t> (static_cast<float> (length) * regionEnd));
    return { start, end, end - start };
}

void Granulator::makeGrain()
{
    bufferLength = sourceBuffer->getNumSamples();
    const auto region = regionBounds();

    grainPosition = position.load();

    // A call while a grain plays only refreshes it: start and length stay, and the speed follows the new
    // base pitch with the grain's own deviation and direction. It draws nothing.
    if (! grainEnded)
    {
        grainLengthMs = grainLength.load();
        setPitch (static_cast<double> (basePitch.load()));
        return;
    }

    const float r1 = random.nextFloat();
    const float r2 = random.nextFloat();
    const float r3 = random.nextFloat();

    auto candidate =
        grainPosition + static_cast<int32_t> (r1 * positionVariation * 0.5f * static_cast<float> (region.length));

    pitchDeviation = (static_cast<double> (r2) - 0.5) * static_cast<double> (pitchVariation);

    const float baseLength = grainLength.load();
    grainLengthMs = baseLength + r3 * lengthVariation * baseLength * 0.5f;

    reversed = false;
    if (reverseChance > 0.0f)
    {
        const float r4 = random.nextFloat();
        reversed = reverseChance / 100.0f > r4;
    }
    setPitch (static_cast<double> (basePitch.load()));

    float lengthInSamples = grainLengthMs * sampleRate / 1000.0f;

    if (candidate < region.start)
        candidate = region.start;
    else
        candidate = std::min (candidate, region.end);

    if (static_cast<float> (candidate) + lengthInSamples > static_cast<float> (region.end))
    {
        const auto truncatedLength = static_cast<int32_t> (lengthInSamples);
        if (region.end - truncatedLength >= region.start)
        {
            candidate = region.end - truncatedLength;
        }
        else
        {
            candidate = region.start;
            lengthInSamples = static_cast<float> (region.length);
        }
        position = candidate;
    }

    lastIndex = std::max (static_cast<int32_t> (lengthInSamples), 2) - 1;
    grainStart = candidate;
    phase = pitch < 0.0f ? static_cast<float> (lastIndex.load()) : 0.0f;

    if (panScatter > 0.0f)
    {
        const float r5 = random.nextFloat();
        const float angle = kQuarterPi * (1.0f + (panScatter / 100.0f) * (2.0f * r5 - 1.0f));
        gainL = std::cos (angle);
        gainR = std::sin (angle);
    }
    else
    {
        gainL = kCentreGain;
        gainR = kCentreGain;
    }
}

void Granulator::setPitch (double base) noexcept
{
    pitch = static_cast<float> (base + pitchDeviation);
    if (reversed)
        pitch = -pitch;
    if (pitchScale != unquantized)
        pitch = quantizeRate (pitch, pitchScale);
    if (std::abs (pitch) < kMinimumPitch)
        pitch = kMinimumPitch;
}

float Granulator::quantizeRate (float rate, int32_t scale) noexcept
{
    // Semitones above the root of each scale's degrees within an octave; -1 ends a list.
    static constexpr int kDegrees[][13] = {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1 }, // semitones
        { 0, 2, 4, 5, 7, 9, 11, -1 },                 // major
        { 0, 2, 3, 5, 7, 8, 10, -1 },                 // natural minor
        { 0, 2, 4, 7, 9, -1 },                        // major pentatonic
        { 0, 7, -1 },                                 // octaves and fifths
    };
    if (scale <= unquantized || scale > fifths || ! (std::abs (rate) > 0.0f) || ! std::isfinite (rate))
        return rate;

    const double semitones = 12.0 * std::log2 (static_cast<double> (std::abs (rate)));
    const double octave = std::floor (semitones / 12.0);
    double best = 0.0, bestDistance = 1.0e9;
    // The nearest degree may lie in the octave below or above (a rate just under the root's octave).
    for (double o = octave - 1.0; o <= octave + 1.0; o += 1.0)
    {
        for (const int degree : kDegrees[scale - 1])
        {
            if (degree < 0)
                break;
            const double candidate = 12.0 * o + degree;
            const double distance = std::abs (candidate - semitones);
            if (distance < bestDistance) // ties keep the lower degree
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return std::copysign (static_cast<float> (std::exp2 (best / 12.0)), rate);
}

void Granulator::startNextGrain (float endPhase)
{
    // The grain that ended lasted about this many output samples; below full density the stream rests
    // after it for as long again as the density asks, varied (same mean) when the position is random.
    const float played = static_cast<float> (lastIndex.load() + 1) / std::max (std::abs (pitch), kMinimumPitch);

    phase = endPhase;
    grainEnded = true;
    makeGrain();

    if (randomPosition)
    {
        const auto region = regionBounds();
        position =
            region.start + static_cast<int32_t> (static_cast<float> (region.end - region.start) * random.nextFloat());
    }

    if (density < 1.0f)
    {
        const float share = std::max (density, 0.01f);
        float rest = played * (1.0f - share) / share;
        if (randomPosition)
            rest *= 2.0f * random.nextFloat();
        restSamples = static_cast<int32_t> (std::min (rest, 1.0e9f));
    }
}

void Granulator::prepareWindow() noexcept
{
    const int32_t requested = windowType.load();
    if (requested != currentWindowType)
        buildWindow (requested);
}

// The region bounds let a grain reach past the last sample when the region starts at or near the
// end of the source, or when the source holds fewer than two samples. Rather than bend the grain
// arithmetic, every read outside [0, n) yields silence, so no setting can read outside the buffer.
inline float Granulator::readSource (const float* samples, int32_t numSamples, int32_t index) noexcept
{
    if (static_cast<uint32_t> (index) >= static_cast<uint32_t> (numSamples))
        return 0.0f;
    return samples[index];
}

template <typename Write> void Granulator::render (int numSamples, Write&& write)
{
    // The source stays put for the whole block, and only makeGrain, on this thread, changes the
    // grain's own fields. They live in locals, reloaded after every makeGrain, so the loop does
    // not go back to memory for them (a store to output could alias any float member).
    const float* const samples = sourceBuffer->getReadPointer (0);
    const int32_t sourceLength = sourceBuffer->getNumSamples();
    float p = phase.load();
    float last = static_cast<float> (lastIndex.load());
    float increment = pitch;
    int32_t start = grainStart;

    for (int i = 0; i < numSamples; ++i)
    {
        if (! isActive.load())
        {
            write (i, 0.0f);
            continue;
        }

        // Resting between grains (below full density): silence, and the grain to come waits.
        if (restSamples > 0)
        {
            --restSamples;
            grainEnded = false;
            write (i, 0.0f);
            continue;
        }

        prepareWindow();

        const float readPosition = p < 0.0f ? 0.0f : std::min (last, p);
        const auto i0 = static_cast<int32_t> (readPosition);
        const int32_t i1 = static_cast<float> (i0) < last ? i0 + 1 : 0;

        const float a = readSource (samples, sourceLength, start + i0);
        const float b = readSource (samples, sourceLength, start + i1);

        const float advanced = p + increment;

        const float q = advanced / std::max (last, 1.0f);
        const int windowIndex = q < 0.0f ? 0 : static_cast<int> (static_cast<float> (windowSize) * std::min (1.0f, q));
        const float w = window[windowIndex];

        // Written before a grain that ends here is replaced, so the sample carries its own grain's pan.
        write (i, (a + (b - a) * (readPosition - static_cast<float> (i0))) * w);

        if (advanced > last || advanced < 0.0f)
        {
            startNextGrain (advanced);
            p = phase.load();
            last = static_cast<float> (lastIndex.load());
            increment = pitch;
            start = grainStart;
        }
        else
        {
            grainEnded = false;
            p = advanced;
        }
    }

    phase = p;
}

void Granulator::processBlock (float* output, int numSamples)
{
    if (! isActive.load() || sourceBuffer->getNumChannels() < 1)
    {
        std::fill (output, output + std::max (numSamples, 0), 0.0f);
        return;
    }
    render (numSamples, [output] (int i, float value) { output[i] = value; });
}

void Granulator::addBlockPanned (float* left, float* right, int numSamples, float startGain, float endGain)
{
    if (! isActive.load() || sourceBuffer->getNumChannels() < 1)
        return;
    // Each sample takes the pan of the grain it belongs to, so a new grain's pan starts on its first sample.
    render (numSamples, [this, left, right, startGain, endGain, numSamples] (int i, float value) {
        const float gain = startGain == endGain ? endGain
                                                : startGain + (endGain - startGain) * static_cast<float> (i + 1) /
                                                                  static_cast<float> (numSamples);
        left[i] += value * (gainL * gain);
        right[i] += value * (gainR * gain);
    });
}
