// SDL started through the platform layer for the length of a test (video, game controllers, events;
// ctest runs the tests with the dummy video driver) and shut down afterwards.
#pragma once

#include "support/ScopedEnvironment.h"

#include <optional>

namespace Karnwick::Testing {

class SdlSession {
public:
    SdlSession();
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    // False when SDL did not start; Error() says why.
    bool Ok() const { return ok_; }
    const char* Error() const;

private:
    std::optional<ScopedEnvironment> driver_; // the dummy driver while none was set, then none again
    bool ok_ = false;
};

} // namespace Karnwick::Testing
