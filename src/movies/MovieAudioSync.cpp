/*
 * Drives a movie's sound through a replaceable table of functions, starting it once, after the
 * decoder's first audio frame and not while paused.
 */
#include "movies/MovieDecoder.h"

namespace Engine::Movies {

MovieAudioPort ServiceMovieAudio() {
    MovieAudioPort port;
    port.open = &Audio::Media::OpenMovieAudio;
    port.start = &Audio::Media::StartPlayback;
    port.setPaused = &Audio::Media::SetPaused;
    port.seek = &Audio::Media::SeekPlayback;
    port.close = &Audio::Media::CloseMovieAudio;
    port.status = &Audio::Media::QueryStatus;
    return port;
}

MovieAudioPort& MovieAudio() {
    static MovieAudioPort port = ServiceMovieAudio();
    return port;
}

void StartMovieAudioIfDue() {
    MovieDecoder& decoder = Decoder();
    if (decoder.audioStarted || decoder.audioPaused || !decoder.audioFirstFrame)
        return;
    MovieAudio().start();
    decoder.audioStarted = true;
}

void SetMovieAudioPaused(bool paused) {
    MovieDecoder& decoder = Decoder();
    if (paused == decoder.audioPaused)
        return;
    // Recorded before the start check below, which reads it: unpausing thereby also starts sound
    // whose first frame arrived during the pause.
    decoder.audioPaused = paused;
    MovieAudio().setPaused(paused);
    if (!paused)
        StartMovieAudioIfDue();
}

} // namespace Engine::Movies
