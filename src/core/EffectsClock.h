// The effects clock: seconds that the world step advances by each step's time while a world's effects ask
// for it, wrapped at 3600, and back to 0 (not running) in a step where none does. Shape effects restart
// from it. Main thread.
#pragma once

#include <cstdint>

namespace Engine::Core {

struct EffectsClockState {
    double seconds = 0.0;
    std::uint8_t running = 0;
};

EffectsClockState& EffectsClock();

} // namespace Engine::Core
