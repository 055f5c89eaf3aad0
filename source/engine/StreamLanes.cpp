/*
 * Moves a bank's streams in and out of the lanes for one block: begin copies each active stream's
 * grain and block values in and lists the active streams in bank order, beginChunk opens every
 * active stream's first segment of a chunk, endGrain lets the stream draw its next grain and
 * copies it back in, and finish returns the phases. Calls must run begin, then per chunk
 * beginChunk with any endGrain calls, then finish.
 */
#include "StreamLanes.h"

namespace
{
    // Stands in for an empty source, so a lane's (masked) read always has a valid address.
    const float silence[1] = { 0.0f };

} // namespace

bool StreamLanes::begin (std::vector<Granulator>& bank, const juce::AudioBuffer<float>& source) noexcept
{
    // A refused bank leaves every field from the previous block as it was.
    if (bank.size() > static_cast<size_t> (capacity))
        return false;

    streams = bank.data();
    numStreams = static_cast<int> (bank.size());
    numActive = 0;

    const bool hasChannel = source.getNumChannels() >= 1;
    sourceLength = hasChannel ? source.getNumSamples() : 0;
    // Without a channel or samples, lanes read the one-sample silence and sourceLength stays 0.
    samples = sourceLength > 0 ? source.getReadPointer (0) : silence;

    for (int s = 0; s < capacity; ++s)
    {
        ended[s] = 0;
        if (s < numStreams && hasChannel && streams[s].isActive.load())
        {
            streams[s].prepareWindow();
            takeGrain (s);
            activeStreams[numActive++] = s;
        }
        else
        {
            // An idle lane stands still at the start of a one-sample grain.
            phase[s] = 0.0f;
            last[s] = 1.0f;
            increment[s] = 0.0f;
            start[s] = 0;
            gainL[s] = gainR[s] = 0.0f;
        }
    }
    return true;
}

void StreamLanes::beginChunk() noexcept
{
    for (int k = 0; k < numActive; ++k)
    {
        const int s = activeStreams[k];
        // Each chunk starts a segment at sample 0 with the grain still playing.
        segments[s][0] = { 0, phase[s], last[s], start[s], gainL[s], gainR[s] };
        numSegments[s] = 1;
        phases[s][0] = phase[s];
    }
}

void StreamLanes::endGrain (int s, float endPhase, int nextSample, int count)
{
    streams[s].startNextGrain (endPhase);
    takeGrain (s);
    // A grain ending on the chunk's last sample opens no segment; the next chunk's beginChunk
    // opens it.
    if (nextSample < count)
        segments[s][numSegments[s]++] = { nextSample, phase[s], last[s], start[s], gainL[s], gainR[s] };
}

void StreamLanes::takeGrain (int s) noexcept
{
    const auto& g = streams[s];
    phase[s] = g.phase.load();
    last[s] = static_cast<float> (g.lastIndex.load());
    increment[s] = g.pitch;
    start[s] = g.grainStart;
    gainL[s] = g.gainL;
    gainR[s] = g.gainR;
}

void StreamLanes::finish() noexcept
{
    for (int k = 0; k < numActive; ++k)
    {
        const int s = activeStreams[k];
        streams[s].phase = phase[s];
        streams[s].grainEnded = ended[s] != 0;
    }
}
