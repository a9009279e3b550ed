// What a retry of a race resets: the race progress record, the library native that the race mode put its
// own handler in place of, the race generation and two race state values. The race modes are not built
// yet: nothing fills these, so a retry finds them empty.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::Multiplayer {

struct RaceProgress {
    std::uint32_t counters[2] = {}; // zeroed by a progress reset
    // The library handler the race mode replaced and the library slot it came from.
    AI::Handler replacedNative = nullptr;
    std::uint16_t replacedSlot = 0;
    std::uint32_t generation = 0;
    std::int32_t stateValues[2] = {};
};

RaceProgress& CurrentRaceProgress();
// Flushes the progress record's pending entries and zeroes its two counters.
void ResetProgress(RaceProgress& progress);

} // namespace Engine::Multiplayer
