#include "audio/output/MediaAudio.h"

namespace Engine::Audio::Media {

// Idle form until audio output is built: there is no movie audio to pause.
void SetPaused(bool) {}

} // namespace Engine::Audio::Media
