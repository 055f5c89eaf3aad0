#pragma once

#include "ParameterTable.h"

#include <array>
#include <atomic>

// The parameter tree's raw (unnormalised) values, looked up once by table row so that a read on the
// audio thread is one relaxed atomic load, with no lookup by ID.
//
// Threads: any. The framework writes the values from whichever thread changes a parameter; readers get
// the latest value, with no ordering against anything else.
class RawParameters
{
public:
    explicit RawParameters (juce::AudioProcessorValueTreeState& parameters)
    {
        for (const auto& row : parameterTable())
            values[static_cast<size_t> (row.param)] = parameters.getRawParameterValue (row.id);
    }

    float operator[] (Param p) const noexcept
    {
        return values[static_cast<size_t> (p)]->load (std::memory_order_relaxed);
    }

    bool isOn (Param p) const noexcept { return (*this)[p] > 0.5f; }

    // Percent parameters as fractions.
    float fraction (Param p) const noexcept { return (*this)[p] / 100.0f; }

    template <typename Choice> Choice choice() const noexcept
    {
        return choiceFromRaw<Choice> ((*this)[ChoiceParam<Choice>::param]);
    }

private:
    std::array<std::atomic<float>*, kNumParameters> values{};
};
