#include "movies/Movies.h"

namespace Engine::Movies {

MovieState& State() {
    static MovieState state;
    return state;
}

// Idle forms until the movie player is built: no movie ever plays.
bool IsActive() {
    return State().active != 0;
}

void StopMovie() {
    State().active = 0;
}

void Update(double) {}

bool IsIntroMovie(std::string_view) {
    return false;
}

std::string_view CurrentName() {
    return {};
}

bool IgnoresSkip() {
    return false;
}

void DropQueue() {
    State().followUpQueued = false;
    State().active = 0;
}

void ClearOverlay() {}

void ClearState() {
    State() = MovieState{};
}

} // namespace Engine::Movies
