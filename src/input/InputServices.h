// What the input state reads of other subsystems: the [input] and video settings and the menu and
// engine texts. One place, so the wiring to the settings and the localisation stays in one file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine::Input::Services {

// [input] mouse_sensitivity (default 0.44), gamepad_sensitivity (1.0), vibration_enabled (true).
float MouseSensitivity();
float GamepadSensitivity();
bool VibrationEnabled();
// The current video width and height in pixels.
int VideoWidth();
int VideoHeight();

// The text of a menu localisation section and key; "!MISSING!" when absent.
std::string MenuText(std::string_view section, std::string_view key);
// An engine text by key: its translation or built-in English text; "!MISSING!" when absent.
std::string EngineText(std::string_view key);

using MenuTextLookup = std::function<std::string(std::string_view section, std::string_view key)>;
// Installs the menu text source (an empty function restores the "!MISSING!" answer).
void SetMenuTextLookup(MenuTextLookup lookup);

} // namespace Engine::Input::Services
