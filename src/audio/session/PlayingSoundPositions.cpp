#include "audio/session/Session.h"

namespace Engine::Audio {

// Idle form until the session keeps its sound instances' requests: nothing is reported as playing.
std::vector<Session::PlayingSound> Session::PlayingSoundPositions() {
    return {};
}

} // namespace Engine::Audio
