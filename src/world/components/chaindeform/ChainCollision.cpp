// The owner's collision geometry follows the chain: the vertices of its first collision part move with
// the displacement through the collision binding, and the end points of that part's type-2 edges move
// with the displacement where the chain holds them. Both start from rest copies, so repeated ticks do not
// add up.
#include "collision/shapes/CollisionSet.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::World::ChainDeformation {
namespace {

Vec3 Blend(const std::vector<Vec3>& d, std::size_t p, float f) {
    return d[p] + (d[p + 1] - d[p]) * f;
}

// rest + the displacement of the chain where the point's axis coordinate lies; rest when it lies off the
// chain.
Vec3 Follow(const Deformation& chain, const Vec3& rest) {
    const int k = chain.Axis();
    const Segment s = FindSegment(chain.positions, k, k == 1 ? rest.y : rest.x);
    if (!s.found || s.lo + 1 >= chain.displacement.size())
        return rest;
    return rest + Blend(chain.displacement, s.lo, s.fraction);
}

} // namespace

void FollowCollision(const Deformation& chain, vur::ziz::GameObject& owner) {
    if (!(owner.flagWord & vur::ziz::ObjectFlags::TriangleSets) || !owner.collisionSet ||
        chain.collisionBinding.empty())
        return;
    Collision::CollisionPart* part = owner.collisionSet->PartAt(0);
    if (!part)
        return;
    if (part->kind == Collision::PartKind::Mesh) {
        const std::vector<Vec3>& rest = part->RestVertices();
        part->vertices.assign(rest.begin(), rest.end());
        const std::size_t count = std::min(rest.size(), chain.collisionBinding.size());
        const std::size_t points = chain.displacement.size();
        for (std::size_t j = 0; j < count; ++j) {
            const Binding& b = chain.collisionBinding[j];
            if (static_cast<std::size_t>(b.point) + 1 < points)
                part->vertices[j] = rest[j] + Blend(chain.displacement, b.point, b.fraction);
        }
    }
    for (Collision::PartEdge& edge : part->edges) {
        if (edge.kind != 2)
            continue;
        edge.a = Follow(chain, edge.rest[0]);
        edge.b = Follow(chain, edge.rest[1]);
    }
}

} // namespace Engine::World::ChainDeformation
