// The inspector's ray tests for picking: a box in its own axes (the slab test), a triangle
// (Moller-Trumbore), a sphere, an upright cylinder with its caps, and an object's mesh in its own space.
// Each gives the distance along the ray (its direction of unit length in world space).
#pragma once

#include "core/math/Vector.h"
#include "debug/inspector/ObjectBounds.h"

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Debug {

struct Ray {
    Math::Vec3 origin;
    Math::Vec3 direction;
};

// The box of corner 0 and its edges to corners 1, 2 and 4: slabs along its own axes, a ray within 1e-4 of
// parallel to an axis passing when it starts within 1e-4 of that slab; a ray starting inside hits at its
// exit.
bool RayHitsBox(const Ray& ray, const BoxCorners& box, float& distance);
// A triangle hit no further than `distance` along the ray (a determinant of magnitude above 1e-7,
// barycentric coordinates in range, not behind the origin) lowers it.
bool RayHitsTriangle(const Ray& ray, const float* a, const float* b, const float* c, float& distance);
// The nearest hit not behind the origin (from inside: the exit).
bool RayHitsSphere(const Ray& ray, const Math::Vec3& centre, float radius, float& distance);
// An upright cylinder around the centre: its side and its two caps, tolerance 1e-4.
bool RayHitsCylinder(const Ray& ray, const Math::Vec3& centre, float radius, float halfHeight,
                     float& distance);
// The object's mesh (no skin, the object's visual with a material set) in the object's own space: every
// triangle of the mesh buffers' elements with a usable material whose three indices lie below the vertex
// count. A hit nearer than `best` lowers it.
bool RayHitsMesh(const Ray& ray, const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                 float& best);
// The object's bounding volume: its sphere or cylinder exactly, a box as the entry's corners.
bool RayHitsVolume(const Ray& ray, const vur::ziz::GameObject& object, const BoxCorners& corners,
                   float& distance);

} // namespace Engine::Debug
