// Whether the main window has input focus, as the free camera and the T key ask it.
#pragma once

namespace Engine::Platform {

// False without a main window.
bool MainWindowHasInputFocus();
// Tests stand in for the focus (SDL's dummy video driver never gives a window input focus): while the
// pointer is set, MainWindowHasInputFocus answers what it points to; null restores SDL's answer.
void SetMainWindowFocusForTesting(const bool* focus);

} // namespace Engine::Platform
