#include "audio/playback/Services.h"

#include "audio/streaming/Reader.h"

namespace Engine::Audio {

// The stream reader starts first, since every other audio service reads through it, and stops last.
// The services not built yet start nothing; calls to absent services fall back.
bool StartServices(const Output::Settings&, std::string& error) {
    if (!Streaming::StartReader(Streaming::ReaderSettings{1024, 0x4000000, 0x2000000})) {
        error = "Cannot start the audio stream reader";
        return false;
    }
    return true;
}

void StopServices() {
    Streaming::StopReader();
}

} // namespace Engine::Audio
