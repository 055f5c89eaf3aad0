#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Counts how many frames the output has stayed silent for, up to its last one: every channel below
// -90 dBFS, far under anything audible and above the rounding noise of a 24-bit file. --tail auto ends
// a render once that run is as long as the tail the processor reports.
//
// Threads: the renderer's main thread.
class SilenceWatch
{
public:
    static constexpr float kThreshold = 3.1622777e-5f; // -90 dBFS

    // Takes the next frames of the output.
    void add (const juce::AudioBuffer<float>& block, int numFrames) noexcept;

    // Frames since the last one with a sample at or above the threshold (every frame so far if none).
    int64_t silentFrames() const noexcept { return silent; }

private:
    int64_t silent = 0;
};
