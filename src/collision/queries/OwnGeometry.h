// Whether an object's draw shows the object's own geometry: the collision and element modifiers of an
// object may take its place (their elements are drawn instead), the visual record may ask for it.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

// 1 when the visual record's flags have bit 3 or the draw is a copy; otherwise, for an object with
// modifiers to draw (flag 0x2000), bit 28 of the last modifier with an element list (kind 34) that is
// active (bit 24, or bit 27 while an owner record is present) and not disabled (bit 25); without such a
// modifier the visual record's bit 3. 0 for a null object.
std::uint8_t DrawsOwnGeometry(const vur::ziz::GameObject* object, bool copy, bool ownerPresent);

} // namespace Engine::Collision
