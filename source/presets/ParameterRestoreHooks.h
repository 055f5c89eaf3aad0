#pragma once

#include <juce_core/juce_core.h>

// What the owner of a parameter tree is told while a whole new parameter state replaces the old one (a
// preset applied, a host state restored): the values then arrive one by one, and an owner that couples
// parameters (linked positions) must take them as stored instead of coupling them again on the way in.
//
// Threads: called on the thread that restores the state, around the replacement.
class ParameterRestoreHooks
{
public:
    virtual ~ParameterRestoreHooks() = default;

    virtual void beginParameterRestore() noexcept = 0;
    virtual void endParameterRestore() noexcept = 0;

    // Whether a parameter that the new state does not mention keeps its current value (the default
    // answer) or returns to its default: parameters added after a state was stored take their defaults,
    // so that it sounds as it did when it was stored.
    virtual bool keepsValueWhenMissing (int parameterIndex) const noexcept
    {
        juce::ignoreUnused (parameterIndex);
        return true;
    }
};
