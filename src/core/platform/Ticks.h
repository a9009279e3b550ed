// High-resolution ticks in nanoseconds; the origin is set when SDL is initialised (or at the first
// reading, whichever comes first).
#pragma once

#include <cstdint>

namespace Engine::Platform {

std::uint64_t TicksNs();
// Sets the origin to now; the SDL start-up calls it.
void ResetTicksOrigin();
// Tests stand in for the ticks (any thread may read them); null restores the counter.
using TicksSource = std::uint64_t (*)();
void SetTicksSourceForTesting(TicksSource source);

} // namespace Engine::Platform
