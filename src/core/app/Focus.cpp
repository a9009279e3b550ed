/*
 * Passes a change of application activity on to the clock, movie audio, audio session and input,
 * and stops early when SetAppActivity returns false.
 */
#include "audio/media/MovieAudio.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "input/Input.h"
#include "movies/Movies.h"

namespace Engine::Core {

void SetAppActive(bool active) {
    if (!SetAppActivity(active))
        return;
    Clock::Resync();
    App().deactivated = !active;
    Movies::MovieState& movie = Movies::State();
    // Becoming active again does not resume the movie's sound here.
    if (!active && movie.audioPlaying && !movie.audioPaused) {
        movie.audioPaused = true;
        Audio::Media::SetPaused(true);
    }
    Audio::Session::SetApplicationActive(active);
    Input::SuppressHeldInputs();
}

} // namespace Engine::Core
