#pragma once

#include "StreamLanes.h"

#include <cstdint>
#include <vector>

// Renders a bank's streams side by side in SIMD lanes, one stream per lane, and mixes them in stream
// order, sample for sample the same as rendering and mixing the streams one at a time. The instruction
// set is chosen at run time: the best one this processor has among those compiled in (AVX-512, AVX2 and
// SSE4 on x86-64, NEON on 64-bit ARM). A processor with none of them renders one stream at a time.
namespace LaneKernel
{
    // Whether this processor runs one of the lane renders (after prepare). Any thread.
    bool isAvailable() noexcept;

    // Renders numSamples for every lane of a prepared block. With right == nullptr the streams' shares are
    // mixed into left alone (mono, each scaled by the gain); otherwise each share is also scaled by its
    // grain's pan gains. The gain moves from startGain to endGain over the block and reaches it on the
    // last sample. Both outputs are overwritten.
    void render (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain, float endGain);

    // Picks the instruction set now, so that the first block does not. Message thread, before rendering.
    void prepare();

    // The instruction sets this build has and this processor runs, best first.
    std::vector<int64_t> availableTargets();
    const char* targetName (int64_t target);
    int64_t currentTarget();

    // Tests and benchmarks only: renders with the given instruction set from now on (0 returns to the
    // best one).
    void forceTarget (int64_t target);
} // namespace LaneKernel
