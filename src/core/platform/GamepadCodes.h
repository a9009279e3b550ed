// Inside the platform layer: SDL2's game controller button and axis numbers to the engine's.
#pragma once

namespace Engine::Platform {

// -1 for a number with no engine counterpart.
int GamepadButtonFromSdl(int sdlButton);
int GamepadAxisFromSdl(int sdlAxis);

} // namespace Engine::Platform
