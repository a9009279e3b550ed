// The third game's player form as its scripts set it (1: the alternate form); 0 until a script sets it.
// The combo list picks its move tables by it.
#pragma once

namespace Engine::AI::Natives {

int& PlayerForm();

} // namespace Engine::AI::Natives
