// High-resolution ticks in nanoseconds; the origin is set when SDL is initialised (or at the first
// reading, whichever comes first).
#pragma once

#include <cstdint>

namespace Engine::Platform {

std::uint64_t TicksNs();
// Sets the origin to now; the SDL start-up calls it.
void ResetTicksOrigin();

} // namespace Engine::Platform
