// Start and stop of the SDL subsystems the engine uses (video, game controllers, events), and SDL's
// error text for the callers that log it.
#pragma once

namespace Engine::Platform {

// SDL_Init with the video, game controller and event subsystems; on success the origin of TicksNs is
// set to now. False when SDL fails (LastError holds why).
bool InitializeSubsystems();
// SDL_Quit: every subsystem is shut down.
void ShutdownSubsystems();
// True when SDL's video subsystem is running.
bool VideoInitialized();
// SDL's text for the most recent failure; never null.
const char* LastError();

} // namespace Engine::Platform
