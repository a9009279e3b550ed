// The menu sounds that pages and widgets play, and the controller's per-frame focus-sound flag.
#pragma once

#include <cstdint>

namespace Engine::Menu {

// Set when a focus sound (or a list's selection or change sound) was played in this menu tick; widgets
// play their own hover focus sound only while it is clear, so one tick plays at most one. The menu tick
// clears it first thing.
bool& FocusSoundPlayed();

// Plays a menu sound through the game sound callback: sound id (0xF00E0006 focus, 0xF00E0005 activate),
// flags, and whether the in-game menu's variant is wanted. The menu sound callback does not exist yet:
// the call goes to the installed sink, and nowhere when there is none (the program installs none).
void PlayMenuSound(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);

using MenuSoundSink = void (*)(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);
// Installs a sink and returns the previous one.
MenuSoundSink SetMenuSoundSink(MenuSoundSink sink);

} // namespace Engine::Menu
