// The movie audio player's controls that the shell uses.
#pragma once

namespace Engine::Audio::Media {

// Pauses or resumes the movie audio.
void SetPaused(bool paused);

} // namespace Engine::Audio::Media
