#pragma once

#include <atomic>

// A value that more than one thread reads or writes where only the value itself matters, never the
// order relative to other memory. Unlike std::atomic it copies, so records holding it stay copyable.
template <typename T> class Relaxed
{
public:
    Relaxed() = default;
    Relaxed (T initial) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}
    Relaxed& operator= (const Relaxed& other) noexcept
    {
        store (other.load());
        return *this;
    }
    Relaxed& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    T exchange (T newValue) noexcept { return value.exchange (newValue, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

private:
    std::atomic<T> value{};
};
