// The event pump: routes every pending window event once per frame (and every 16 ms during long
// loads): quit and close requests, focus changes, the engine's hot keys, then the input state, the
// debug UI and the menus.
#pragma once

#include "core/platform/Events.h"

namespace Engine::Core {

// Scancodes of the hot keys.
inline constexpr int ScancodeP = 19;
inline constexpr int ScancodeT = 23;
inline constexpr int ScancodeF1 = 58;
inline constexpr int ScancodeF2 = 59;
inline constexpr int ScancodeF12 = 69;

void PumpEvents(bool loading);
// The pump of long loads.
void PumpLoadingEvents();
// True when the event was consumed.
bool HandleHotkey(const Platform::Event& event);

} // namespace Engine::Core
