// A world's two AI query sets: the edges of collision parts that a region query of the AI natives
// collected (at most ten), with the query's reference object, centre and box, and the small queries the
// natives run over them.
#pragma once

#include "collision/primitives/Primitives.h"

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

struct PartEdge;
struct Shape;

// One collected edge: the endpoint a near-point test matched (read as the entry's reversed flag: the edge
// runs from its end to its start), the object whose part holds the edge (null: the edge's points are in
// world space), the edge and the object's token when it was collected. An entry whose object is no longer
// the live object of that token is stale: its edge may have gone with the object.
struct QueryEntry {
    std::uint8_t matchedEndpoint = 0;
    vur::ziz::GameObject* object = nullptr;
    const PartEdge* edge = nullptr;
    std::uint32_t objectToken = 0;
};

// An entry for an edge of the object's part (or a world-space edge, for no object).
QueryEntry MakeQueryEntry(vur::ziz::GameObject* object, const PartEdge& edge);
// The entry's object is still the one it was collected with, and it has an edge.
bool IsLiveEntry(const QueryEntry& entry);

namespace QueryMode {
inline constexpr std::int32_t Box = 1;
inline constexpr std::int32_t Sphere = 2;
inline constexpr std::int32_t Quad = 6;
} // namespace QueryMode

struct QuerySet {
    static constexpr std::uint32_t Capacity = 10;

    vur::ziz::GameObject* reference = nullptr;
    std::uint32_t referenceToken = 0; // the reference's token when the query ran
    Vec3 centre;
    OrientedBox box;
    Rectangle quad;
    std::int32_t mode = 0;
    std::array<QueryEntry, Capacity> entries{};
    std::uint32_t count = 0;

    // The entry of a hit index below the count while it is live (IsLiveEntry), else null.
    QueryEntry* Hit(std::int64_t index);
    const QueryEntry* Hit(std::int64_t index) const;
    // Empties the entries below the count and sets the count to 0.
    void ClearHits();
};

// The region queries of the AI natives into a set: each forgets the set's hits, records the owner, its
// shape and its mode, and collects at most ten edges (of parts 0 to 7 of the world's active collision
// objects whose first part has edges) in the order found. True when any edge was found, stored or not.
// A sphere query takes the edges whose nearest point lies within the radius of the centre.
bool RunSphereEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, vur::ziz::GameObject* owner,
                        const Vec3& centre, float radius);
// A box query takes the edges that separating-axis tests against the box (its three axes and the three
// cross products of the edge with them) do not separate.
bool RunBoxEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, vur::ziz::GameObject* owner,
                     const OrientedBox& box);
// A quad query takes the edges that cross the rectangle.
bool RunQuadEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, vur::ziz::GameObject* owner,
                      const Rectangle& quad);
// Forgets both sets of the world (their entries point into objects' collision data).
void ClearQuerySets(vur::ziz::WorldContainer& world);

// The local point through the entry's object's world transform, or copied when it has none.
void TransformPointToWorld(Vec3& out, const QueryEntry& entry, const Vec3& local);

namespace Edge {
// Whether one of the edge's endpoints (in world space) lies within 0.1 of a point on every axis: mode 0
// tests q (endpoint a matches as 0, b as 1), mode 1 tests p (a matches as 1, b as 0). A non-zero mask
// must share a bit with the edge's flags. A match is written into the entry.
bool HasEndpointNear(QueryEntry& entry, const Vec3& p, const Vec3& q, std::uint32_t mask, int mode);
} // namespace Edge

// Where the sphere crosses the set's edges of kinds 1 and 2 (flags meeting a non-zero mask): for each
// entry in order, a tangent edge gives one point, a crossed edge its exit and then its entry point. Each
// point goes to points with its entry index in indices, until capacity is reached. With local set, the
// centre and radius are in the set's reference object's frame. Query kinds 2 and above give nothing.
std::uint32_t SphereEdgeCrossings(const QuerySet& set, const Vec3& centre, float radius,
                                  std::uint32_t queryKind, std::uint32_t mask, std::uint32_t* indices,
                                  Vec3* points, std::uint32_t capacity, bool local);

// The draw flag the renderer takes for level-of-detail and conditional visuals: the visual's flag 0x08,
// 1 when forced, else the draw bit (bit 28) of the last active multi-element modifier of an active
// behaviour object.
bool ObjectShapeFlag(const vur::ziz::GameObject& object, bool force, bool includeOptional);

} // namespace Engine::Collision
