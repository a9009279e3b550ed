/*
 * Reads the clock's play time, capped to 32 bits, and restarts it from a saved value.
 */
#include "profiles/PlayTime.h"

#include <algorithm>

#include "core/Clock.h"

namespace Engine::Saves {

std::uint32_t CurrentPlaySeconds() {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(Core::Clock::PlayTimeSeconds(), 0xFFFFFFFF));
}

void RestorePlayTime(std::uint32_t seconds) {
    Core::Clock::State& clock = Core::Clock::Data();
    if (clock.freezeDepth > 0) {
        // Collapses nested freezes so one call has one level to undo.
        clock.freezeDepth = 1;
        Core::Clock::UnfreezeGameTime();
    }
    // Widened before multiplying, since 4295 seconds already overflow 32 bits.
    clock.playTimeBase = static_cast<std::int64_t>(seconds) * 1'000'000;
    clock.savedFrozenOffsetTotal = clock.gameMicros;
}

} // namespace Engine::Saves
