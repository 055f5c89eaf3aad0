// Compiled once per instruction set: Highway includes this file again for each target it builds. The
// build compiles it without floating-point contraction, so every multiply and add rounds on its own,
// exactly as in the one-stream-at-a-time render.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/LaneKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "LaneKernel.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace motekiln2
{
    namespace HWY_NAMESPACE
    {
        namespace hn = hwy::HWY_NAMESPACE;

        constexpr int kTableEntries = Granulator::windowSize + 2;

        // Looks entries up in a stretch of 1 or 2 vectors of a table read from `from` on; relative indices
        // outside the stretch give some entry of it (only lanes that are thrown away have them).
        template <class D, class VI> hn::Vec<D> lookUp (D d, const float* from, VI relative, bool twoVectors)
        {
            const hn::RebindToSigned<D> di;
            const auto width = static_cast<int32_t> (hn::Lanes (d));
            const auto inVector = hn::IndicesFromVec (d, hn::And (relative, hn::Set (di, width - 1)));
            const auto low = hn::TableLookupLanes (hn::LoadU (d, from), inVector);
            if (! twoVectors)
                return low;
            const auto high = hn::TableLookupLanes (hn::LoadU (d, from + width), inVector);
            return hn::IfThenElse (hn::RebindMask (d, hn::Gt (relative, hn::Set (di, width - 1))), high, low);
        }

        // Advances every stream's phase over the chunk, streams side by side, and ends grains as they end.
        void advancePhases (StreamLanes& lanes, int count)
        {
            const hn::ScalableTag<float> df;
            const hn::RebindToSigned<decltype (df)> di;
            const int width = static_cast<int> (hn::Lanes (df));
            const int groups = (lanes.numStreams + width - 1) / width;
            const auto zero = hn::Zero (df);

            for (int g = 0; g < groups; ++g)
            {
                const int base = g * width;
                auto p = hn::Load (df, lanes.phase + base);
                auto last = hn::Load (df, lanes.last + base);
                auto increment = hn::Load (df, lanes.increment + base);
                auto ended = hn::FirstN (df, 0);

                for (int k = 0; k < count; ++k)
                {
                    p = hn::Add (p, increment);
                    hn::Store (p, df, lanes.advancedRows + k * StreamLanes::capacity + base);
                    ended = hn::Or (hn::Gt (p, last), hn::Lt (p, zero));
                    if (! hn::AllFalse (df, ended))
                    {
                        hn::Store (p, df, lanes.phase + base);
                        for (int j = 0; j < width; ++j)
                        {
                            const int s = base + j;
                            const float endPhase = lanes.phase[s];
                            if (endPhase > lanes.last[s] || endPhase < 0.0f)
                                lanes.endGrain (s, endPhase, k + 1, count);
                        }
                        p = hn::Load (df, lanes.phase + base);
                        last = hn::Load (df, lanes.last + base);
                        increment = hn::Load (df, lanes.increment + base);
                    }
                }

                hn::Store (p, df, lanes.phase + base);
                hn::Store (hn::VecFromMask (di, hn::RebindMask (di, ended)), di, lanes.ended + base);
            }
        }

        // Renders one stream's share of a chunk, several samples per vector, into the share rows.
        template <bool stereo> void renderStream (StreamLanes& lanes, int s, int count)
        {
            const hn::ScalableTag<float> df;
            const hn::RebindToSigned<decltype (df)> di;
            const int width = static_cast<int> (hn::Lanes (df));

            const auto zero = hn::Zero (df);
            const auto one = hn::Set (df, 1.0f);
            const auto tableSize = hn::Set (df, static_cast<float> (Granulator::windowSize));
            const auto laneIndex = hn::Iota (di, 0);
            const float* const samples = lanes.samples;
            const int32_t sourceLength = lanes.sourceLength;
            const float* const window = lanes.streams[s].window;
            const float* const phases = lanes.phases[s];
            const StreamLanes::Segment* const segments = lanes.segments[s];
            const int numSegments = lanes.numSegments[s];

            int m = 0;
            for (int j = 0; j < count; j += width)
            {
                const int vectorEnd = std::min (j + width, count);
                auto shareL = zero;
                auto shareR = zero;
                const auto gain = hn::LoadU (df, lanes.gains + j);
                const auto advanced = hn::LoadU (df, phases + j + 1);
                const auto phaseBefore = hn::LoadU (df, phases + j);

                for (;;)
                {
                    const auto& segment = segments[m];
                    const int segmentEnd = m + 1 < numSegments ? segments[m + 1].first : count;
                    const int first = std::max (j, segment.first);
                    const int lastSample = std::min (vectorEnd, segmentEnd) - 1;

                    // The phase of a grain's first sample is its own, not the advanced phase of the one before.
                    auto p = phaseBefore;
                    if (segment.first >= j)
                        p = hn::IfThenElse (hn::RebindMask (df, hn::Eq (laneIndex, hn::Set (di, segment.first - j))),
                                            hn::Set (df, segment.phase), p);

                    const auto last = hn::Set (df, segment.last);
                    const auto lastOrOne = hn::Set (df, std::max (segment.last, 1.0f));
                    const int32_t start = segment.start;

                    const auto r = hn::Max (hn::Min (p, last), zero);
                    const auto i0 = hn::ConvertTo (di, r);
                    const auto i0f = hn::ConvertTo (df, i0);
                    const auto inside = hn::Lt (i0f, last);

                    // The grain moves one way, so its first and last samples here bound every read.
                    const auto firstLane = hn::IndicesFromVec (di, hn::Set (di, first - j));
                    const auto lastLane = hn::IndicesFromVec (di, hn::Set (di, lastSample - j));
                    const int32_t i0First = hn::GetLane (hn::TableLookupLanes (i0, firstLane));
                    const int32_t i0Last = hn::GetLane (hn::TableLookupLanes (i0, lastLane));
                    const int64_t low = static_cast<int64_t> (start) + std::min (i0First, i0Last);
                    const int64_t high = static_cast<int64_t> (start) + std::max (i0First, i0Last);
                    const int64_t span = high - low;

                    hn::Vec<decltype (df)> a, b;
                    if (low >= 0 && high + 1 < sourceLength && span < 2 * width && sourceLength > 2 * width)
                    {
                        // Both reads from a stretch of the source loaded whole: a at i0, b at the sample after it.
                        const bool twoVectors = span >= width;
                        const auto from = static_cast<int32_t> (
                            std::min<int64_t> (low, sourceLength - (twoVectors ? 2 : 1) * width - 1));
                        const auto relative = hn::Add (i0, hn::Set (di, start - from));
                        a = lookUp (df, samples + from, relative, twoVectors);
                        b = lookUp (df, samples + from + 1, relative, twoVectors);
                        // At the grain's last index the second read wraps to its first sample.
                        const float wrapped = start >= 0 && start < sourceLength ? samples[start] : 0.0f;
                        b = hn::IfThenElse (inside, b, hn::Set (df, wrapped));
                    }
                    else
                    {
                        // Near the source's ends, or faster than two vectors hold: one read per lane, and
                        // silence outside the source.
                        const auto i1 = hn::IfThenElseZero (hn::RebindMask (di, inside), hn::Add (i0, hn::Set (di, 1)));
                        const auto ia = hn::Add (hn::Set (di, start), i0);
                        const auto ib = hn::Add (hn::Set (di, start), i1);
                        const auto below = hn::Set (di, -1);
                        const auto length = hn::Set (di, sourceLength);
                        const auto inA = hn::And (hn::Gt (ia, below), hn::Lt (ia, length));
                        const auto inB = hn::And (hn::Gt (ib, below), hn::Lt (ib, length));
                        a = hn::IfThenElseZero (hn::RebindMask (df, inA),
                                                hn::GatherIndex (df, samples, hn::IfThenElseZero (inA, ia)));
                        b = hn::IfThenElseZero (hn::RebindMask (df, inB),
                                                hn::GatherIndex (df, samples, hn::IfThenElseZero (inB, ib)));
                    }

                    // The window, looked up at the advanced phase.
                    const auto q = hn::Div (advanced, lastOrOne);
                    const auto index = hn::IfThenZeroElse (hn::RebindMask (di, hn::Lt (q, zero)),
                                                           hn::ConvertTo (di, hn::Mul (tableSize, hn::Min (q, one))));
                    const int32_t indexFirst = hn::GetLane (hn::TableLookupLanes (index, firstLane));
                    const int32_t indexLast = hn::GetLane (hn::TableLookupLanes (index, lastLane));
                    const int32_t indexLow = std::min (indexFirst, indexLast);
                    const int32_t indexSpan = std::max (indexFirst, indexLast) - indexLow;
                    hn::Vec<decltype (df)> w;
                    if (indexSpan < 2 * width)
                    {
                        const bool twoVectors = indexSpan >= width;
                        const int32_t from = std::min (indexLow, kTableEntries - (twoVectors ? 2 : 1) * width);
                        w = lookUp (df, window + from, hn::Sub (index, hn::Set (di, from)), twoVectors);
                    }
                    else
                    {
                        const auto safe = hn::Min (hn::Max (index, hn::Zero (di)), hn::Set (di, kTableEntries - 1));
                        w = hn::GatherIndex (df, window, safe);
                    }

                    const auto value = hn::Mul (hn::Add (a, hn::Mul (hn::Sub (b, a), hn::Sub (r, i0f))), w);
                    hn::Vec<decltype (df)> left, right;
                    if constexpr (stereo)
                    {
                        left = hn::Mul (value, hn::Mul (hn::Set (df, segment.gainL), gain));
                        right = hn::Mul (value, hn::Mul (hn::Set (df, segment.gainR), gain));
                    }
                    else
                    {
                        left = hn::Mul (value, gain);
                        right = zero;
                    }

                    if (first == j && lastSample == j + width - 1)
                    {
                        shareL = left;
                        shareR = right;
                    }
                    else
                    {
                        const auto mine =
                            hn::RebindMask (df, hn::And (hn::Gt (laneIndex, hn::Set (di, first - j - 1)),
                                                         hn::Lt (laneIndex, hn::Set (di, lastSample - j + 1))));
                        shareL = hn::IfThenElse (mine, left, shareL);
                        shareR = hn::IfThenElse (mine, right, shareR);
                    }

                    if (segmentEnd >= vectorEnd)
                    {
                        if (segmentEnd == vectorEnd && m + 1 < numSegments)
                            ++m;
                        break;
                    }
                    ++m;
                }

                hn::Store (shareL, df, lanes.shareL + j);
                if constexpr (stereo)
                    hn::Store (shareR, df, lanes.shareR + j);
            }
        }

        // out += share over the chunk: one stream added after another, as a bank mixes them.
        void addShare (float* out, const float* share, int count)
        {
            const hn::ScalableTag<float> df;
            const int width = static_cast<int> (hn::Lanes (df));
            int k = 0;
            for (; k + width <= count; k += width)
                hn::StoreU (hn::Add (hn::LoadU (df, out + k), hn::LoadU (df, share + k)), df, out + k);
            for (; k < count; ++k)
                out[k] = out[k] + share[k];
        }

        void RenderLanes (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain, float endGain)
        {
            for (int first = 0; first < numSamples; first += StreamLanes::chunk)
            {
                const int count = std::min (StreamLanes::chunk, numSamples - first);
                for (int k = 0; k < count; ++k)
                    lanes.gains[k] = startGain == endGain
                                         ? endGain
                                         : startGain + (endGain - startGain) * static_cast<float> (first + k + 1) /
                                                           static_cast<float> (numSamples);

                lanes.beginChunk();
                advancePhases (lanes, count);
                lanes.gatherPhases (count);

                // Mixed in stream order from zero, as adding one stream after another into a cleared block.
                // A stream that does not render would add zeros, which changes nothing.
                std::fill (left + first, left + first + count, 0.0f);
                if (right != nullptr)
                    std::fill (right + first, right + first + count, 0.0f);

                for (int n = 0; n < lanes.numActive; ++n)
                {
                    const int s = lanes.activeStreams[n];
                    if (right != nullptr)
                    {
                        renderStream<true> (lanes, s, count);
                        addShare (left + first, lanes.shareL, count);
                        addShare (right + first, lanes.shareR, count);
                    }
                    else
                    {
                        renderStream<false> (lanes, s, count);
                        addShare (left + first, lanes.shareL, count);
                    }
                }
            }
        }
    } // namespace HWY_NAMESPACE
} // namespace motekiln2
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace motekiln2
{
    HWY_EXPORT (RenderLanes);

    static void dispatchRenderLanes (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain,
                                     float endGain)
    {
        HWY_DYNAMIC_DISPATCH (RenderLanes) (lanes, left, right, numSamples, startGain, endGain);
    }
} // namespace motekiln2

namespace LaneKernel
{
    void render (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain, float endGain)
    {
        motekiln2::dispatchRenderLanes (lanes, left, right, numSamples, startGain, endGain);
    }

    void prepare()
    {
        auto& chosen = hwy::GetChosenTarget();
        if (! chosen.IsInitialized())
            chosen.Update (hwy::SupportedTargets());
    }

    std::vector<int64_t> availableTargets()
    {
        return hwy::SupportedAndGeneratedTargets();
    }

    const char* targetName (int64_t target)
    {
        return hwy::TargetName (target);
    }

    int64_t currentTarget()
    {
        prepare();
        const auto targets = availableTargets();
        return targets.empty() ? 0 : targets.front();
    }

    void forceTarget (int64_t target)
    {
        hwy::SetSupportedTargetsForTest (target);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }
} // namespace LaneKernel
#endif
