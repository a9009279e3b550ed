#include "input/InputServices.h"

#include <array>
#include <utility>

namespace Engine::Input::Services {
namespace {

MenuTextLookup& MenuLookup() {
    static MenuTextLookup lookup;
    return lookup;
}

} // namespace

SettingValues& LocalSettings() {
    static SettingValues values;
    return values;
}

float MouseSensitivity() { return LocalSettings().mouseSensitivity; }
float GamepadSensitivity() { return LocalSettings().gamepadSensitivity; }
bool VibrationEnabled() { return LocalSettings().vibrationEnabled; }
int VideoWidth() { return LocalSettings().videoWidth; }
int VideoHeight() { return LocalSettings().videoHeight; }

std::string MenuText(std::string_view section, std::string_view key) {
    const MenuTextLookup& lookup = MenuLookup();
    if (!lookup)
        return "!MISSING!";
    return lookup(section, key);
}

void SetMenuTextLookup(MenuTextLookup lookup) { MenuLookup() = std::move(lookup); }

std::string EngineText(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> builtIn = {{
        {"Controls.Select", "Select"},
        {"Controls.Start", "Start"},
        {"Controls.MenuUp", "Menu Up"},
        {"Controls.MenuRight", "Menu Right"},
        {"Controls.MenuDown", "Menu Down"},
        {"Controls.MenuLeft", "Menu Left"},
    }};
    for (const auto& [name, text] : builtIn) {
        if (name == key)
            return std::string(text);
    }
    return "!MISSING!";
}

} // namespace Engine::Input::Services
