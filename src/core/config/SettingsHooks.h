// What the settings ask of the services above them: the renderer, the world's text visuals, rumble, the
// relay server and the menu texts. The program installs the hooks at start-up and removes them at
// teardown; a hook left empty means its service is not there: the renderer counts as not ready, the
// relay server and the menu texts are not loaded, and the other calls do nothing.
#pragma once

#include "core/config/IniDocument.h"

#include <cstdint>
#include <filesystem>

namespace Engine::Config {

struct SettingsHooks {
    bool (*rendererReady)() = nullptr;
    // Stores the gamma ramp (gamma 0..1, contrast and brightness 0..2) and uploads it to a running
    // renderer.
    void (*applyGammaRamp)(float gamma, float contrast, float brightness) = nullptr;
    // Hands a changed video setting to the running renderer (kind 0 shadows, 1 water effects, 2 display
    // mode, size or vsync); false when the renderer cannot follow.
    bool (*applyVideoChange)(int kind, std::int32_t width, std::int32_t height) = nullptr;
    // Lays the world's text visuals out again for a new display size.
    void (*rebuildTextVisuals)(std::int32_t width, std::int32_t height) = nullptr;
    void (*stopRumble)() = nullptr;
    // Reads the relay server address and port from the [multiplayer] section (empty: the defaults).
    void (*loadRelayServer)(const IniSection& section) = nullptr;
    // Loads the menu texts of the data archive; false (logged by the loader) when they cannot be read.
    bool (*loadMenuTexts)(const std::filesystem::path& dataArchive) = nullptr;
    void (*clearMenuTexts)() = nullptr;
};

// The installed hooks (process-wide).
SettingsHooks& Hooks();

} // namespace Engine::Config
