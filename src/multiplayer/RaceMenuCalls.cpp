/*
 * Turns down what the menus ask: no race begins, the map number is -1 and returning does nothing.
 */
#include "multiplayer/RaceMenuCalls.h"

namespace Engine::Multiplayer {

bool BeginRace(const ClientView&) {
    return false;
}

bool StartSoloRace(const std::string&, const std::string&) {
    return false;
}

std::int32_t CourseMapNumber() {
    return -1;
}

void ReturnToMaps() {}

} // namespace Engine::Multiplayer
