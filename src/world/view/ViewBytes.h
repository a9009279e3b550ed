// The three view bytes of an object as the view pass decides them; a world keeps a set of its own, which
// an object takes over when it is reset.
#pragma once

#include <cstdint>

namespace Engine::World {

struct ObjectViewBytes {
    std::uint8_t projectedSize = 0; // 0: not in view
    std::uint8_t culled = 0;
    std::uint8_t forcedHidden = 0;
};

} // namespace Engine::World
