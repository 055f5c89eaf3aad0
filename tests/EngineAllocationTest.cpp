// Replaces the global allocation functions to count every allocation made while the counter is
// armed, so the render path can be shown to allocate nothing once its scratch block is grown.
#include "engine/GranulatorVoices.h"
#include "support/EngineSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
    // Atomics because any thread may allocate while the counter is armed. Relaxed order is enough,
    // since only the count matters.
    std::atomic<bool> armed{ false };
    std::atomic<int> allocations{ 0 };

    void* allocate (std::size_t size)
    {
        if (armed.load (std::memory_order_relaxed))
            allocations.fetch_add (1, std::memory_order_relaxed);
        // A zero-byte request still asks malloc for one byte, so the result is a distinct,
        // non-null pointer.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        // Failing the throwing forms with bad_alloc, as operator new must.
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (armed.load (std::memory_order_relaxed))
            allocations.fetch_add (1, std::memory_order_relaxed);
        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 10 bytes at alignment 64 give (10 + 63) / 64 * 64 = 64.
        if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
            return p;
        throw std::bad_alloc();
    }

    // Counts the allocations made by one call.
    template <typename Function> int allocationsDuring (Function&& function)
    {
        // The count is cleared before arming and disarmed before returning, so only the function's
        // own allocations are counted, and not the test framework's.
        allocations = 0;
        armed = true;
        function();
        armed = false;
        return allocations.load();
    }
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form reuses the throwing path and turns its failure into nullptr.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    // The array nothrow form forwards to the single-object nothrow form.
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
// Every form frees with std::free, since all blocks come from malloc or aligned_alloc, and free
// accepts both.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

TEST (EngineAllocationTest, CounterSeesAllocations)
{
    // Checks the counter itself: one new, and one vector buffer, each count as exactly one
    // allocation.
    EXPECT_EQ (allocationsDuring ([] { delete new int (1); }), 1);
    EXPECT_EQ (allocationsDuring ([] { std::vector<float> grown (100); }), 1);
}

// Once a block of the largest size has rendered, blocks of any size up to it render without
// allocating, through grain ends, window changes, random positions, pan and reverse draws and the
// modulation setters that run on the same thread between blocks.
TEST (EngineAllocationTest, RenderingAllocatesNothingAfterFirstLargestBlock)
{
    auto source = makeSineSource (96000);
    size_t numVoices = 10;
    // Two banks on the same source, one for the mono path and one for the stereo path.
    GranulatorVoices left (source, numVoices), right (source, numVoices);
    for (auto* bank : { &left, &right })
    {
        for (auto& g : bank->granulators)
        {
            g.reverseChance = 40.0f;
            g.panScatter = 80.0f;
        }
        bank->setParameters (48000.0, 10.0f, 0.4f, 1.3f, true, true, 0.7f, 0.8f, 1.5f);
    }

    constexpr int largest = 2048;
    std::vector<float> a (largest), b (largest), c (largest), d (largest);
    // The first blocks at the largest size grow any scratch storage before counting starts.
    left.processBlock (a.data(), largest);
    right.processBlockStereo (c.data(), d.data(), largest);

    juce::Random dice (31);
    int grainEnds = 0;
    for (int block = 0; block < 200; ++block)
    {
        // nextInt(largest) gives 0 to 2047, so n runs from 1 to 2048 and never exceeds the
        // pre-grown size.
        const int n = 1 + dice.nextInt (largest);
        // Cycles the window type through six values, so window changes happen inside counted
        // blocks.
        const int32_t window = block % 6;
        const float modulation = dice.nextFloat();
        // Voice 3's grain start before the block, to tell afterwards whether a new grain began.
        const int32_t startBefore = left.granulators[3].grainStart;

        const int count = allocationsDuring ([&] {
            for (auto* bank : { &left, &right })
            {
                for (auto& g : bank->granulators)
                    g.windowType = window;
                bank->setPosition (modulation);
                bank->setPitch (0.5f + modulation);
                bank->setGrainLength (5.0f + 20.0f * modulation);
            }
            left.processBlock (a.data(), n);
            left.processBlockStereo (a.data(), b.data(), n);
            right.processBlockStereo (c.data(), d.data(), n);
            right.processBlock (c.data(), n);
        });
        // ASSERT stops at the first block that allocates and reports its size.
        ASSERT_EQ (count, 0) << "block " << block << " of " << n << " samples";

        grainEnds += left.granulators[3].grainStart != startBefore ? 1 : 0;
    }
    // More than 100 of the 200 blocks must see voice 3 start a new grain, so grain ends were
    // really exercised.
    EXPECT_GT (grainEnds, 100) << "the blocks crossed grain ends";
}
