#include "menus/MenuSounds.h"

namespace Engine::Menu {
namespace {

MenuSoundSink menuSoundSink = nullptr;

} // namespace

bool& FocusSoundPlayed() {
    static bool played = false;
    return played;
}

void PlayMenuSound(std::uint32_t sound, std::uint32_t flags, bool inGameMenu) {
    if (menuSoundSink)
        menuSoundSink(sound, flags, inGameMenu);
}

MenuSoundSink SetMenuSoundSink(MenuSoundSink sink) {
    const MenuSoundSink previous = menuSoundSink;
    menuSoundSink = sink;
    return previous;
}

} // namespace Engine::Menu
