/*
 * Passes a change of the application's active state on to the clock, movie audio, sound session
 * and input, and does nothing when SetAppActivity returns false.
 */
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "input/Input.h"
#include "movies/MovieDecoder.h"

namespace Engine::Core {

void SetAppActive(bool active) {
    if (!SetAppActivity(active))
        return;
    Clock::Resync();
    App().deactivated = !active;
    const Movies::MovieDecoder& movie = Movies::Decoder();
    if (!active && movie.audioStarted && !movie.audioPaused)
        Movies::SetMovieAudioPaused(true);
    Audio::Session::SetApplicationActive(active);
    Input::SuppressHeldInputs();
}

} // namespace Engine::Core
