/*
 * Finds each block's latest frame that is loud on any channel, scanning backwards and stopping
 * early, then extends or restarts the silent count.
 */
#include "SilenceWatch.h"

#include <cmath>

void SilenceWatch::add (const juce::AudioBuffer<float>& block, int numFrames) noexcept
{
    int lastLoud = -1;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* samples = block.getReadPointer (ch);
        for (int i = numFrames - 1; i > lastLoud; --i)
        {
            if (std::abs (samples[i]) >= kThreshold)
            {
                lastLoud = i;
                break;
            }
        }
    }
    // With 512 frames and the last loud one at 500, silent becomes 11.
    silent = lastLoud < 0 ? silent + numFrames : numFrames - 1 - lastLoud;
}
