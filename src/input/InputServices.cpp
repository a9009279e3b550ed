#include "input/InputServices.h"

#include "core/config/Settings.h"
#include "text/EngineText.h"

#include <array>
#include <utility>

namespace Engine::Input::Services {
namespace {

MenuTextLookup& MenuLookup() {
    static MenuTextLookup lookup;
    return lookup;
}

} // namespace

float MouseSensitivity() {
    return Config::CurrentSettings().input.mouseSensitivity;
}
float GamepadSensitivity() {
    return Config::CurrentSettings().input.gamepadSensitivity;
}
bool VibrationEnabled() {
    return Config::CurrentSettings().input.vibrationEnabled;
}
int VideoWidth() {
    return Config::CurrentSettings().video.width;
}
int VideoHeight() {
    return Config::CurrentSettings().video.height;
}

std::string MenuText(std::string_view section, std::string_view key) {
    const MenuTextLookup& lookup = MenuLookup();
    if (!lookup)
        return "!MISSING!";
    return lookup(section, key);
}

void SetMenuTextLookup(MenuTextLookup lookup) {
    MenuLookup() = std::move(lookup);
}

std::string EngineText(std::string_view key) {
    // The controls' built-in English texts until the engine text table carries them.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> builtIn = {{
        {"Controls.Select", "Select"},
        {"Controls.Start", "Start"},
        {"Controls.MenuUp", "Menu Up"},
        {"Controls.MenuRight", "Menu Right"},
        {"Controls.MenuDown", "Menu Down"},
        {"Controls.MenuLeft", "Menu Left"},
    }};
    std::string text = Text::LookupEngineText(key);
    if (text != "!MISSING!")
        return text;
    for (const auto& [name, english] : builtIn) {
        if (name == key)
            return std::string(english);
    }
    return text;
}

} // namespace Engine::Input::Services
