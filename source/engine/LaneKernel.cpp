// Compiled once per instruction set: Highway includes this file again for each target it builds. The
// build compiles it without floating-point contraction, so every multiply and add rounds on its own,
// exactly as in the one-stream-at-a-time render.
//
// Highway is used for its portable vector operations alone; choosing the instruction set at run time is
// done here (see the end of the file), so the plug-in does not load Highway's shared library. The x86
// builds carry AVX-512, AVX2 and SSE4 versions; other processors get the one their baseline allows
// (NEON on 64-bit ARM).
#if ! (defined(__x86_64__) || defined(__i386__) || defined(_M_X64))
#define HWY_COMPILE_ONLY_STATIC 1
#endif
#define HWY_DISABLE_PCLMUL_AES 1

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/LaneKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "GranulatorVoices.h"
#include "LaneKernel.h"

#include <algorithm>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace motekiln2
{
    namespace HWY_NAMESPACE
    {
        namespace hn = hwy::HWY_NAMESPACE;

        constexpr int kTableEntries = Granulator::windowSize + 2;

        // Looks entries up in a stretch of 1 or 2 vectors of a table read from `from` on. Unless every lane's
        // relative index lies in the stretch, the lanes outside it get some entry of it (they are thrown away).
        template <class D, class VI>
        hn::Vec<D> lookUp (D d, const float* from, VI relative, bool twoVectors, bool everyLaneInside = false)
        {
            const hn::RebindToSigned<D> di;
            const auto width = static_cast<int32_t> (hn::Lanes (d));
            if (everyLaneInside && ! twoVectors)
                return hn::TableLookupLanes (hn::LoadU (d, from), hn::IndicesFromVec (d, relative));
            const auto inVector = hn::IndicesFromVec (d, hn::And (relative, hn::Set (di, width - 1)));
            const auto low = hn::TableLookupLanes (hn::LoadU (d, from), inVector);
            if (! twoVectors)
                return low;
            const auto high = hn::TableLookupLanes (hn::LoadU (d, from + width), inVector);
            return hn::IfThenElse (hn::RebindMask (d, hn::Gt (relative, hn::Set (di, width - 1))), high, low);
        }

        // Looks entries up in the two vectors of a table read from `from` on (relative indices 0 to twice the
        // vector width, less one).
        template <class D, class VI> hn::Vec<D> lookUpTwo (D d, const float* from, VI relative)
        {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
            (void)d;
            return hn::Vec<D>{ _mm512_permutex2var_ps (hn::LoadU (d, from).raw, relative.raw,
                                                       hn::LoadU (d, from + hn::Lanes (d)).raw) };
#else
            return lookUp (d, from, relative, true);
#endif
        }

        // With AVX-512 a lookup in two vectors costs no more than one in a single vector, and taking it always
        // spares the branch between them, which a pitch near one would take either way from vector to vector.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        constexpr bool kTwoVectorsAlways = true;
#else
        constexpr bool kTwoVectorsAlways = false;
#endif

        // Truncates floats that lie well inside the int32 range, without the fix-up for those outside it.
        template <class DI, class V> HWY_INLINE hn::Vec<DI> truncate (DI di, V v)
        {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
            (void)di;
            return hn::Vec<DI>{ _mm512_cvttps_epi32 (v.raw) };
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
            (void)di;
            return hn::Vec<DI>{ _mm256_cvttps_epi32 (v.raw) };
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
            (void)di;
            return hn::Vec<DI>{ _mm_cvttps_epi32 (v.raw) };
#else
            return hn::ConvertTo (di, v);
#endif
        }

        // Turns a square of phases, one row per sample with the streams side by side, into a row of samples
        // for each stream (rowStride apart from `to` on).
        template <class D> HWY_INLINE void storeTurned (D d, const float* square, float* to, int rowStride)
        {
#if HWY_TARGET == HWY_SCALAR
            (void)d;
            (void)rowStride;
            to[0] = square[0];
#else
            using V = hn::Vec<D>;
            const int width = static_cast<int> (hn::Lanes (d));
            const hn::Repartition<uint64_t, D> d64;

            // Four rows turned inside each block of four lanes: block b of c[i] holds stream 4b + i.
            const auto turnFour = [&] (const float* rows, V* c) {
                const auto r0 = hn::Load (d, rows);
                const auto r1 = hn::Load (d, rows + width);
                const auto r2 = hn::Load (d, rows + 2 * width);
                const auto r3 = hn::Load (d, rows + 3 * width);
                const auto t0 = hn::BitCast (d64, hn::InterleaveLower (d, r0, r1));
                const auto t1 = hn::BitCast (d64, hn::InterleaveLower (d, r2, r3));
                const auto t2 = hn::BitCast (d64, hn::InterleaveUpper (d, r0, r1));
                const auto t3 = hn::BitCast (d64, hn::InterleaveUpper (d, r2, r3));
                c[0] = hn::BitCast (d, hn::InterleaveLower (d64, t0, t1));
                c[1] = hn::BitCast (d, hn::InterleaveUpper (d64, t0, t1));
                c[2] = hn::BitCast (d, hn::InterleaveLower (d64, t2, t3));
                c[3] = hn::BitCast (d, hn::InterleaveUpper (d64, t2, t3));
            };

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
            // Sixteen samples: the four-by-four squares of blocks turned as well.
            V c[4][4];
            for (int g = 0; g < 4; ++g)
                turnFour (square + 4 * g * width, c[g]);
            for (int i = 0; i < 4; ++i)
            {
                const auto u0 = _mm512_shuffle_f32x4 (c[0][i].raw, c[1][i].raw, 0x44);
                const auto u1 = _mm512_shuffle_f32x4 (c[0][i].raw, c[1][i].raw, 0xEE);
                const auto u2 = _mm512_shuffle_f32x4 (c[2][i].raw, c[3][i].raw, 0x44);
                const auto u3 = _mm512_shuffle_f32x4 (c[2][i].raw, c[3][i].raw, 0xEE);
                hn::StoreU (V{ _mm512_shuffle_f32x4 (u0, u2, 0x88) }, d, to + i * rowStride);
                hn::StoreU (V{ _mm512_shuffle_f32x4 (u0, u2, 0xDD) }, d, to + (4 + i) * rowStride);
                hn::StoreU (V{ _mm512_shuffle_f32x4 (u1, u3, 0x88) }, d, to + (8 + i) * rowStride);
                hn::StoreU (V{ _mm512_shuffle_f32x4 (u1, u3, 0xDD) }, d, to + (12 + i) * rowStride);
            }
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
            // Eight samples: the halves of two turned squares joined.
            V c[2][4];
            turnFour (square, c[0]);
            turnFour (square + 4 * width, c[1]);
            for (int i = 0; i < 4; ++i)
            {
                hn::StoreU (V{ _mm256_permute2f128_ps (c[0][i].raw, c[1][i].raw, 0x20) }, d, to + i * rowStride);
                hn::StoreU (V{ _mm256_permute2f128_ps (c[0][i].raw, c[1][i].raw, 0x31) }, d, to + (4 + i) * rowStride);
            }
#else
            static_assert (D::kPrivateN == 4, "four lanes expected");
            V c[4];
            turnFour (square, c);
            for (int i = 0; i < 4; ++i)
                hn::StoreU (c[i], d, to + i * rowStride);
#endif
#endif
        }

        // Advances every stream's phase over the chunk, streams side by side, and ends grains as they end.
        // Each square of as many samples as there are lanes is turned into rows of samples per stream.
        void advancePhases (StreamLanes& lanes, int count)
        {
            const hn::ScalableTag<float> df;
            const hn::RebindToSigned<decltype (df)> di;
            const int width = static_cast<int> (hn::Lanes (df));
            const int groups = (lanes.numStreams + width - 1) / width;
            const auto zero = hn::Zero (df);
            float* const square = lanes.square;

            for (int g = 0; g < groups; ++g)
            {
                const int base = g * width;
                auto p = hn::Load (df, lanes.phase + base);
                auto last = hn::Load (df, lanes.last + base);
                auto increment = hn::Load (df, lanes.increment + base);
                auto ended = hn::FirstN (df, 0);

                for (int k = 0; k < count; k += width)
                {
                    for (int u = 0; u < width; ++u)
                    {
                        // Past the chunk's end the rows repeat: those entries are never read.
                        if (k + u < count)
                        {
                            p = hn::Add (p, increment);
                            hn::Store (p, df, square + u * width);
                            ended = hn::Or (hn::Gt (p, last), hn::Lt (p, zero));
                            if (! hn::AllFalse (df, ended))
                            {
                                hn::Store (p, df, lanes.phase + base);
                                for (int j = 0; j < width; ++j)
                                {
                                    const int s = base + j;
                                    const float endPhase = lanes.phase[s];
                                    if (endPhase > lanes.last[s] || endPhase < 0.0f)
                                        lanes.endGrain (s, endPhase, k + u + 1, count);
                                }
                                p = hn::Load (df, lanes.phase + base);
                                last = hn::Load (df, lanes.last + base);
                                increment = hn::Load (df, lanes.increment + base);
                            }
                        }
                        else
                        {
                            hn::Store (p, df, square + u * width);
                        }
                    }
                    storeTurned (df, square, lanes.phases[base] + 1 + k, StreamLanes::rowLength);
                }

                hn::Store (p, df, lanes.phase + base);
                hn::Store (hn::VecFromMask (di, hn::RebindMask (di, ended)), di, lanes.ended + base);
            }
        }

        // One read per lane: a at the grain's index i0 and b at the next one (the grain's first sample where
        // i0 is its last index), with silence outside the source.
        template <class D, class VI>
        HWY_INLINE void gatherReads (D df, const float* samples, int32_t sourceLength, int32_t start, VI i0,
                                     hn::Mask<D> inside, hn::Vec<D>& a, hn::Vec<D>& b)
        {
            const hn::RebindToSigned<D> di;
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

        // One lane of an index vector: the first and last lanes cheaply, any other through a permute.
        template <class DI, class VI> HWY_INLINE int32_t laneOf (DI di, VI v, int lane)
        {
            if (lane == 0)
                return hn::GetLane (v);
            if (lane == static_cast<int> (hn::Lanes (di)) - 1)
                return hn::GetLane (hn::Reverse (di, v));
            return hn::GetLane (hn::TableLookupLanes (v, hn::IndicesFromVec (di, hn::Set (di, lane))));
        }

        // A grain's values over a vector of one stream's samples, p the phase of each sample and advanced
        // the phase after it. Only the lanes from firstLane to lastLane play this grain; the others get
        // values that are thrown away.
        template <class D>
        HWY_INLINE hn::Vec<D> grainValues (D df, const StreamLanes& lanes, const StreamLanes::Segment& segment,
                                           const float* window, hn::Vec<D> p, hn::Vec<D> advanced, int firstLane,
                                           int lastLane)
        {
            const hn::RebindToSigned<D> di;
            const int width = static_cast<int> (hn::Lanes (df));
            const auto zero = hn::Zero (df);
            const auto one = hn::Set (df, 1.0f);
            const float* const samples = lanes.samples;
            const int32_t sourceLength = lanes.sourceLength;

            const float lastValue = segment.last;
            const int32_t start = segment.start;
            const auto last = hn::Set (df, lastValue);
            const bool everyLane = firstLane == 0 && lastLane == width - 1;

            const auto r = hn::Max (hn::Min (p, last), zero);
            const auto i0 = truncate (di, r);
            const auto i0f = hn::ConvertTo (df, i0);

            // The grain moves one way, so its first and last samples here bound every read.
            const int32_t i0First = laneOf (di, i0, firstLane);
            const int32_t i0Last = laneOf (di, i0, lastLane);
            const int32_t i0High = std::max (i0First, i0Last);
            const int64_t low = static_cast<int64_t> (start) + std::min (i0First, i0Last);
            const int64_t high = static_cast<int64_t> (start) + i0High;
            const int64_t span = high - low;

            hn::Vec<D> a, b;
            if (low >= 0 && high + 1 < sourceLength && span < 2 * width && sourceLength > 2 * width)
            {
                // a at i0 and b at the sample after it, from a stretch of the source loaded whole.
                if (span < width && ! kTwoVectorsAlways)
                {
                    const auto from = static_cast<int32_t> (std::min<int64_t> (low, sourceLength - width - 1));
                    const auto relative = hn::Add (i0, hn::Set (di, start - from));
                    a = lookUp (df, samples + from, relative, false, everyLane);
                    b = lookUp (df, samples + from + 1, relative, false, everyLane);
                }
                else
                {
                    const auto from = static_cast<int32_t> (std::min<int64_t> (low, sourceLength - 2 * width - 1));
                    const auto relative = hn::Add (i0, hn::Set (di, start - from));
                    a = lookUpTwo (df, samples + from, relative);
                    b = lookUpTwo (df, samples + from + 1, relative);
                }
                // At the grain's last index the second read wraps to its first sample.
                if (static_cast<float> (i0High) >= lastValue)
                {
                    const float wrapped = start >= 0 && start < sourceLength ? samples[start] : 0.0f;
                    b = hn::IfThenElse (hn::Lt (i0f, last), b, hn::Set (df, wrapped));
                }
            }
            else
            {
                // Near the source's ends, or faster than two vectors hold: one read per lane.
                gatherReads (df, samples, sourceLength, start, i0, hn::Lt (i0f, last), a, b);
            }

            // The window, looked up at the advanced phase.
            const auto tableSize = hn::Set (df, static_cast<float> (Granulator::windowSize));
            const auto q = hn::Div (advanced, hn::Set (df, std::max (lastValue, 1.0f)));
            const auto index = truncate (di, hn::Mul (tableSize, hn::Min (hn::Max (q, zero), one)));
            const int32_t indexFirst = laneOf (di, index, firstLane);
            const int32_t indexLast = laneOf (di, index, lastLane);
            const int32_t indexLow = std::min (indexFirst, indexLast);
            const int32_t indexSpan = std::max (indexFirst, indexLast) - indexLow;
            hn::Vec<D> w;
            if (indexSpan < width && ! kTwoVectorsAlways)
            {
                const int32_t from = std::min (indexLow, kTableEntries - width);
                w = lookUp (df, window + from, hn::Sub (index, hn::Set (di, from)), false, everyLane);
            }
            else if (indexSpan < 2 * width)
            {
                const int32_t from = std::min (indexLow, kTableEntries - 2 * width);
                w = lookUpTwo (df, window + from, hn::Sub (index, hn::Set (di, from)));
            }
            else
            {
                w = hn::GatherIndex (df, window, index);
            }

            return hn::Mul (hn::Add (a, hn::Mul (hn::Sub (b, a), hn::Sub (r, i0f))), w);
        }

        // Renders one stream over the chunk, several samples per vector, and adds its share to the outputs.
        // Mostly a vector's samples all play one grain; where a grain starts among them, or the chunk ends
        // before the vector does, each grain's samples are rendered under a mask.
        template <bool stereo> void renderStream (StreamLanes& lanes, int s, int count, float* left, float* right)
        {
            const hn::ScalableTag<float> df;
            const hn::RebindToSigned<decltype (df)> di;
            const int width = static_cast<int> (hn::Lanes (df));
            const auto laneIndex = hn::Iota (di, 0);
            const float* const window = lanes.streams[s].window;
            const float* const phases = lanes.phases[s];
            const StreamLanes::Segment* const segments = lanes.segments[s];
            const int numSegments = lanes.numSegments[s];

            int m = 0;
            for (int j = 0; j < count; j += width)
            {
                while (m + 1 < numSegments && segments[m + 1].first <= j)
                    ++m;
                const int vectorEnd = std::min (j + width, count);
                const auto gain = hn::LoadU (df, lanes.gains + j);
                const auto phaseBefore = hn::LoadU (df, phases + j);
                const auto advanced = hn::LoadU (df, phases + j + 1);

                // The stream's share of each sample: its grain's value under the grain's gains.
                const auto shareOf = [&] (const StreamLanes::Segment& segment, hn::Vec<decltype (df)> value,
                                          hn::Vec<decltype (df)>& toLeft, hn::Vec<decltype (df)>& toRight) {
                    if constexpr (stereo)
                    {
                        toLeft = hn::Mul (value, hn::Mul (hn::Set (df, segment.gainL), gain));
                        toRight = hn::Mul (value, hn::Mul (hn::Set (df, segment.gainR), gain));
                    }
                    else
                    {
                        toLeft = hn::Mul (value, gain);
                    }
                };

                auto shareL = hn::Zero (df);
                auto shareR = hn::Zero (df);
                const int segmentEnd = m + 1 < numSegments ? segments[m + 1].first : count;
                if (vectorEnd == j + width && segmentEnd >= vectorEnd && (m == 0 || segments[m].first < j))
                {
                    // The common case: every sample of the vector plays the grain it started with.
                    const auto& segment = segments[m];
                    shareOf (segment, grainValues (df, lanes, segment, window, phaseBefore, advanced, 0, width - 1),
                             shareL, shareR);
                }
                else
                {
                    for (int n = m; n < numSegments && segments[n].first < vectorEnd; ++n)
                    {
                        const auto& segment = segments[n];
                        const int end = n + 1 < numSegments ? segments[n + 1].first : count;
                        const int firstLane = std::max (j, segment.first) - j;
                        const int lastLane = std::min (vectorEnd, end) - 1 - j;

                        // A grain's first sample has the grain's own phase, not the advanced phase of the one
                        // before.
                        auto p = phaseBefore;
                        if (segment.first >= j)
                            p = hn::IfThenElse (hn::RebindMask (df, hn::Eq (laneIndex, hn::Set (di, firstLane))),
                                                hn::Set (df, segment.phase), p);

                        hn::Vec<decltype (df)> pieceL, pieceR;
                        shareOf (segment, grainValues (df, lanes, segment, window, p, advanced, firstLane, lastLane),
                                 pieceL, pieceR);
                        const auto mine = hn::RebindMask (df, hn::And (hn::Gt (laneIndex, hn::Set (di, firstLane - 1)),
                                                                       hn::Lt (laneIndex, hn::Set (di, lastLane + 1))));
                        shareL = hn::IfThenElse (mine, pieceL, shareL);
                        if constexpr (stereo)
                            shareR = hn::IfThenElse (mine, pieceR, shareR);
                    }
                }

                // Added one stream after another, as a bank mixes them.
                if (vectorEnd == j + width)
                {
                    hn::StoreU (hn::Add (hn::LoadU (df, left + j), shareL), df, left + j);
                    if constexpr (stereo)
                        hn::StoreU (hn::Add (hn::LoadU (df, right + j), shareR), df, right + j);
                }
                else
                {
                    hn::Store (shareL, df, lanes.shareL);
                    for (int k = j; k < count; ++k)
                        left[k] = left[k] + lanes.shareL[k - j];
                    if constexpr (stereo)
                    {
                        hn::Store (shareR, df, lanes.shareR);
                        for (int k = j; k < count; ++k)
                            right[k] = right[k] + lanes.shareR[k - j];
                    }
                }
            }
        }

        void RenderLanes (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain, float endGain)
        {
            for (int first = 0; first < numSamples; first += StreamLanes::chunk)
            {
                const int count = std::min (StreamLanes::chunk, numSamples - first);
                if (startGain == endGain)
                    std::fill (lanes.gains, lanes.gains + count, endGain);
                else
                    for (int k = 0; k < count; ++k)
                        lanes.gains[k] = GranulatorVoices::rampedGain (startGain, endGain, first + k, numSamples);

                lanes.beginChunk();
                advancePhases (lanes, count);

                // Mixed in stream order from zero, as adding one stream after another into a cleared block.
                // A stream that does not render would add zeros, which changes nothing.
                std::fill (left + first, left + first + count, 0.0f);
                if (right != nullptr)
                    std::fill (right + first, right + first + count, 0.0f);

                for (int n = 0; n < lanes.numActive; ++n)
                {
                    const int s = lanes.activeStreams[n];
                    if (right != nullptr)
                        renderStream<true> (lanes, s, count, left + first, right + first);
                    else
                        renderStream<false> (lanes, s, count, left + first, nullptr);
                }
            }
        }
    } // namespace HWY_NAMESPACE
} // namespace motekiln2
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>
#include <cstdio>
#include <cstdlib>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace
{
    using RenderFunction = void (*) (StreamLanes&, float*, float*, int, float, float);

    struct Version
    {
        int64_t target;
        RenderFunction render;
    };

#if HWY_ARCH_X86
    // What this processor and its operating system run, read with CPUID and XGETBV.
    struct X86Features
    {
        bool sse4 = false, avx2 = false, avx3 = false;
    };

    X86Features detectX86()
    {
        X86Features features;
        unsigned int a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid (1, &a, &b, &c, &d) == 0)
            return features;
        const auto has = [] (unsigned int word, int bit) { return (word & (1u << bit)) != 0; };
        features.sse4 = has (c, 9) && has (c, 19) && has (c, 20);                        // SSSE3, SSE4.1, SSE4.2
        const bool avxFamily = has (c, 12) && has (c, 27) && has (c, 28) && has (c, 29); // FMA, OSXSAVE, AVX, F16C
        if (! features.sse4 || ! avxFamily)
            return features;

        unsigned int xcr0 = 0, xcr0High = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
        if ((xcr0 & 0x6u) != 0x6u || __get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
            return features;                                    // the operating system does not keep the AVX registers
        features.avx2 = has (b, 3) && has (b, 5) && has (b, 8); // BMI1, AVX2, BMI2
        const bool avx512 = has (b, 16) && has (b, 17) && has (b, 30) && has (b, 31); // F, DQ, BW, VL
        features.avx3 = features.avx2 && avx512 && (xcr0 & 0xE6u) == 0xE6u;
        return features;
    }
#endif

    // The versions this processor runs, best first. Without any, the streams render one at a time.
    struct Versions
    {
        Version list[4]{};
        int count = 0;

        Versions()
        {
#if HWY_ARCH_X86
            const auto features = detectX86();
#if HWY_TARGETS & HWY_AVX3
            if (features.avx3)
                list[count++] = { HWY_AVX3, &motekiln2::N_AVX3::RenderLanes };
#endif
#if HWY_TARGETS & HWY_AVX2
            if (features.avx2)
                list[count++] = { HWY_AVX2, &motekiln2::N_AVX2::RenderLanes };
#endif
#if HWY_TARGETS & HWY_SSE4
            if (features.sse4)
                list[count++] = { HWY_SSE4, &motekiln2::N_SSE4::RenderLanes };
#endif
            (void)features;
#elif HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
            list[count++] = { HWY_STATIC_TARGET, &motekiln2::HWY_NAMESPACE::RenderLanes };
#endif
        }
    };

    const Versions& versions()
    {
        static const Versions all;
        return all;
    }

    RenderFunction best()
    {
        return versions().count > 0 ? versions().list[0].render : nullptr;
    }

    std::atomic<RenderFunction> chosen{ nullptr };
} // namespace

#if HWY_IS_DEBUG_BUILD
// Debug and sanitizer builds check the vector operations' preconditions; a failed check ends here.
namespace hwy
{
    void Abort (const char* file, int line, const char* format, ...)
    {
        std::fprintf (stderr, "vector operation check failed at %s:%d: %s\n", file, line, format);
        std::abort();
    }
} // namespace hwy
#endif

namespace LaneKernel
{
    bool isAvailable() noexcept
    {
        return chosen.load (std::memory_order_relaxed) != nullptr;
    }

    void render (StreamLanes& lanes, float* left, float* right, int numSamples, float startGain, float endGain)
    {
        chosen.load (std::memory_order_relaxed) (lanes, left, right, numSamples, startGain, endGain);
    }

    void prepare()
    {
        if (chosen.load() == nullptr)
            chosen = best();
    }

    std::vector<int64_t> availableTargets()
    {
        std::vector<int64_t> targets;
        for (int i = 0; i < versions().count; ++i)
            targets.push_back (versions().list[i].target);
        return targets;
    }

    const char* targetName (int64_t target)
    {
        return hwy::TargetName (target);
    }

    int64_t currentTarget()
    {
        const auto render = chosen.load();
        for (int i = 0; i < versions().count; ++i)
            if (versions().list[i].render == render)
                return versions().list[i].target;
        return 0;
    }

    void forceTarget (int64_t target)
    {
        RenderFunction render = best();
        for (int i = 0; i < versions().count; ++i)
            if (versions().list[i].target == target)
                render = versions().list[i].render;
        chosen = render;
    }
} // namespace LaneKernel
#endif
