// The play time that saved games record, kept beside the engine clock: the play-time base and the
// saved frozen-offset total, with the clock's game time read through one function.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Saves {

struct PlayTimeClock {
    std::int64_t baseMicros = 0;              // play-time base
    std::int64_t savedFrozenOffsetMicros = 0; // total span of finished freezes since the base was set
    // Game µs, the frozen game µs while the game time is frozen.
    std::function<std::int64_t()> gameMicros;
    // Ends every freeze: with a depth above 0, depth = 1 and one unfreeze.
    std::function<void()> endFreezes;
};

PlayTimeClock& PlayClock();

// (base + game µs - saved frozen-offset total) / 1,000,000, whole seconds; 0 when negative.
std::uint32_t CurrentPlaySeconds();
// Ends every freeze, then base = seconds * 1,000,000 and the saved frozen-offset total = game µs.
void RestorePlayTime(std::uint32_t seconds);

} // namespace Engine::Saves
