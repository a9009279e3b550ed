// The front end's natives: the scripts read buttons, camera axes and the input device, drive the gamepad
// rumble and request movies; they open and close the map screen and mark it; they ask about menus and
// their own menu requests, show screen texts and their animated groups, and send numbered UI commands.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

#include <cstdint>

namespace Engine::AI::Natives {

// 7004-7016, 15816, 18052-18055: buttons, camera axes, the input device and the rumble.
NativeRows InputRows();
// 16200, 16201: movie requests.
NativeRows MovieRows();
// 19000-19004: the map screen.
NativeRows MapScreenRows();
// 16185-16187, 16503, 16504: menu requests, UI commands and the failure messages.
NativeRows UICommandRows();
// 17550-17556: screen texts and their groups.
NativeRows ScreenTextRows();

// What the map screen's open and close do above the ground (installed as core/RuntimeHooks.h hooks):
// the slot sound, the rewind recording (unless the menu opened it), the caption fade-in, or the movie's
// stop and the screen texts' clear.
void MapScreenOpened(bool fromMenu);
void MapScreenClosed(bool fromMenu);

// UI command 4: back from a level to the front end. A front-end request waiting starts its map; otherwise
// the page of a pending race return, the main menu, or the profile pages open, stopping the menu music.
void ReturnToFrontEnd();
// An AI message the UI does not know: a critical line, then the end of the program as on a fatal script
// error.
[[noreturn]] void ReportUnsupportedUICommand(std::int32_t message, std::int32_t arg);

} // namespace Engine::AI::Natives
