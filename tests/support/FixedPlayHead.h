#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
    // A play head that reports a fixed tempo, or no position at all.
    class FixedPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit FixedPlayHead (std::optional<double> tempo) : bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! bpm.has_value())
                return {};
            PositionInfo info;
            info.setBpm (*bpm);
            return info;
        }

        std::optional<double> bpm;
    };
} // namespace testsupport
