// Every object's coarse collision volume: a box, a sphere or a vertical cylinder relative to the
// object's position, in world axes (the object's working bounds). The bit pattern of its sixth float
// tells the form: 0xFFFFFFFF a sphere (centre, radius), 0xFFFFFFFE a cylinder (centre, radius, half
// height), anything else a box (minimum, maximum). Beside it the object keeps the stored box (the last
// box-form volume, which the collision step widens from) and, with flag 0x80000, a local box in object
// coordinates.
//
// UpdateObjectVolume computes it from what the object is made of: its children, its visual mesh, a unit
// box node, its collision parts or a unit default.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Collision {

using Math::Vec3;

enum class VolumeForm { Box = 0, Sphere = 1, Cylinder = 2 };

inline constexpr std::uint32_t SphereMarker = 0xFFFFFFFF;
inline constexpr std::uint32_t CylinderMarker = 0xFFFFFFFE;

VolumeForm FormOf(const float (&volume)[6]);
// A box whose three maximum components are 0, or a sphere or cylinder of radius 0.
bool VolumeIsEmpty(const float (&volume)[6]);

// Modes of UpdateObjectVolume.
namespace VolumeMode {
inline constexpr int Always = 0;    // compute whatever the volume holds
inline constexpr int FillEmpty = 1; // only an empty volume, even a locked one
} // namespace VolumeMode

// Computes the object's volume (null does nothing). Mode 0 always computes; any other mode fills only
// an empty volume; a locked volume (state word 0x2000000) changes only in mode 1.
void UpdateObjectVolume(vur::ziz::GameObject* object, int mode);
// The volume from a visual mesh's vertices (scaled by the object's scale) and the object's mesh parts.
void VolumeFromMesh(vur::ziz::GameObject& object, const Resource::MeshRecord& mesh, VolumeForm form);
// The volume from the points of the object's mesh parts.
void VolumeFromShapes(vur::ziz::GameObject& object, VolumeForm form);
// The volume becomes the world-axis bounds of the local box's corners turned by the rotation rows.
void ComputeWorldBoxFromLocalBox(vur::ziz::GameObject& object);

struct Sphere {
    Vec3 centre;
    float radius = 0.0f;

    // Grows the sphere just enough to take the point (multiplied per axis by scale when given): the
    // centre moves half the overshoot towards it.
    static void Enclose(Sphere& sphere, const Vec3& point, const Vec3* scale);
};

} // namespace Engine::Collision
