// The classification word of a serialized transform record: bits 1, 2 and 3 say whether the transform
// has a translation, a rotation and a scale; bits 0x30 mark forms the engine does not read.
#pragma once

#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::World::Components {

// The three flags of the word. Throws a runtime error "Unsupported transform classification" when the
// word has bit 0x10 or 0x20; flags is not written then.
void CheckTransformClassification(Math::Transform::Flags& flags, std::uint32_t word);

} // namespace Engine::World::Components
