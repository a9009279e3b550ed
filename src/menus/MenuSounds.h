// The menu sounds that pages and widgets play, and the controller's per-frame focus-sound flag.
#pragma once

#include <cstdint>

namespace Engine::Menu {

// The menu sounds of the widgets: focus (hover, navigation) and activate, always with flags 2; the second
// and third games play the focus sound of a navigation move on sound slot 1 instead.
inline constexpr std::uint32_t FocusSoundId = 0xF00E0006;
inline constexpr std::uint32_t ActivateSoundId = 0xF00E0005;
inline constexpr std::uint32_t WidgetSoundFlags = 2;
inline constexpr std::int32_t SlotFocusSoundId = 0x190002;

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

// Menu cues: 1 the activate sound, 2 the current game's value-change sound.
inline constexpr int ActivateCue = 1;
inline constexpr int ValueChangeCue = 2;

// Plays the current game's sound of a menu cue; nothing without a ready audio session. The games' cue
// sounds are not wired yet: the cue goes to the installed cue sink, and nowhere when there is none (the
// program installs none).
void PlayMenuCue(int kind);

using MenuCueSink = void (*)(int kind);
// Installs a cue sink and returns the previous one.
MenuCueSink SetMenuCueSink(MenuCueSink sink);

} // namespace Engine::Menu
