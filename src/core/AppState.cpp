/*
 * Holds the process's single AppState, created on the first call to App, and turns game and
 * campaign numbers into titles.
 */
#include "core/AppState.h"

#include <stdexcept>

namespace Engine::Core {

AppState& App() {
    static AppState state;
    return state;
}

int CurrentGame() {
    return App().gameIndex;
}

const char* TitleOfGame(int gameIndex) {
    switch (gameIndex) {
    case 0:
        return "The Hollowmere";
    case 1:
        return "Vorthane";
    case 2:
        return "The Caldreth";
    default:
        return "Unknown";
    }
}

const char* GameTitle(int campaign) {
    switch (campaign) {
    case 1:
        return "Maelith";
    case 2:
        return "Duskvane";
    default:
        // Other campaigns depend on the current game: campaign 0 while gameIndex is 1 gives
        // "Vorthane".
        return TitleOfGame(CurrentGame());
    }
}

void ThrowRuntimeError(const char* message) {
    throw std::runtime_error(message);
}

} // namespace Engine::Core
