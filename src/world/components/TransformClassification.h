// The classification word of a serialized transform: bits 1 to 3 are its translation, rotation and scale
// flags; bits 0x30 mark forms the engine does not take.
#pragma once

#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::World::Components {

// Writes bits 1, 2 and 3 of the word as the three flags; throws std::runtime_error "Unsupported transform
// classification" (and writes nothing) when the word has 0x30.
void CheckTransformClassification(Math::Transform::Flags& out, std::uint32_t classification);

} // namespace Engine::World::Components
