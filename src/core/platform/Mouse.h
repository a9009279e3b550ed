// Mouse state, relative mouse mode and the system cursor. Button masks have bit b - 1 for button b.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace Engine::Platform {

// Relative mode for the window: the cursor is hidden and confined, motion is reported relatively.
// Switching to the mode that is on already does nothing.
bool SetRelativeMouseMode(SDL_Window* window, bool enabled);
// Whether relative mode is on (SDL2 keeps one mode for the window with the mouse focus).
bool RelativeMouseMode(SDL_Window* window);
// Motion since the previous call, and the button mask.
std::uint32_t GetRelativeMouseState(float& x, float& y);
// Tests stand in for the platform's relative mouse reading (no video driver of theirs moves the
// mouse); null restores it.
using RelativeMouseSource = std::uint32_t (*)(float& x, float& y);
void SetRelativeMouseSourceForTesting(RelativeMouseSource source);
// Position in the focused window, and the button mask.
std::uint32_t GetMouseState(float& x, float& y);
// Tests stand in for the platform's mouse state (the button mask a widget reads while dragging); null
// restores it.
using MouseStateSource = std::uint32_t (*)(float& x, float& y);
void SetMouseStateSourceForTesting(MouseStateSource source);

bool CursorVisible();
// Shows or hides the system cursor; false on failure (LastError holds why).
bool ChangeCursorVisibility(bool visible);
// Redraws the current cursor.
void RefreshCursor();

} // namespace Engine::Platform
