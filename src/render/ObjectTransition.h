// What the renderer keeps with an animated object for the world a script chose for it: the world
// reference, whether a script set it, and the transition record whose first byte makes the renderer take
// its next selected values at once instead of blending towards them (it clears the byte once it has).
#pragma once

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Render {

struct ObjectTransition {
    vur::ziz::WorldContainer* world = nullptr;
    std::uint8_t set = 0;
    std::uint8_t takeAtOnce = 0; // the transition record's first byte
};

} // namespace Engine::Render
