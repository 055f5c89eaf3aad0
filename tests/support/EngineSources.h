#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Source buffers for the engine tests. A ramp (sample i holds i) lets a test read back which source
// index a grain played; a constant source of 1 makes the output equal the window.
inline juce::AudioBuffer<float> makeRampSource (int numSamples)
{
    juce::AudioBuffer<float> source (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        source.setSample (0, i, static_cast<float> (i));
    return source;
}

inline juce::AudioBuffer<float> makeConstantSource (int numSamples, float value = 1.0f)
{
    juce::AudioBuffer<float> source (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        source.setSample (0, i, value);
    return source;
}

inline juce::AudioBuffer<float> makeSineSource (int numSamples, float cyclesPerSample = 0.0123f)
{
    juce::AudioBuffer<float> source (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        source.setSample (0, i, std::sin (6.2831855f * cyclesPerSample * static_cast<float> (i)));
    return source;
}

// A one-channel buffer over storage of exactly numSamples floats, optionally fenced on both sides by
// NaN samples. With no fence AddressSanitizer reports any read past either end (AudioBuffer's own
// allocation carries padding that would hide a short overrun); with a fence a stray read near the
// ends turns the output into NaN, which any build notices.
class ReferencedSource
{
public:
    ReferencedSource (int numSamples, int fenceSamples, juce::Random& noise)
        : storage (new float[static_cast<size_t> (numSamples + 2 * fenceSamples)]),
          channel (storage.get() + fenceSamples), buffer (&channel, 1, numSamples)
    {
        for (int i = 0; i < fenceSamples; ++i)
        {
            storage[static_cast<size_t> (i)] = std::nanf ("");
            storage[static_cast<size_t> (fenceSamples + numSamples + i)] = std::nanf ("");
        }

        for (int i = 0; i < numSamples; ++i)
        {
            channel[i] = noise.nextFloat() * 2.0f - 1.0f;
            peak = std::max (peak, std::abs (channel[i]));
        }
    }

    juce::AudioBuffer<float>& get() noexcept { return buffer; }
    float peakLevel() const noexcept { return peak; }

private:
    std::unique_ptr<float[]> storage;
    float* channel;
    juce::AudioBuffer<float> buffer;
    float peak = 0.0f;
};
