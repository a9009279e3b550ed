// Boolean tests between two objects' coarse volumes, between their shape-set entries (boxes and spheres
// placed on the object), and between entries and volumes or points, all in world positions: a volume is
// placed at its object's position, an entry by its object's world transform.
#pragma once

#include "collision/primitives/Primitives.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

struct Shape;

// The coarse test: with useBroadphase, two objects registered in the current world's broad phase, one
// of them with collider entries, take the pair's bits on all three axes; any other pair the volume
// forms. Objects with an oriented local box (0x80000) must then also pass the oriented-box test.
bool TestObjectOverlap(const vur::ziz::GameObject& a, const vur::ziz::GameObject& b, bool useBroadphase);
bool VolumeFormsOverlap(const vur::ziz::GameObject& a, const vur::ziz::GameObject& b);

// Separating axes over the six face axes and the nine edge axes; an edge axis along which either box
// projects to at most 0.0001 is skipped. Touching overlaps.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b);
// The axis-aligned box [min, max] with its centre moved by the frame, against an oriented box.
bool BoxOverlapsOrientedBox(const Box& box, const Math::Transform::Value& frame,
                            const Math::Transform::Flags& flags, const OrientedBox& other);

// The squared distance from the centre to the box (0 inside) is below r^2.
bool SphereTouchesBox(const Vec3& centre, float radius, const Vec3& min, const Vec3& max);
// Per axis within r on x and y, the box's vertical middle within h of the centre, and r reaching the
// horizontal distance to the box corner nearest the centre.
bool BoxOverlapsCylinder(const Vec3& centre, float radius, float halfHeight, const Vec3& min,
                         const Vec3& max);
// Horizontally within r + tolerance, vertically inside the band or outside it by at most tolerance.
bool PointInCylinder(const Vec3& centre, float radius, float halfHeight, const Vec3& point, float tolerance);

// The object's entry for a slot: it needs flag 0x200 or 0x400, a shape set, a used slot below 16 and an
// entry flagged usable (0x04); otherwise null.
const Shape* EntryFor(const vur::ziz::GameObject& object, std::uint32_t index);
// Where an entry is in the world: a box's transformed minimum and maximum corners, or a sphere's centre
// (in min) and radius (in max.x).
void EntryWorldBounds(const Shape& entry, const vur::ziz::GameObject& object, Vec3& min, Vec3& max);
OrientedBox EntryOrientedBox(const Shape& entry, const vur::ziz::GameObject& object);
// A sphere entry's world centre and radius: scaled by the object's scale unless the entry ignores it (or
// ignoreScaleFlag overrides that), the radius only with scaleRadius.
void EntrySphere(const Shape& entry, const vur::ziz::GameObject& object, bool ignoreScaleFlag,
                 bool scaleRadius, Vec3& centre, float& radius);

bool ShapeEntriesOverlap(const vur::ziz::GameObject& a, std::uint32_t entryA, const vur::ziz::GameObject& b,
                         std::uint32_t entryB);
// The entry of b (swap) or a against the other's volume.
bool EntryOverlapsVolume(const vur::ziz::GameObject& a, std::uint32_t entry, const vur::ziz::GameObject& b,
                         bool swap);
// The entry of b (no swap: of a) contains the other object's position, or its volume's centre.
bool EntryContainsPoint(const vur::ziz::GameObject& a, std::uint32_t entry, const vur::ziz::GameObject& b,
                        bool swap, bool useVolumeCentre);

} // namespace Engine::Collision
