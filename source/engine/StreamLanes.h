#pragma once

#include "Granulator.h"

#include <cstdint>
#include <vector>

// A bank's streams laid out for one block of the SIMD render (LaneKernel). begin reads each stream's
// running grain and its once-per-block values (active, window, source). The kernel then works a chunk at
// a time: it advances every stream's phase side by side, one stream per lane, and sends each grain end
// back to its stream (endGrain), so that the next grain is drawn exactly as the stream itself draws it;
// then it renders each stream's samples side by side, several samples per vector, from the phases and
// the segments (one per grain played in the chunk) recorded on the way. finish writes the phases back.
// Everything is fixed-size: a block allocates nothing.
struct StreamLanes
{
    static constexpr int capacity = 16;          // streams a bank can render in lanes
    static constexpr int chunk = 128;            // samples advanced before their values are rendered
    static constexpr int rowLength = chunk + 32; // a stream's phases over a chunk, with room to read past it

    // A stretch of a chunk over which a stream plays one grain.
    struct Segment
    {
        int32_t first; // first sample of the chunk that plays this grain
        float phase;   // the grain's phase at that sample
        float last;
        int32_t start;
        float gainL, gainR;
    };

    // Reads the streams for a block. Returns false when the bank holds more streams than the lanes do.
    bool begin (std::vector<Granulator>& streams, const juce::AudioBuffer<float>& source) noexcept;

    // Opens a chunk: every rendering stream starts it on the grain it is playing.
    void beginChunk() noexcept;

    // The grain of stream s ended at the given phase on a sample of the chunk: starts its next grain,
    // takes its values, and, unless the chunk ends there, opens a segment from the following sample.
    void endGrain (int s, float endPhase, int nextSample, int count);

    // Writes each rendering stream's phase, and whether its grain ended on the last sample, back.
    void finish() noexcept;

    // One entry per stream, streams side by side in SIMD lanes.
    alignas (64) float phase[capacity]{};
    alignas (64) float last[capacity]{};
    alignas (64) float increment[capacity]{};
    alignas (64) float gainL[capacity]{};
    alignas (64) float gainR[capacity]{};
    alignas (64) int32_t start[capacity]{};
    alignas (64) int32_t ended[capacity]{}; // all bits set when the last sample rendered ended a grain

    // Per stream: entry 0 is its phase at the chunk's first sample, entry k + 1 its advanced phase at
    // sample k (the phase of sample k + 1, unless a grain ended on sample k).
    alignas (64) float phases[capacity][rowLength]{};
    // The advanced phases of one group of lanes over as many samples as there are lanes, a row per sample.
    alignas (64) float square[capacity * capacity]{};
    Segment segments[capacity][chunk + 1]{};
    int numSegments[capacity]{};

    // The mix gain of each sample of the chunk, and a stream's share of a vector that the chunk's end cuts.
    alignas (64) float gains[rowLength]{};
    alignas (64) float shareL[capacity]{};
    alignas (64) float shareR[capacity]{};

    Granulator* streams = nullptr;
    int numStreams = 0;
    int activeStreams[capacity]{}; // indices of the rendering streams, in order
    int numActive = 0;
    const float* samples = nullptr;
    int32_t sourceLength = 0;

private:
    // Copies stream s's running grain into the lanes.
    void takeGrain (int s) noexcept;
};
