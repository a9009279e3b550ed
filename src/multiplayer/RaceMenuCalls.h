// What the menus ask of the race mode: beginning a race from the lobby's snapshot, a solo race, the
// course's map number and the return to the race pages.
#pragma once

#include "multiplayer/RaceRecords.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

// Installs the race hooks for the snapshot's race as the slot's player: the tracker follows it, the route
// gate holds the route's later sections, the watch and the race's flags start over. False, with nothing
// changed, without the multiplayer maps or when the tracker refuses the snapshot.
bool BeginRace(const RaceSnapshot& snapshot, std::uint8_t slot);
// A race alone on the course: ends the networked mode, runs a solo race state and begins its race. False,
// with nothing changed, without the multiplayer maps, for an unknown course or a name that is no protocol
// string of at most 32 bytes; false with the race state reset when the race state refuses.
bool StartSoloRace(const std::string& courseId, const std::string& playerName);
// Destroys the solo race state, when one exists.
void StopSoloRace();
// The map number of the local route's first section while a race is followed; 0 otherwise.
std::int32_t CourseMapNumber();
// Leaves the race for the race pages: a networked race not yet over forfeits first (the frame completes
// the return once the over state arrives); otherwise the level is left for the front end, which opens the
// solo page (4) or the lobby (9).
void ReturnToMaps();

} // namespace Engine::Multiplayer
