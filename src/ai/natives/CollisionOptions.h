// The collision option bits of an object: its query flags (GameObject::QueryFlags), which scripts set.
// Bit 0x8 of the first byte is the option the casts, sweeps and the collision step test; bit 0x4 has a
// byte of its own, and so has bit 0x10 in the third game. The query filters of kinds 5 and 15 read the
// whole value.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

std::uint32_t CollisionOptions(const vur::ziz::GameObject* object);

} // namespace Engine::Collision
