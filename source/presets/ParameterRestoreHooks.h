#pragma once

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
};
