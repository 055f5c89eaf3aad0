/*
 * Hands parameter changes from any thread to the audio thread through per-parameter slots, each an
 * atomic value with a flag. route converts each raw value to the unit the streams use and posts
 * it; applyPending later takes each flagged slot and writes it into the banks in a fixed order. A
 * later post before the take overwrites the earlier one. Position changes also move the other side
 * while Mono or Link is on, and linkGuard stops that move from coupling back.
 */
#include "ParameterMailbox.h"

#include <cmath>

namespace
{
    // The deviations leave stream 0 of each bank steady; deltaPos restarts the grains.
    void applyVariation (GranulatorVoices& left, GranulatorVoices& right, float Granulator::*field, float value,
                         bool restart)
    {
        // Stream 0 gets 0 and every other stream gets the value, in both banks; with restart, each
        // stream starts a new grain at once.
        for (auto* bank : { &left, &right })
        {
            for (size_t i = 0; i < bank->granulators.size(); ++i)
            {
                auto& g = bank->granulators[i];
                g.*field = i == 0 ? 0.0f : value;
                if (restart)
                    g.makeGrain();
            }
        }
    }
} // namespace

void ParameterMailbox::PendingValue::post (float v) noexcept
{
    // The value is stored before the flag is raised with release, so a take that sees the flag
    // also sees this value.
    value.store (v, std::memory_order_relaxed);
    dirty.store (true, std::memory_order_release);
}

bool ParameterMailbox::PendingValue::take (float& v) noexcept
{
    // The exchange tests and clears the flag in one step, so each post is taken at most once.
    if (! dirty.exchange (false, std::memory_order_acquire))
        return false;
    v = value.load (std::memory_order_relaxed);
    return true;
}

void ParameterMailbox::PendingRegion::post (float newStart, float newEnd) noexcept
{
    start.store (newStart, std::memory_order_relaxed);
    end.store (newEnd, std::memory_order_relaxed);
    dirty.store (true, std::memory_order_release);
}

bool ParameterMailbox::PendingRegion::take (float& newStart, float& newEnd) noexcept
{
    if (! dirty.exchange (false, std::memory_order_acquire))
        return false;
    newStart = start.load (std::memory_order_relaxed);
    newEnd = end.load (std::memory_order_relaxed);
    return true;
}

ParameterMailbox::ParameterMailbox (const RawParameters& rawParameters, std::function<void (Param, float)> setter,
                                    std::function<void (float)> onVoices)
    : raw (rawParameters), setParameter (std::move (setter)), voicesChanged (std::move (onVoices))
{
}

void ParameterMailbox::setOtherPosition (Param p, float value)
{
    // Only the message thread writes the other parameter; from other threads the bank still moves.
    if (juce::MessageManager::existsAndIsCurrentThread())
        setParameter (p, value);
}

void ParameterMailbox::routePosition (bool left, float v)
{
    // Position arrives in percent and is posted as a fraction, so 40 becomes 0.4.
    slot (left ? Param::positionL : Param::positionR).post (v / 100.0f);

    // The exchange lets only the outer call couple. If setOtherPosition's write routes back here,
    // the nested call finds the guard raised and does not move the first side again.
    if ((mono.load() || linked.load()) && ! linkGuard.exchange (true))
    {
        const float offset = linkOffset.load();
        // Mono copies the value, while Link keeps the stored offset: with an offset of 10, moving
        // left to 60 puts right at 50, and moving right to 50 puts left at 60.
        const float u = mono.load() ? v : (left ? v - offset : v + offset);
        slot (left ? Param::positionR : Param::positionL).post (juce::jlimit (0.0f, 1.0f, u / 100.0f));
        setOtherPosition (left ? Param::positionR : Param::positionL, u);
        linkGuard.store (false);
    }
}

void ParameterMailbox::route (Param p, float v)
{
    switch (p)
    {
    case Param::positionL:
    case Param::positionR:
        routePosition (p == Param::positionL, v);
        break;
    case Param::spread:
        // Spread is stored directly rather than posted, and the audio thread reads it through
        // getSpread.
        spread = v / 100.0f;
        break;
    case Param::grainLen:
    case Param::reverseChance:
    case Param::panScatter:
    case Param::pitchQuantize:
    case Param::density:
        // Posted in their raw units; density is converted from percent in applyPending.
        slot (p).post (v);
        break;
    case Param::grainPitch:
    case Param::deltaPos:
    case Param::deltaPitch:
    case Param::deltaLen:
        slot (p).post (v / 100.0f);
        break;
    case Param::onOff:
    case Param::random:
        // Toggles always post exactly 0 or 1.
        slot (p).post (v != 0.0f ? 1.0f : 0.0f);
        break;
    case Param::windowType:
        // The window type is truncated toward zero, so 2.7 posts 2.
        slot (p).post (std::trunc (v));
        break;
    case Param::mono:
        // Any Mono change clears the link offset. Switching Mono on copies the left position to
        // the right bank, and on the message thread also to the right parameter.
        linkOffset = 0.0f;
        mono = v > 0.5f;
        if (v > 0.5f)
        {
            const float position = raw[Param::positionL];
            slot (Param::positionR).post (position / 100.0f);
            setOtherPosition (Param::positionR, position);
        }
        break;
    case Param::link:
        linked = v > 0.5f;
        // The offset is taken, in percent points, whenever Link changes, but it only matters while
        // linked is true.
        linkOffset = raw[Param::positionL] - raw[Param::positionR];
        break;
    case Param::voices:
        voicesChanged (v);
        break;
    case Param::regionStart:
    case Param::regionEnd:
        // A change to either edge posts both current edges, read back from the raw parameters as
        // fractions.
        region.post (raw.fraction (Param::regionStart), raw.fraction (Param::regionEnd));
        break;
    case Param::dryWet:
    case Param::outputGain:
    case Param::lfoRate:
    case Param::lfoDepth:
    case Param::lfoTarget:
    case Param::lfoShape:
    case Param::bpmSync:
    case Param::bpmDiv:
    case Param::lfoOn:
    case Param::envFollow:
    case Param::envTarget:
    case Param::envDepth:
        // Read once per block where they are used.
        break;
    }
}

// In the order the handlers used to write the streams directly, so the streams see the same values.
void ParameterMailbox::applyPending (GranulatorVoices& left, GranulatorVoices& right) noexcept
{
    float v = 0.0f;
    // Each position goes to its own bank; every other field below goes to both banks.
    if (slot (Param::positionL).take (v))
        left.setPosition (v);
    if (slot (Param::positionR).take (v))
        right.setPosition (v);
    if (slot (Param::grainLen).take (v))
    {
        left.setGrainLength (v);
        right.setGrainLength (v);
    }
    if (slot (Param::grainPitch).take (v))
    {
        left.setPitch (v);
        right.setPitch (v);
    }
    if (slot (Param::onOff).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.isEnabled = v != 0.0f; });
    if (slot (Param::random).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.randomPosition = v != 0.0f; });

    if (slot (Param::deltaPos).take (v))
        applyVariation (left, right, &Granulator::positionVariation, v, true);
    if (slot (Param::deltaPitch).take (v))
        applyVariation (left, right, &Granulator::pitchVariation, v, false);
    if (slot (Param::deltaLen).take (v))
        applyVariation (left, right, &Granulator::lengthVariation, v, false);

    if (slot (Param::windowType).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.windowType = static_cast<int32_t> (v); });
    if (slot (Param::reverseChance).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.reverseChance = v; });
    if (slot (Param::panScatter).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.panScatter = v; });
    // Both act from the next grain on (a running grain keeps its rate; a rest under way runs out).
    if (slot (Param::pitchQuantize).take (v))
        forEachStream (left, right,
                       [v] (Granulator& g) { g.pitchScale = static_cast<int32_t> (choiceFromRaw<PitchQuantize> (v)); });
    // Density arrives in percent and is clamped to [0.01,1], so 0 becomes 0.01.
    if (slot (Param::density).take (v))
        forEachStream (left, right, [v] (Granulator& g) { g.density = juce::jlimit (0.01f, 1.0f, v / 100.0f); });

    float start = 0.0f, end = 0.0f;
    if (region.take (start, end))
    {
        // Both edges are written to every stream together, so a stream gets them as one pair.
        forEachStream (left, right, [start, end] (Granulator& g) {
            g.regionStart = start;
            g.regionEnd = end;
        });
    }
}

void ParameterMailbox::beginRestore() noexcept
{
    // While the guard is up, routePosition does not couple positions. Remembering its previous
    // state lets endRestore lower it only if this call raised it.
    guardWasRaised = linkGuard.exchange (true);
}

void ParameterMailbox::endRestore() noexcept
{
    // When linked and not mono, the offset is recomputed from the restored positions; under Mono
    // it keeps the 0 that route gave it.
    if (linked.load() && ! mono.load())
        linkOffset = raw[Param::positionL] - raw[Param::positionR];
    if (! guardWasRaised)
        linkGuard = false;
}

void ParameterMailbox::syncCoupling() noexcept
{
    // Sets the flags and spread directly, without posting anything or changing the link offset.
    mono = raw[Param::mono] != 0.0f;
    linked = raw[Param::link] != 0.0f;
    spread = raw[Param::spread] / 100.0f;
}
