#include "audio/playback/Services.h"

namespace Engine::Audio {

// Idle forms until the audio services are built: nothing starts; calls to absent services fall back.
bool StartServices(const Output::Settings&, std::string&) {
    return true;
}

void StopServices() {}

} // namespace Engine::Audio
