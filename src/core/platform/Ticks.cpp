#include "core/platform/Ticks.h"

#include <SDL.h>

#include <atomic>

namespace Engine::Platform {
namespace {

// The counter reading at the origin; 0 until the origin is set.
std::atomic<std::uint64_t> origin{0};
std::atomic<TicksSource> ticksSource{nullptr};

std::uint64_t CounterNs() {
    static const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    // Split to avoid overflow of counter * 1e9.
    const std::uint64_t ns =
        (counter / frequency) * 1'000'000'000ull + (counter % frequency) * 1'000'000'000ull / frequency;
    return ns == 0 ? 1 : ns;
}

} // namespace

void ResetTicksOrigin() {
    origin = CounterNs();
}

void SetTicksSourceForTesting(TicksSource source) {
    ticksSource = source;
}

std::uint64_t TicksNs() {
    if (const TicksSource source = ticksSource.load(std::memory_order_relaxed))
        return source();
    const std::uint64_t now = CounterNs();
    std::uint64_t start = origin.load();
    if (start == 0) {
        // The first reading before SDL's start-up sets the origin; of two racing readers one wins.
        if (origin.compare_exchange_strong(start, now))
            start = now;
    }
    return now > start ? now - start : 0;
}

} // namespace Engine::Platform
