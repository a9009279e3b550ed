// The engine core set-up: script machine tables and natives, the game resource loader, the world
// session storage and the time-rewind recorder.
#pragma once

namespace Engine::Core {

// Called once by the audio-session initialiser; false ends start-up. Sets AppState::engineCoreReady.
bool InitializeEngineCore();

} // namespace Engine::Core
