#pragma once

#include "RawParameters.h"
#include "engine/GranulatorVoices.h"

#include <atomic>
#include <functional>

// Routes parameter changes into the grain engine. A change may arrive on any thread (the editor, a state
// restore, host automation); the value is posted into a slot of atomics, and the audio thread applies
// every posted value to both banks at the start of its next block, so stream fields are only ever written
// by the thread that renders them. The region's two edges travel as one pair. It also keeps the left and
// right positions together while Link or Mono is on, and holds the stereo spread.
//
// Threads: route from any thread; applyPending on the audio thread only; the link and restore calls on
// the thread that changes parameters.
class ParameterMailbox
{
public:
    // `setParameter` writes a parameter through the host-facing object (used on the message thread for the
    // linked position); `voicesChanged` receives the new voice count (which the grain source rebuilds for).
    ParameterMailbox (const RawParameters& raw, std::function<void (Param, float)> setParameter,
                      std::function<void (float)> voicesChanged);

    // The change routing for one parameter's new raw value. Any thread.
    void route (Param p, float value);

    // Applies every value posted since the last block, in table order. Audio thread, inside the engine.
    void applyPending (GranulatorVoices& left, GranulatorVoices& right) noexcept;

    // A preset or host state arrives one value at a time, with positions that already hold what Link or
    // Mono made of them. Between these calls the positions are not coupled again; the offset is taken
    // from the restored positions at the end.
    void beginRestore() noexcept;
    void endRestore() noexcept;

    bool isMono() const noexcept { return mono.load(); }
    bool isLinked() const noexcept { return linked.load(); }
    float getSpread() const noexcept { return spread.load (std::memory_order_relaxed); }
    float getLinkOffset() const noexcept { return linkOffset.load(); }

    // Sets the link and mono state directly from the parameters (construction, prepareGranulator).
    void syncCoupling() noexcept;

private:
    friend class ProcessorInspector;

    // A value handed from any thread to the audio thread.
    struct PendingValue
    {
        std::atomic<float> value{ 0.0f };
        std::atomic<bool> dirty{ false };

        void post (float v) noexcept;
        bool take (float& v) noexcept;
    };

    struct PendingRegion
    {
        std::atomic<float> start{ 0.0f }, end{ 1.0f };
        std::atomic<bool> dirty{ false };

        void post (float newStart, float newEnd) noexcept;
        bool take (float& newStart, float& newEnd) noexcept;
    };

    void routePosition (bool left, float value);
    void setOtherPosition (Param p, float value);
    PendingValue& slot (Param p) noexcept { return pending[static_cast<size_t> (p)]; }

    const RawParameters& raw;
    std::function<void (Param, float)> setParameter;
    std::function<void (float)> voicesChanged;

    // Only the slots of the parameters that reach the streams are used; indexed by Param.
    std::array<PendingValue, kNumParameters> pending;
    PendingRegion region;

    std::atomic<bool> mono{ false };       // written: change routing, read: any thread
    std::atomic<bool> linked{ false };     // written: change routing, read: any thread
    std::atomic<float> linkOffset{ 0.0f }; // percent points, positionL - positionR when Link was switched
    std::atomic<bool> linkGuard{ false };  // raised while one position handler moves the other
    std::atomic<float> spread{ 0.5f };     // written: change routing, read: audio thread
    bool guardWasRaised = false;           // restore thread only
};
