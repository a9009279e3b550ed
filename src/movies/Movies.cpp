/*
 * Gives the shell access to the current movie request and resets the player's shared records
 * together.
 */
#include "movies/Movies.h"

#include "movies/MovieCaptions.h"
#include "movies/MovieDecoder.h"
#include "movies/MovieImage.h"
#include "movies/MoviePlayback.h"

namespace Engine::Movies {

bool IsActive() {
    return Request().active;
}

std::string_view CurrentName() {
    return Request().name;
}

void ClearState() {
    CloseDecoder();
    // Read before the request is replaced, because a fresh record has the flag false and intros
    // would no longer be refused.
    const bool suppressIntros = Request().suppressIntroMovies;
    Request() = MovieRequest{};
    Request().suppressIntroMovies = suppressIntros;
    Playback() = MoviePlayback{};
    Captions() = CaptionState{};
    CurrentMovieImage() = MovieImage{};
}

} // namespace Engine::Movies
