#include "support/SdlSession.h"

#include "core/platform/Sdl.h"

#include <cstdlib>

namespace Karnwick::Testing {

SdlSession::SdlSession() {
    // Outside ctest the tests still must not open a real window; the variable is unset again afterwards.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
        driver_.emplace("SDL_VIDEODRIVER", "dummy");
    ok_ = Engine::Platform::InitializeSubsystems();
}

SdlSession::~SdlSession() {
    if (ok_)
        Engine::Platform::ShutdownSubsystems();
}

const char* SdlSession::Error() const {
    return Engine::Platform::LastError();
}

} // namespace Karnwick::Testing
