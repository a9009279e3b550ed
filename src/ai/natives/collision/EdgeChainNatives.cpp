// Scripts chain the hits of an edge query: one hit oriented to continue another or along a direction, the
// hit that continues a hit at one of its ends (or the straightest of those), and a sphere's crossings of
// the hit edges. The selection stays standing.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/shapes/CollisionSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::QueryEntry;
using Collision::QuerySet;
using Math::Vec3;
using namespace CollisionTarget;

// Applies to each axis separately, so the reach is a box and not a sphere: ends 0.09 apart on all
// three axes match, though their distance is about 0.156.
constexpr float EndpointReach = 0.1f;
constexpr float LowestScore = -3.402822e38f;
// A straight edge can cross a sphere's surface at most twice, so two slots for each hit the set
// can hold are enough.
constexpr std::uint32_t MostCrossings = 2 * QuerySet::Capacity;

bool EndpointsMatch(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) <= EndpointReach && std::fabs(a.y - b.y) <= EndpointReach &&
           std::fabs(a.z - b.z) <= EndpointReach;
}

void AlignEdgeHitWithHit(std::int32_t set, std::int32_t hit, std::int32_t other) {
    QuerySet* s = EdgeSet(set);
    QueryEntry* a = ScriptEdgeHit(s, hit);
    const QueryEntry* b = ScriptEdgeHit(s, other);
    if (!a || !b)
        return;
    // Two edges of the same object are compared in its local space, which saves the transforms.
    // EndpointReach then counts in local units, before any scale of the object.
    const bool local = a->object == b->object;
    const auto place = [local](const QueryEntry& entry, const Vec3& p) { return local ? p : EntryPoint(entry, p); };
    const Vec3 aStart = place(*a, a->edge->a), aEnd = place(*a, a->edge->b);
    const Vec3 bStart = place(*b, b->edge->a), bEnd = place(*b, b->edge->b);
    // Shared starts or shared ends mean the stored edges run against each other, so a takes the
    // opposite of b's flag. With b running 0 to 1 unreversed and a stored as 2 to 1, the ends
    // meet, a is reversed and the chain reads 0, 1, 2. A start meeting an end copies the flag, and
    // without a match a keeps its own.
    if (EndpointsMatch(aStart, bStart) || EndpointsMatch(aEnd, bEnd))
        a->matchedEndpoint = b->matchedEndpoint ? 0 : 1;
    else if (EndpointsMatch(aStart, bEnd) || EndpointsMatch(aEnd, bStart))
        a->matchedEndpoint = b->matchedEndpoint;
}

void OrientEdgeHitAlong(std::int32_t set, std::int32_t hit, Vec3 direction) {
    QueryEntry* entry = ScriptEdgeHit(EdgeSet(set), hit);
    if (!entry)
        return;
    // Measured from the stored a to b, not in the entry's present direction, so repeating the call
    // gives the same flag. An edge at a right angle to the direction stays unreversed.
    const Vec3 along = EntryDirection(*entry, entry->edge->b - entry->edge->a);
    entry->matchedEndpoint = Math::Dot(along, direction) < 0.0f ? 1 : 0;
}

// The hit chained from, when the set can chain it: kind 1, two hits or more, an edge of kind 1 or 2.
QueryEntry* ChainStart(QuerySet* set, std::int32_t hit, std::int32_t kind) {
    // With fewer than two hits there is no other edge to continue with.
    if (!set || kind != 1 || set->count < 2)
        return nullptr;
    return ScriptEdgeHit(set, hit);
}

std::int32_t FindConnectedEdgeHit(std::int32_t set, std::int32_t hit, std::int32_t kind, std::int32_t mask,
                                  std::int32_t mode) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* start = ChainStart(s, hit, kind);
    if (!start)
        return -1;
    // The ends are taken in the hit's present direction, so the flag set by AlignEdgeHitWithHit or
    // OrientEdgeHitAlong decides which one is passed as from and which as to. Orient the hit
    // before searching.
    const Vec3 from = EntryPoint(*start, FromPoint(*start));
    const Vec3 to = EntryPoint(*start, ToPoint(*start));
    for (std::uint32_t i = 0; i < s->count; ++i) {
        QueryEntry* entry = ScriptEdgeHit(s, static_cast<std::int32_t>(i));
        // The start hit would match its own ends, so it is left out. The first other hit that
        // connects wins, in list order.
        if (static_cast<std::int32_t>(i) == hit || !entry)
            continue;
        if (Collision::Edge::HasEndpointNear(*entry, from, to, static_cast<std::uint32_t>(mask), mode))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A direction normalised as the chaining does: zero stays zero, an infinite length gives not-a-number.
Vec3 ChainDirection(const Vec3& v) {
    const float squared = Math::Dot(v, v);
    if (squared == 0.0f)
        return v;
    return v * (1.0f / std::sqrt(squared));
}

std::int32_t FindStraightestConnectedEdgeHit(std::int32_t set, std::int32_t hit, std::int32_t kind,
                                             std::int32_t mask, Vec3 direction, std::int32_t mode) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* start = ChainStart(s, hit, kind);
    if (!start)
        return -1;
    const Vec3 from = EntryPoint(*start, FromPoint(*start));
    const Vec3 to = EntryPoint(*start, ToPoint(*start));
    std::int32_t best = -1;
    // Starts below any ordinary score, so even an edge that doubles back with a negative score is
    // returned when it is the only one connected. A not-a-number score fails the comparison and is
    // not chosen.
    float bestScore = LowestScore;
    for (std::uint32_t i = 0; i < s->count; ++i) {
        QueryEntry* entry = ScriptEdgeHit(s, static_cast<std::int32_t>(i));
        if (static_cast<std::int32_t>(i) == hit || !entry ||
            !Collision::Edge::HasEndpointNear(*entry, from, to, static_cast<std::uint32_t>(mask), mode))
            continue;
        // Normalising keeps a long edge from winning by its length alone. The script's direction
        // is left as it is, since its length scales all scores alike and does not change their
        // order: for (1,0,0), an edge along (0.6,0.8,0) scores 0.6 and loses to one along
        // (0.8,0.6,0) with 0.8.
        const Vec3 along = ChainDirection(EntryDirection(*entry, ToPoint(*entry) - FromPoint(*entry)));
        const float score = Math::Dot(along, direction);
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

std::int32_t SphereCrossings(std::int32_t set, const Vec3& centre, float radius, std::int32_t kind,
                             std::int32_t mask, const RefArray<std::int32_t>& hits, const RefArray<Vec3>& points,
                             std::int32_t capacity, bool local) {
    const QuerySet* s = EdgeSet(set);
    // Capacity and kind are tested while still signed, because the casts below would turn -1 into
    // 4294967295.
    if (!s || capacity <= 0 || kind < 0 || !hits.at || !points.at)
        return 0;
    // The smallest limit counts, including the size of the local arrays, so neither these nor the
    // script's arrays are overrun. With capacity 8, 5 hit slots and 6 point slots, at most 5
    // crossings are written.
    const std::uint32_t room = std::min({static_cast<std::uint32_t>(capacity), hits.count, points.count, MostCrossings});
    std::uint32_t indices[MostCrossings];
    Vec3 found[MostCrossings];
    const std::uint32_t written =
        Collision::SphereEdgeCrossings(*s, centre, radius, static_cast<std::uint32_t>(kind),
                                       static_cast<std::uint32_t>(mask), indices, found, room, local);
    // Element i of both arrays describes the same crossing. An edge crossed twice can take two
    // elements with the same hit index.
    for (std::uint32_t i = 0; i < written; ++i) {
        hits.Set(i, static_cast<std::int32_t>(indices[i]));
        points.Set(i, found[i]);
    }
    return static_cast<std::int32_t>(written);
}

std::int32_t IntersectSphereWithEdgeHits(std::int32_t set, Vec3 centre, float radius, std::int32_t kind,
                                         std::int32_t mask, RefArray<std::int32_t> hits, RefArray<Vec3> points,
                                         std::int32_t capacity) {
    return SphereCrossings(set, centre, radius, kind, mask, hits, points, capacity, false);
}

std::int32_t IntersectLocalSphereWithEdgeHits(std::int32_t set, Vec3 centre, float radius, std::int32_t kind,
                                              std::int32_t mask, RefArray<std::int32_t> hits,
                                              RefArray<Vec3> points, std::int32_t capacity) {
    const QuerySet* s = EdgeSet(set);
    // The stored token must still lead to the stored pointer. Otherwise the reference object is
    // gone or another has taken its place, and the local space the centre is given in no longer
    // exists.
    if (!s || !s->reference || World::Objects::LiveFromToken(s->referenceToken) != s->reference)
        return 0;
    return SphereCrossings(set, centre, radius, kind, mask, hits, points, capacity, true);
}

// None of these functions takes a Selected argument; they work on the query sets alone, so the
// selection can be left untouched.
constexpr NativeRow EdgeChainTable[] = {
    Row<AlignEdgeHitWithHit, Selection::Untouched>(11173),
    Row<OrientEdgeHitAlong, Selection::Untouched>(11174),
    Row<FindConnectedEdgeHit, Selection::Untouched>(11172),
    Row<FindStraightestConnectedEdgeHit, Selection::Untouched>(11182),
    Row<IntersectSphereWithEdgeHits, Selection::Untouched>(11180),
    Row<IntersectLocalSphereWithEdgeHits, Selection::Untouched>(11181),
};

} // namespace

NativeRows EdgeChainRows() {
    return EdgeChainTable;
}

} // namespace Engine::AI::Natives
