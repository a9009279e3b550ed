/*
 * Forwards the settings and text lookups that the input code needs. Settings are fetched on each
 * call and not cached here. Menu text goes through a replaceable function, which is empty until
 * SetMenuTextLookup installs one.
 */
#include "input/InputServices.h"

#include "core/config/Settings.h"
#include "text/EngineText.h"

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
    // Calling an empty std::function throws std::bad_function_call, so the placeholder is returned
    // instead.
    if (!lookup)
        return "!MISSING!";
    return lookup(section, key);
}

void SetMenuTextLookup(MenuTextLookup lookup) {
    MenuLookup() = std::move(lookup);
}

std::string EngineText(std::string_view key) {
    return Text::LookupEngineText(key);
}

} // namespace Engine::Input::Services
