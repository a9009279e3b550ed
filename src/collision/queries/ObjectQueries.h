// The questions the AI natives ask about which objects of the current world are where: a query filter
// over flag, state, category and option bits; whether a point lies in an object's volume; whether two
// volumes overlap; which objects of a class touch an object's shape-set entry; which edges of collision
// parts lie near a sphere or cross a rectangle.
#pragma once

#include "collision/primitives/Primitives.h"
#include "collision/queries/QuerySet.h"

#include <array>
#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

struct CollisionPart;

// Kinds below 10 pass when v shares a bit with a and none with b; kinds 10 and above when v holds every
// bit of a and none of b. v by kind: 0, 10 the flag word; 1, 11 the low byte of the packed state flags;
// 2, 12 and 4, 14 the category words (behaviour objects with flag 0x40 only); 3, 13 the behaviour bit
// word (behaviour objects only); 5, 15 the collision options. In kinds 1 to 4 and 11 to 14 a value of 0
// passes a = 0xFFFFFFFF. Other kinds fail.
bool MatchesQueryFilter(const vur::ziz::GameObject& object, std::uint32_t a, std::uint32_t b,
                        std::uint32_t k);

// The point lies inside the object's volume: strictly inside a box (its local box for an object with
// flag 0x80000), inside a sphere or cylinder of non-zero radius.
bool ContainsPoint(const vur::ziz::GameObject& object, const Vec3& point);
// One object's position in the other's volume (both enabled).
bool VolumesOverlap(const vur::ziz::GameObject& a, const vur::ziz::GameObject& b, bool swap);

// The tokens of the world's objects of a query type that pass the filter, in scan order, written to out:
// never more than out holds, and at most 255. Returns how many were written.
std::uint32_t QueryContactsByType(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object,
                                  std::uint32_t entry, std::uint8_t type, std::uint32_t a, std::uint32_t b,
                                  std::uint32_t k, std::span<std::uint32_t> out);

bool ObjectWithinDistance(const vur::ziz::GameObject& object, const Vec3& point, float distance);
// The sphere meets the object's volume placed at its position: a sphere form when the radii reach further
// than the centres lie apart; a cylinder form when the horizontal distance is at most the sum of the radii
// and the centre lies within the radius of the cylinder's vertical span; a box form when the squared
// distance to the box is below the squared radius.
bool SphereTouchesObjectBounds(const vur::ziz::GameObject& object, const Vec3& centre, float radius);

// Whether a part's surface of that name may be touched under the mode bits 0x2 (the object's shape-set
// surface mask), 0x4 (surfaces with 0x1000) and 0x8 (surfaces with 0x200000).
bool SurfaceAllowed(const CollisionPart& part, std::uint32_t name, const vur::ziz::GameObject& object,
                    std::uint32_t mode);

// Collects tokens: each append writes while the index is below the capacity and counts in every case.
struct TokenSink {
    std::uint32_t index = 0;
    std::uint32_t capacity = 0;
    std::uint32_t* tokens = nullptr;
};
void AppendToken(TokenSink& sink, const vur::ziz::GameObject* object);

using QueryResults = std::array<QueryEntry, QuerySet::Capacity>;

// The edges of the object's enabled parts whose nearest point lies within the radius of the centre;
// while fewer than ten results are held each is appended. True when any edge was near.
bool SphereQueryShapes(QueryResults& results, std::uint32_t& count, const Vec3& centre, float radius,
                       vur::ziz::GameObject& object);
bool VolumeOverlapsBox(const vur::ziz::GameObject& object, const Vec3& min, const Vec3& max);
// The edges of the active collision objects of the world that cross the rectangle (at most ten kept;
// count starts at 0). True when any edge crossed.
bool BoxQueryShapes(vur::ziz::WorldContainer& world, const Rectangle& rectangle, QueryResults& results,
                    std::uint32_t& count);

} // namespace Engine::Collision
