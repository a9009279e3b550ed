// The packed rotation word of the later games' channel sets: the largest component of a unit quaternion is
// left out (its sign folded into the others) and the other three are kept in 10 bits each.
//
// Bits 30-31 hold the index of the omitted component (0 x, 1 y, 2 z, 3 w); bits 20-29, 10-19 and 0-9 the
// other three in component order, each f decoding to f × 0.0013810679 − 0.70710677.
#pragma once

#include "core/math/Quaternion.h"

#include <cstdint>

namespace Engine::Animation {

// Packs (x, y, z, w) after normalising it; a zero quaternion packs as zeros.
std::uint32_t PackRotation(float x, float y, float z, float w);
// The word 0 decodes to (1, 1, 1, 1).
Math::Quaternion UnpackRotation(std::uint32_t word);

} // namespace Engine::Animation
