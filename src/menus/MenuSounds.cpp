#include "menus/MenuSounds.h"

#include "audio/session/Session.h"

namespace Engine::Menu {
namespace {

MenuSoundSink menuSoundSink = nullptr;
MenuCueSink menuCueSink = nullptr;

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

void PlayMenuCue(int kind) {
    if (!Audio::Session::IsReady())
        return;
    if (menuCueSink)
        menuCueSink(kind);
}

MenuCueSink SetMenuCueSink(MenuCueSink sink) {
    const MenuCueSink previous = menuCueSink;
    menuCueSink = sink;
    return previous;
}

} // namespace Engine::Menu
