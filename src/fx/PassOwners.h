// What the effects passes share: whether the time rewind plays back (its clock in state 3, 4 or 5).
#pragma once

#include "world/rewind/Rewind.h"

namespace Engine::FX {

inline bool RewindPlaysBack() {
    const World::Rewind::Clock* clock = World::Rewind::Current();
    return clock && clock->state >= 3 && clock->state <= 5;
}

} // namespace Engine::FX
