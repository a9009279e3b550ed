#include "core/platform/Ticks.h"

#include <SDL.h>

#include <atomic>

namespace Engine::Platform {
namespace {

std::atomic<std::uint64_t> origin{0};
std::atomic<bool> originSet{false};

std::uint64_t CounterNs() {
    static const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    // Split to avoid overflow of counter * 1e9.
    return (counter / frequency) * 1'000'000'000ull + (counter % frequency) * 1'000'000'000ull / frequency;
}

} // namespace

void ResetTicksOrigin() {
    origin = CounterNs();
    originSet = true;
}

std::uint64_t TicksNs() {
    if (!originSet.load()) {
        bool expected = false;
        const std::uint64_t now = CounterNs();
        if (originSet.compare_exchange_strong(expected, true))
            origin = now;
    }
    const std::uint64_t now = CounterNs();
    const std::uint64_t start = origin.load();
    return now > start ? now - start : 0;
}

} // namespace Engine::Platform
