// The chariot races: the race content of the main archive and the running race's timer.
#pragma once

#include <cstdint>

namespace Engine::Profiles {

bool InspectChariotRaces();
bool InspectMultiplayerMaps();
// The first running step after a world load or reset.
void StartChariotRace();

struct ChariotRaceSession {
    int state = 0; // 1 while a race runs
    std::uint64_t elapsedMicros = 0;
    bool counting = false;
};

ChariotRaceSession& RaceSession();

} // namespace Engine::Profiles
