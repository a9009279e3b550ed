// The current settings and "settings.ini".
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Config {

struct VideoSettings {
    std::uint32_t renderer = 0; // 0 Vulkan, 1 Direct3D 9
};

struct Settings {
    VideoSettings video;
    float mouseSensitivity = 0.0f;
    std::string voicePack;
};

// The current settings.
Settings& CurrentSettings();

// Discovers the displays, loads the menu localisation and reads or creates "settings.ini".
bool InitializeSettings();
void ShutdownSettings();

} // namespace Engine::Config
