#pragma once

#include "Granulator.h"
#include "StreamLanes.h"

#include <memory>
#include <vector>

// A bank of grain streams over one shared source buffer. Stream 0 is the bank's steady voice; the
// random deviations apply from stream 1 up. The processor owns two banks (left and right side).
//
// Threads: the render calls and the three setters run on the rendering thread (the audio thread, or
// the worker for the right-hand bank). setParameters and the vector rebuilds run only while the
// processor keeps the audio thread out of the engine (prepareToPlay, or a rebuild under its loading
// hand-over), so nothing here locks.
class GranulatorVoices
{
public:
    GranulatorVoices (juce::AudioBuffer<float>& source, size_t& voiceCount);
    ~GranulatorVoices();

    // Sets every stream from firstStream on up from the base values and starts it on a new grain; the
    // streams before it keep playing as they are.
    void setParameters (double sampleRate, float grainLengthMs, float position, float pitch, bool random, bool enabled,
                        float positionVariation, float lengthVariation, float pitchVariation, size_t firstStream = 0);

    void setPosition (float position);
    void setPitch (float pitch);
    void setGrainLength (float grainLengthMs);

    void processBlock (float* output, int numSamples);
    void processBlockStereo (float* left, float* right, int numSamples);

    // The streams render side by side in SIMD lanes; the reference path renders them one at a time and
    // gives the same samples. Tests and benchmarks compare the two. Set while the bank is not rendering.
    enum class RenderPath
    {
        lanes,
        reference
    };
    void setRenderPath (RenderPath path) noexcept { renderPath = path; }

    // Discards every stream and appends count new, randomly seeded ones.
    void rebuild (size_t count);
    // Keeps the first streams running; removes surplus ones from the end or appends new ones. Removed
    // streams play one more block, fading from their share of the mix to silence, so none stops mid-grain.
    void resize (size_t count);
    // Grows the scratch block so that blocks up to this length render without allocating.
    void reserveBlock (int numSamples);

    // Maps a position (0..1 of the region) to a source sample for the given stream.
    static int32_t mapPosition (const Granulator& stream, float position, int sourceLength) noexcept;

    juce::AudioBuffer<float>& sourceBuffer;
    std::vector<Granulator> granulators;
    std::vector<Granulator> leaving; // removed by resize, faded out by the next block and then dropped
    std::vector<float> scratch;
    size_t& numVoices;
    float mixGain = 0.0f; // each stream's share of the last block rendered; 0 for a fresh bank. Rendering thread.

    // Each stream's share of the mix over a block: from `start` to `end`, reaching `end` on the last sample.
    static float rampedGain (float start, float end, int i, int numSamples) noexcept;

private:
    RenderPath renderPath = RenderPath::lanes;
    std::unique_ptr<StreamLanes> lanes;

    bool renderLanes (float* left, float* right, int numSamples, float startGain, float endGain) noexcept;
    float startingGain (float gain) noexcept;
    void fadeOutLeaving (float* left, float* right, int numSamples, float startGain) noexcept;
    bool canRender (int numSamples) const noexcept;
    void growScratch (int numSamples);
};

// Calls function on every stream of the left bank, then of the right one.
template <typename Function> void forEachStream (GranulatorVoices& left, GranulatorVoices& right, Function&& function)
{
    for (auto& g : left.granulators)
        function (g);
    for (auto& g : right.granulators)
        function (g);
}
