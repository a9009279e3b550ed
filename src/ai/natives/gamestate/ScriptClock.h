// The times scripts count in: game time and world time (the fixed steps' sum), each less the time spent
// in game-time freezes, in seconds.
#pragma once

namespace Engine::AI::Natives {

float ScriptGameSeconds();
float ScriptWorldSeconds();

} // namespace Engine::AI::Natives
