// What the menus ask of the race mode: beginning a race from the lobby, a solo race, the course's map
// number and the return to the race maps. Until the race flow exists there is no race to begin: every
// call refuses.
#pragma once

#include "multiplayer/net/SessionClient.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

// Begins the race that the client's state announces; false when it holds no race start.
bool BeginRace(const ClientView& state);
// Starts a solo race on the course; false when refused.
bool StartSoloRace(const std::string& courseId, const std::string& second);
// The map number of the race's course; -1 when there is none.
std::int32_t CourseMapNumber();
// Leaves a race result for the race maps.
void ReturnToMaps();

} // namespace Engine::Multiplayer
