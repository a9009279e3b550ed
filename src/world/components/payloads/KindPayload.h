// The payload of a modifier by its kind, for code outside the object components that asks whether a
// modifier carries a payload of some kind (the collision code reads the multi-element list of kind 34).
#pragma once

#include <cstdint>

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t MultiElementKind = 34;

// The modifier's payload when it is of that kind and has one; otherwise null.
const void* KindPayload(const Modifier& modifier, std::uint32_t kind);

} // namespace Engine::World::Components
