// The movie player as the shell sees it: the request, whether a movie is active, the driver's update.
#pragma once

#include "movies/MovieRequest.h"

#include <string_view>

namespace Engine::Movies {

bool IsActive();
void StopMovie();
// The movie driver's per-frame work.
void Update(double seconds);
// The requested movie's name.
std::string_view CurrentName();
// Back to the state before any movie: the decoder closed, the request and playback records cleared.
void ClearState();

} // namespace Engine::Movies
