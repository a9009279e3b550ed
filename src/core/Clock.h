// The engine's one clock: microseconds since its reset, fixed 1/60 s world steps, game time, the step
// fraction for interpolation, and the time the window spent unfocused left out.
#pragma once

#include <cstdint>

namespace Engine::Core {

namespace Clock {

// (ticks - start ticks) / 1000; negative when the ticks are below the start.
std::int64_t NowMicros();
// The platform ticks (ns) at the clock's reset: the origin of NowMicros.
std::uint64_t StartTicks();
// Ticks (or the deactivation time while inactive) minus the inactive total.
std::uint64_t ActiveNanos();

} // namespace Clock

// The application-active flag (window focused), under the clock mutex.
bool IsAppActive();
void SetAppActive(bool active);

} // namespace Engine::Core
