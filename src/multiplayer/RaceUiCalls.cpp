#include "multiplayer/RaceUiCalls.h"

namespace Engine::Multiplayer {

bool RaceTrackerActive() {
    return false;
}

std::int32_t HandleRaceUiEvent(std::uint32_t, std::uint32_t) {
    return 0;
}

bool RaceIsOver() {
    return false;
}

std::int32_t PendingReturnMenu() {
    return -1;
}

} // namespace Engine::Multiplayer
