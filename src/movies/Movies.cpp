#include "movies/Movies.h"

#include "core/AppState.h"
#include "render/nodes/RenderManagerNode.h"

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

void Update(double) {
    MovieState& state = State();
    const bool playing = state.active != 0;
    if (state.playedLastUpdate && !playing)
        ShowEndOfMovieFade();
    state.playedLastUpdate = playing;
}

void ShowEndOfMovieFade() {
    const bool firstGame = Core::CurrentGame() == 0;
    vur::ziz::RenderManagerNode::ShowScreenFade(0, 0.0f, firstGame ? 0.5f : 0.001f, firstGame ? 0.5f : 0.3f);
}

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
