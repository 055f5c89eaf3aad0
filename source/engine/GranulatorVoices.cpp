#include "GranulatorVoices.h"
#include "LaneKernel.h"

#include <algorithm>
#include <iterator>

GranulatorVoices::GranulatorVoices (juce::AudioBuffer<float>& source, size_t& voiceCount)
    : sourceBuffer (source), numVoices (voiceCount), lanes (std::make_unique<StreamLanes>())
{
    LaneKernel::prepare();
    rebuild (numVoices);
}

GranulatorVoices::~GranulatorVoices() = default;

void GranulatorVoices::rebuild (size_t count)
{
    mixGain = 0.0f;
    leaving.clear();
    granulators.clear();
    granulators.reserve (count);
    for (size_t i = 0; i < count; ++i)
        granulators.emplace_back (sourceBuffer);
}

void GranulatorVoices::resize (size_t count)
{
    if (count < granulators.size())
    {
        const auto firstRemoved = granulators.begin() + static_cast<std::ptrdiff_t> (count);
        leaving.insert (leaving.end(), std::make_move_iterator (firstRemoved),
                        std::make_move_iterator (granulators.end()));
        granulators.erase (firstRemoved, granulators.end());
        return;
    }

    granulators.reserve (count);
    while (granulators.size() < count)
        granulators.emplace_back (sourceBuffer);
}

int32_t GranulatorVoices::mapPosition (const Granulator& stream, float position, int sourceLength) noexcept
{
    const float fraction =
        juce::jlimit (0.0f, 1.0f, stream.regionStart + (stream.regionEnd - stream.regionStart) * position);
    return static_cast<int32_t> (static_cast<float> (sourceLength) * fraction);
}

void GranulatorVoices::setParameters (double sampleRate, float grainLengthMs, float position, float pitch, bool random,
                                      bool enabled, float positionVariation, float lengthVariation,
                                      float pitchVariation, size_t firstStream)
{
    if (granulators.size() != numVoices)
        rebuild (numVoices);

    // Five starts per stream, as each base value arrives; only the last one, with every value in
    // place, is heard. The earlier ones advance the stream's generator.
    for (size_t i = firstStream; i < granulators.size(); ++i)
    {
        auto& g = granulators[i];
        const bool steady = i == 0;

        g.grainEnded = true;
        g.sampleRate = static_cast<float> (sampleRate);
        g.position = mapPosition (g, position, sourceBuffer.getNumSamples());
        g.makeGrain();
        g.grainLength = grainLengthMs;
        g.makeGrain();
        g.basePitch = pitch;
        g.makeGrain();
        g.positionVariation = steady ? 0.0f : positionVariation;
        g.makeGrain();
        g.lengthVariation = steady ? 0.0f : lengthVariation;
        g.pitchVariation = steady ? 0.0f : pitchVariation;
        g.randomPosition = random;
        g.isEnabled = enabled;
        g.isActive = true;
        g.makeGrain();
    }
}

void GranulatorVoices::setPosition (float position)
{
    const int length = sourceBuffer.getNumSamples();
    for (auto& g : granulators)
    {
        g.position = mapPosition (g, position, length);
        g.makeGrain();
    }
}

void GranulatorVoices::setPitch (float pitch)
{
    for (auto& g : granulators)
    {
        g.basePitch = pitch;
        g.makeGrain();
    }
}

void GranulatorVoices::setGrainLength (float grainLengthMs)
{
    for (auto& g : granulators)
    {
        g.grainLength = grainLengthMs;
        g.makeGrain();
    }
}

bool GranulatorVoices::canRender (int numSamples) const noexcept
{
    return granulators.size() == numVoices && ! granulators.empty() && numSamples >= 1;
}

// The one allocation on the render path: a block longer than any seen before.
void GranulatorVoices::growScratch (int numSamples)
{
    if (scratch.size() < static_cast<size_t> (numSamples))
        scratch.assign (static_cast<size_t> (numSamples), 0.0f);
}

void GranulatorVoices::reserveBlock (int numSamples)
{
    growScratch (numSamples);
}

void GranulatorVoices::processBlock (float* output, int numSamples)
{
    if (! canRender (numSamples))
    {
        if (numSamples > 0)
            juce::FloatVectorOperations::clear (output, numSamples);
        return;
    }

    growScratch (numSamples);
    const float gain = 1.0f / static_cast<float> (numVoices);
    const float startGain = startingGain (gain);
    if (! renderLanes (output, nullptr, numSamples, startGain, gain))
    {
        juce::FloatVectorOperations::clear (output, numSamples);
        for (auto& g : granulators)
        {
            g.processBlock (scratch.data(), numSamples);
            if (startGain == gain)
            {
                juce::FloatVectorOperations::addWithMultiply (output, scratch.data(), gain, numSamples);
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                    output[i] += scratch[static_cast<size_t> (i)] * rampedGain (startGain, gain, i, numSamples);
            }
        }
    }
    fadeOutLeaving (output, nullptr, numSamples, startGain);
}

void GranulatorVoices::fadeOutLeaving (float* left, float* right, int numSamples, float startGain) noexcept
{
    // The streams a lower voice count removed had `startGain` as their share in the last block; they go
    // on with their grains for this one block while that share falls to zero. clear() keeps the capacity,
    // so nothing is freed here.
    for (auto& g : leaving)
    {
        if (right != nullptr)
        {
            g.addBlockPanned (left, right, numSamples, startGain, 0.0f);
            continue;
        }
        g.processBlock (scratch.data(), numSamples);
        for (int i = 0; i < numSamples; ++i)
            left[i] += scratch[static_cast<size_t> (i)] * rampedGain (startGain, 0.0f, i, numSamples);
    }
    leaving.clear();
}

bool GranulatorVoices::renderLanes (float* left, float* right, int numSamples, float startGain, float endGain) noexcept
{
    if (renderPath != RenderPath::lanes || ! LaneKernel::isAvailable())
        return false;
    // Streams that rest between grains (below full density) render one at a time: a rest costs no more
    // than the silence it makes there, and the lanes never see one.
    for (const auto& g : granulators)
        if (g.density < 1.0f || g.restSamples > 0)
            return false;
    if (! lanes->begin (granulators, sourceBuffer))
        return false;
    LaneKernel::render (*lanes, left, right, numSamples, startGain, endGain);
    lanes->finish();
    return true;
}

float GranulatorVoices::startingGain (float gain) noexcept
{
    // After a voice change the streams that keep playing move from the old share to the new one over
    // the block, instead of stepping; a fresh bank starts at its share.
    const float start = mixGain > 0.0f ? mixGain : gain;
    mixGain = gain;
    return start;
}

float GranulatorVoices::rampedGain (float start, float end, int i, int numSamples) noexcept
{
    return start + (end - start) * static_cast<float> (i + 1) / static_cast<float> (numSamples);
}

void GranulatorVoices::processBlockStereo (float* left, float* right, int numSamples)
{
    if (! canRender (numSamples))
    {
        if (numSamples > 0)
        {
            juce::FloatVectorOperations::clear (left, numSamples);
            juce::FloatVectorOperations::clear (right, numSamples);
        }
        return;
    }

    // The stereo render needs no scratch, but grows it like the mono one, so that after one block of the
    // largest size either render runs without allocating.
    growScratch (numSamples);
    const float gain = 1.0f / static_cast<float> (numVoices);
    const float startGain = startingGain (gain);
    if (! renderLanes (left, right, numSamples, startGain, gain))
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        for (auto& g : granulators)
            g.addBlockPanned (left, right, numSamples, startGain, gain);
    }
    fadeOutLeaving (left, right, numSamples, startGain);
}
