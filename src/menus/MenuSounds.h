// The menus' sounds and music: per game, events played on the scripts' menu-controller object, sounds on
// the audio session's numbered slots, the third game's voice lines, the exclusive cues and the menu music.
// Nothing plays while the audio session is not ready.
#pragma once

#include <cstdint>
#include <optional>

namespace Engine::Menu {

// The menu sounds of the widgets: focus (hover, navigation) and activate, always with flags 2; the second
// and third games play the focus sound of a navigation move on sound slot 1 instead.
inline constexpr std::uint32_t FocusSoundId = 0xF00E0006;
inline constexpr std::uint32_t ActivateSoundId = 0xF00E0005;
inline constexpr std::uint32_t WidgetSoundFlags = 2;
inline constexpr std::int32_t SlotFocusSoundId = 0x190002;
// Slot 1's sounds: close (first two games), page shown, back or popup close (third game), close (third).
inline constexpr std::int32_t CloseSlotSound = 0x190001;
inline constexpr std::int32_t PageShownSlotSound = 0x190002;
inline constexpr std::int32_t ThirdGameBackSlotSound = 0x190007;
inline constexpr std::int32_t ThirdGameCloseSlotSound = 0x190009;

// The controller's pageShownSound: set by the page-shown sound and by the widgets' focus and change
// sounds, cleared at the start of each menu tick; focus sounds (event 0, hover) wait while it is set.
bool& FocusSoundPlayed();

// Plays a game sound id (resolved by the script machine's sound resolver) as an event on the menu object:
// the scripts' in-game or front-end menu controller (the first game outside the in-game context: the
// in-game one). Mode 1 is exclusive: skipped while the last exclusive sound plays.
void PlayMenuSound(std::uint32_t sound, std::uint32_t mode, bool inGameMenu);

// A script's sound of mode 1 becomes the exclusive sound: the menus' exclusive sounds wait while it plays.
void SetExclusiveSound(std::int32_t id);
// The exclusive sound's id while one is set (it may have ended since); none after StopMenuMusic.
std::optional<std::int32_t> ExclusiveSound();

// Menu cues 0..8: 0 focus, 1 activate, 2 page shown, 3 and 4 close, 5-7 the exclusive cues, 8 slot 1's
// 0x190005.
inline constexpr int ActivateCue = 1;
inline constexpr int ValueChangeCue = 2;
void PlayMenuCue(int cue);

// The current game's menu sound of an event 0..13 (event 0, focus, waits while FocusSoundPlayed).
void PlayMenuEventSound(int event);

// A sound on a numbered slot of the audio session (the third game's extended slots for slot 32 and up);
// nothing while the session is not ready.
void PlaySlotSound(std::int32_t slot, std::int32_t sound);
// A voice line of the third game on extended slot 32, when the game sound state exists.
void PlayVoiceLine(std::int32_t sound);

// The menu music: started when the main menu is built (state 1 while the sound banks load, retried each
// tick), ended when a game starts, stopped by the return to the front end.
void EnsureMenuMusic();
void StartMenuMusic();
void EndMenuMusic();
void StopMenuMusic();
// The tick's music watch: the retry of state 1, and the loop of the second game's alternative-campaign
// music.
void WatchMenuMusic();
// Start-up and teardown: no music, no exclusive sound, no page-shown sound.
void ResetMenuSounds();
// 0 none, 1 waiting for the sound banks, 2 playing.
int MenuMusicState();

// Tests observe the menu sounds through sinks (none installed in the program): a sink installed takes the
// call instead of the session. Each setter returns the previous sink.
using MenuSoundSink = void (*)(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);
MenuSoundSink SetMenuSoundSink(MenuSoundSink sink);
using MenuCueSink = void (*)(int kind);
MenuCueSink SetMenuCueSink(MenuCueSink sink);

} // namespace Engine::Menu
