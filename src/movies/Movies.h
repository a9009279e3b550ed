// The movie player as the shell sees it.
#pragma once

#include <string_view>

namespace Engine::Movies {

struct MovieState {
    int active = 0;
    bool pointerReleased = false;
    bool suppressIntroMovies = false; // an intro movie that is requested is skipped
    bool audioPlaying = false;
    bool audioPaused = false;
    bool followUpQueued = false;
    bool playedLastUpdate = false; // a movie was playing at the last update
};

MovieState& State();
bool IsActive();
void StopMovie();
// The movie driver's per-frame work; when a movie has ended since the last update, the screen fades in
// from black (ShowEndOfMovieFade).
void Update(double seconds);
// The current world's fade after a movie: black, held 0.5 s and faded out in 0.5 s in the first game, held
// 0.001 s and faded out in 0.3 s in the others.
void ShowEndOfMovieFade();
bool IsIntroMovie(std::string_view name);
// The playing movie's name.
std::string_view CurrentName();
// True when the playing movie cannot be skipped.
bool IgnoresSkip();
// Drops the follow-up queue and deactivates the movie.
void DropQueue();
// Clears the movie's overlay state.
void ClearOverlay();
// Back to the state before any movie.
void ClearState();

} // namespace Engine::Movies
