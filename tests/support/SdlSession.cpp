#include "support/SdlSession.h"

#include "core/platform/Sdl.h"

#include <cstdlib>

namespace Karnwick::Testing {

SdlSession::SdlSession() {
    // Outside ctest the tests still must not open a real window.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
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
