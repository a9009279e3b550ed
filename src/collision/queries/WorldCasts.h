// Ray casts into a world against the objects that pass a query filter, nearest hit first.
// CastShape tests the visible meshes of objects with a graphic object and the collision parts of
// grouping objects; CastSegment tests the collision parts of objects that have them (the scripts' casts,
// and the occlusion and ground tests of the wind and the segment chains).
//
// Both return the nearest object hit, or null for a miss and for a cast that an any-hit output ended; the
// hit's details go to details when given, and to the world's last-hit record.
#pragma once

#include "collision/queries/RayHit.h"

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

vur::ziz::GameObject* CastShape(vur::ziz::WorldContainer& world, const vur::ziz::GameObject* self,
                                const Vec3& origin, const Vec3& direction, float maxDistance,
                                const CastFilter& query, RayHit* details = nullptr);

vur::ziz::GameObject* CastSegment(vur::ziz::WorldContainer& world, const vur::ziz::GameObject* self,
                                  const Vec3& origin, const Vec3& direction, float maxDistance,
                                  const CastFilter& query, RayHit* details = nullptr);

} // namespace Engine::Collision
