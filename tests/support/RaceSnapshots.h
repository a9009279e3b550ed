// Race snapshots for the race mode's game-side tests: a networked race of two players on a course, started
// at once by the authoritative race state with routes drawn from fixed seeds.
#pragma once

#include "multiplayer/RaceState.h"

#include <string>

namespace Karnwick::Testing {

inline Engine::Multiplayer::RaceSnapshot LoadingRaceSnapshot(const char* course, std::uint32_t seed = 11) {
    namespace mp = Engine::Multiplayer;
    mp::RaceRules rules;
    rules.countdownMs = 0;
    mp::RaceState state(mp::RaceMode::Networked, rules, [&seed] { return seed++; });
    state.AddPlayer("Ana");
    state.AddPlayer("Bo");
    std::string error;
    for (std::uint32_t slot : {0u, 1u}) {
        mp::ClientCommand select;
        select.raceId = state.Snapshot().raceId;
        select.courseId = course;
        state.ApplyCommand(slot, select, 0, error);
    }
    return state.Snapshot();
}

} // namespace Karnwick::Testing
