#include "profiles/RaceRecords.h"

namespace Engine::Profiles {

// Interim forms until the race records land: no race content, no race.
bool InspectChariotRaces() {
    return true;
}

bool InspectMultiplayerMaps() {
    return true;
}

void StartChariotRace() {}

ChariotRaceSession& RaceSession() {
    static ChariotRaceSession session;
    return session;
}

} // namespace Engine::Profiles
