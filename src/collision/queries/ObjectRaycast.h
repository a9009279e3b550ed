// Ray casts against one object: the quick test against its coarse collision volume, and the exact cast
// against its collision parts (primitive parts, or one mesh searched cell by cell) that fills a hit
// record, the world's last-hit record and, for a filter with an any-hit output, a stop flag.
#pragma once

#include "collision/queries/RayHit.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

// Whether the segment from origin along the unit direction for length meets the object's volume. An
// origin inside a sphere, or within a cylinder's radius at any height, meets it.
bool RayHitsObjectVolume(const vur::ziz::GameObject& object, const Vec3& origin, const Vec3& direction,
                         float length);

// Casts against the object's enabled parts, limited by the hit record's parameter: a mesh (part 0 of
// kind 5, only with allowMesh) hides every other part; otherwise parts 0 to 7 are tested. True when a
// part recorded a hit. A filter with an any-hit output makes the first mesh hit write 0 there and set
// stop instead of recording anything; the caller ends its search when stop is set.
bool RaycastObjectParts(vur::ziz::WorldContainer* world, vur::ziz::GameObject& object, const Vec3& origin,
                        const Vec3& direction, float maxLength, std::uint16_t surfaceMask,
                        const CastFilter& filter, bool allowMesh, bool resolveSurfaces, RayHit& hit,
                        std::uint8_t& stop);

} // namespace Engine::Collision
