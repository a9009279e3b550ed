// The display queries of the configuration: the platform layer in the program, a fake in the tests.
// Display ids are SDL's display index + 1.
#pragma once

#include "core/config/Displays.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Config {

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual bool VideoInitialized() = 0;
    // nullopt on failure (the reason in LastError).
    virtual std::optional<std::vector<std::uint32_t>> DisplayIds() = 0;
    virtual std::optional<std::string> DisplayName(std::uint32_t id) = 0;
    // Every fullscreen mode's size, repeats included.
    virtual std::optional<std::vector<ModeSize>> FullscreenModes(std::uint32_t id) = 0;
    virtual std::optional<ModeSize> DesktopMode(std::uint32_t id) = 0;
    virtual std::string LastError() = 0;
};

DisplayBackend& CurrentDisplayBackend();
// Installs a backend for tests; null restores SDL's.
void SetDisplayBackendForTesting(DisplayBackend* backend);

} // namespace Engine::Config
