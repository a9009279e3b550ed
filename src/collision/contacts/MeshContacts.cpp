// The triangle path of contact generation: the one-sided and box rejections, the capsule and sphere
// tests with the edge normals they lead to.
#include "collision/contacts/NarrowPhase.h"

#include "collision/contacts/ContactFeatures.h"
#include "collision/contacts/SphereContacts.h"
#include "collision/contacts/StepAccess.h"
#include "collision/primitives/Primitives.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
using Math::Normalize3;
namespace DynFlags = World::Dynamics::Flags;

// Below this radius the player takes the horizontal face normal at mesh edges.
constexpr float PlayerEdgeRadius = 0.4f;

} // namespace

// Cheap rejections come first, and only a triangle that survives them all reaches CollideTriangle.
// CollideMesh passes the part's stored normal by reference, so the tidying below is kept for later
// visits.
void NarrowPhaseContext::VisitTriangle(const MeshTriangle& t, Vec3& faceNormal, std::uint32_t groupIndexIn,
                                       std::uint32_t triangleIndex, const Vec3& queryMin,
                                       const Vec3& queryMax, bool swept) {
    // The loaded normals are tidied in place: tiny components become exact zeros.
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(Component(faceNormal, axis)) < 1e-5f)
            Component(faceNormal, axis) = 0.0f;
    if (!NonZero(faceNormal))
        return;
    const Vec3& n = faceNormal;
    const World::Dynamics::State* dyn = DynamicsOf(*objectA);
    // A face is dropped when the sphere moves out along its normal. Where B is upright and the
    // face is steep, the horizontal motion must also point outwards, so vertical motion alone
    // cannot drop a wall. With up (0,0,1), n = (0.96, 0, 0.28) and v = (-0.1, 0, 1), Dot(n, v) is
    // 0.184, but the horizontal part is -0.096, so the face is kept.
    if (dyn && (dyn->recordFlags & DynFlags::Active) && !(part->flags & PartKeepsRest)) {
        const bool attached = (objectA->flagWord & vur::ziz::ObjectFlags::Attached) != 0;
        const Vec3& v = attached && !passFlag ? motionA : motion;
        const bool tested = !OtherUpright() || std::fabs(Dot(*reference, n)) >= floorThreshold ||
                            n.x * v.x + n.y * v.y > 0.0f;
        if (tested && Dot(n, v) > 0.0f)
            return;
    }
    for (std::uint16_t index : t.vertices)
        if (index >= part->vertices.size())
            return;
    const Vec3& v0 = part->vertices[t.vertices[0]];
    const Vec3& v1 = part->vertices[t.vertices[1]];
    const Vec3& v2 = part->vertices[t.vertices[2]];
    // Both comparisons are strict, so a triangle that just touches the query box goes on to the
    // exact test.
    for (int axis = 0; axis < 3; ++axis) {
        const float low = std::min({Component(v0, axis), Component(v1, axis), Component(v2, axis)});
        const float high = std::max({Component(v0, axis), Component(v1, axis), Component(v2, axis)});
        if (low > Component(queryMax, axis) || high < Component(queryMin, axis))
            return;
    }
    CollideTriangle(t, n, triangleIndex, groupIndexIn, swept);
}

// The result is 0 only for a vertex index out of range. A miss, a rejected normal and a committed
// contact all return 1, so it does not tell whether a contact was made.
int NarrowPhaseContext::CollideTriangle(const MeshTriangle& t, const Vec3& n, std::uint32_t triangleIndex,
                                        std::uint32_t groupIndexIn, bool swept) {
    for (std::uint16_t index : t.vertices)
        if (index >= part->vertices.size())
            return 0;
    const Vec3& v0 = part->vertices[t.vertices[0]];
    const Vec3& v1 = part->vertices[t.vertices[1]];
    const Vec3& v2 = part->vertices[t.vertices[2]];
    Vec3 point;
    std::uint32_t code = 0;
    Vec3 contactNormal = n;
    bool near = false;
    bool found = false;
    if (swept) {
        Vec3 capsulePoint;
        std::uint32_t capsuleCode = 0;
        if (CapsuleTriangleContact(midpoint, sweepRadius, current, radius, unitMotion, v0, v1, v2, n,
                                   capsulePoint, capsuleCode)) {
            found = true;
            // The sphere at its present position takes precedence. The capsule's point and code
            // are used only when that sphere misses, and SweepOnly then marks a touch found along
            // the way.
            if (SphereTriangleContact(current, radius, v0, v1, v2, n, point, code))
                code |= ContactFlags::Overlap;
            else
                point = capsulePoint, code = capsuleCode | ContactFlags::SweepOnly;
            // Moving out along the face normal at an edge, the contact pushes from the edge point
            // towards the centre instead. A centre on or behind the face plane through that point
            // gives no contact.
            if (IsEdgeInterior(code) && Dot(n, unitMotion) > 0.0f) {
                const Vec3 w = current - point;
                if (NonZero(w)) {
                    if (!(Dot(n, w) > 0.0f))
                        return 1;
                    contactNormal = Normalize3(w);
                }
            }
        }
    }
    if (!found) {
        // Reached without a sweep or after the capsule missed. The second try adds 0.001 to the
        // radius, and a hit there is passed on as near, without the Overlap flag.
        if (SphereTriangleContact(current, radius, v0, v1, v2, n, point, code)) {
            code |= ContactFlags::Overlap;
        } else if (SphereTriangleContact(current, radius + 0.001f, v0, v1, v2, n, point, code)) {
            near = true;
        } else {
            return 1;
        }
        const Vec3 w = current - point;
        // Dropping z makes the push purely sideways: n = (0.6, 0, 0.8) becomes (1, 0, 0). A level
        // floor has no horizontal part left, so it makes no contact here.
        if ((code & ContactFlags::EdgeMask) && IsPlayerObject(objectA) && radius < PlayerEdgeRadius) {
            contactNormal = Normalize3({n.x, n.y, 0.0f});
            if (!NonZero(contactNormal))
                return 1;
        } else if (IsEdgeInterior(code) && (!swept || Dot(n, unitMotion) > 0.0f) && NonZero(w)) {
            // The previous centre must have been strictly in front of the face, otherwise an edge
            // reached from behind would push the sphere.
            if (!(Dot(previous - point, n) > 0.0f))
                return 1;
            contactNormal = Normalize3(w);
        }
    }
    ContactCandidate candidate = NewCandidate(code);
    candidate.hitValueA = triangleIndex;
    candidate.hitValueB = groupIndexIn;
    if (ResolveContact(point, contactNormal, candidate, static_cast<std::int32_t>(triangleIndex), &n,
                       TriangleDescriptor{v0, v1, v2}, near))
        CommitContact(candidate);
    return 1;
}

} // namespace Engine::Collision
