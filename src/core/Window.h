// SDL and the main window.
#pragma once

namespace Engine::Platform {

bool InitializeSdl();
// Creates the main window titled with the series and game titles; false when it exists already.
bool CreateMainWindow();
// Destroys the main window (nothing when there is none).
void DestroyMainWindow();
// SDL's quit.
void ShutdownSdl();
void SetCursorVisible(bool visible);

} // namespace Engine::Platform
