// Vector and random natives: the script random generator, normalising and scaling vectors, angles,
// comparisons, box tests, plane intersections, the rounded corner of a path and the blend of two
// orientations. None touches the selection or an object.
//
//   6045 random float   6046 random int        6114 rounded corner     6115 blend orientation
//   6124 set length     6129 angle between     6146 normalize          6147 normalize horizontal
//   6152 nearly equal   6154 segment x plane   6155 line x plane       6156 ray x plane
//   6157 ray x origin plane                    6158 point in box       6159 project onto axis
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::AI::Natives {

// low + (high - low) * r / 32767 with the product in 64 bits; never high itself (unless low equals high,
// which draws nothing).
std::int32_t RandomInt(std::int32_t low, std::int32_t high);

// Orientation 1 (first1, second1) blended toward orientation 2 by t (clamped to 0..1), as first and
// second vectors.
void BlendOrientations(Math::Vec3& outFirst, Math::Vec3& outSecond, const Math::Vec3& first1,
                       const Math::Vec3& second1, const Math::Vec3& first2, const Math::Vec3& second2,
                       float t);

} // namespace Engine::AI::Natives
