// The collision option bits of an object as the native library keeps them: bit 0x4 for the second
// override byte, and in the third game bit 0x10 for the third. The collision queries filter and skip
// objects by them.
//
// The native library does not keep option bytes yet: every object has no option bits.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

std::uint32_t CollisionOptions(const vur::ziz::GameObject* object);

} // namespace Engine::Collision
