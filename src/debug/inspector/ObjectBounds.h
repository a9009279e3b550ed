// The inspector's boxes: an object's bounding volume as the 8 corners of a box in world space, the
// usable volumes of the trigger test, and the distance from the camera to a trigger's volume.
#pragma once

#include "core/math/Vector.h"

#include <array>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Debug {

// Corner i has the box's maximum x when bit 0 of i is set, maximum y for bit 1 and maximum z for bit 2
// (for an oriented box, the same corners of its local box turned into the world).
using BoxCorners = std::array<Math::Vec3, 8>;
// The box's 12 edges as corner pairs.
inline constexpr std::array<std::array<int, 2>, 12> BoxEdges = {{
    {0, 1},
    {0, 2},
    {0, 4},
    {1, 3},
    {1, 5},
    {2, 3},
    {2, 6},
    {3, 7},
    {4, 5},
    {4, 6},
    {5, 7},
    {6, 7},
}};

// Boxes thinner than this along an axis are widened by BoxWidening on both sides.
inline constexpr float ThinBoxAxis = 1e-4f;
inline constexpr float BoxWidening = 0.1f;

// The object's bounding box corners: for a sphere or an upright cylinder the axis-aligned box around it;
// with Extended bounds (flag 0x80000) the local box, each axis sorted and widened when thin, turned by the
// world matrix; otherwise the axis-aligned box of the position plus the min and max offsets, sorted and
// widened the same way. False when any value is not finite.
bool ObjectBoundsCorners(const vur::ziz::GameObject& object, BoxCorners& out);
// The midpoint of corners 0 and 7.
Math::Vec3 BoxCentre(const BoxCorners& corners);

// The trigger test's volume: a sphere of radius above 0.001; a cylinder of radius and half-height above
// 0.001; a box (the local box with Extended bounds) with at least 2 axes longer than 0.001 and all values
// finite.
bool UsableVolume(const vur::ziz::GameObject& object);

// The distance from the point to the box along its own axes: per axis the part of the offset outside the
// box, combined as a length; infinite when an axis's squared length is at most 1e-6.
float PointToBoxDistance(const BoxCorners& corners, const Math::Vec3& point);
// From the camera to the trigger's volume: 0 with inside set when the camera lies in its collision volume;
// otherwise to a sphere its centre's distance less the radius, to a cylinder the length of the horizontal
// and vertical distances less the radius and half-height, to a box PointToBoxDistance, none below 0.
float TriggerDistance(const vur::ziz::GameObject& object, const BoxCorners& corners, const Math::Vec3& camera,
                      bool& inside);

} // namespace Engine::Debug
