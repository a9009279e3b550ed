// Turning a touch into a contact: the classification, the push, the anchor, and the append with the
// merge of near-duplicate static walls.
#include "collision/contacts/NarrowPhase.h"

#include "collision/contacts/ContactFeatures.h"
#include "collision/contacts/StepAccess.h"
#include "collision/primitives/Primitives.h"
#include "world/containers/WorldContainer.h"

#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
using Math::Normalize3;
namespace F = ContactFlags;

// RestTolerance is compared with a difference of squared lengths, MinimumPush with a plain length.
constexpr float RestTolerance = 1e-4f;
constexpr float MinimumPush = 0.001f;

// The neighbour across the contact's edge, by the priority of its edge bits; -1 none.
std::int32_t NeighbourAcross(const MeshTriangle& t, std::uint32_t code, const std::uint32_t (&priority)[3]) {
    // The order matters when a vertex sets two edge bits: code 6 gives neighbour slot 0 under {2,
    // 4, 8} but slot 1 under {8, 4, 2}.
    for (std::uint32_t bit : priority) {
        if (!(code & bit))
            continue;
        // neighbours: edge V0-V1 (2), edge V2-V0 (4), edge V1-V2 (8)
        const int slot = bit == TriangleFeature::Edge01 ? 0 : (bit == TriangleFeature::Edge20 ? 1 : 2);
        return t.neighbours[slot];
    }
    return -1;
}

const Vec3* NeighbourNormal(const CollisionPart& part, std::int32_t neighbour) {
    if (neighbour < 0 || static_cast<std::size_t>(neighbour) >= part.faceNormals.size())
        return nullptr;
    return &part.faceNormals[static_cast<std::size_t>(neighbour)];
}

// A part without a surface record counts as outside the mask.
bool OutsideMask(const SurfaceRecord* surface, std::uint16_t mask) {
    return !surface || !(surface->flags & mask);
}

// Different records with equal flags count as the same surface.
bool SameSurface(const SurfaceRecord* a, const SurfaceRecord* b) {
    return a == b || (a && b && a->flags == b->flags);
}

} // namespace

// Point and n are in B's frame, while the results in the candidate are in world space. False drops
// the touch; true keeps it, even when it is disabled or resting with no push.
bool NarrowPhaseContext::ResolveContact(const Vec3& point, const Vec3& n, ContactCandidate& candidate,
                                        std::int32_t triangleIndex, const Vec3* triangleNormal,
                                        const ShapeDescriptor& descriptor, bool near) {
    if (!objectB || !shapeSet || !part)
        return false;
    std::uint32_t& flags = candidate.flags;
    const Vec3 c = current - point;

    // An edge between coplanar wall triangles is no edge.
    if ((flags & F::EdgeMask) && triangle && triangleNormal) {
        static constexpr std::uint32_t Priority[3] = {2, 4, 8};
        const Vec3* other = NeighbourNormal(*part, NeighbourAcross(*triangle, flags, Priority));
        // Above 0.99 the two faces differ by less than about 8 degrees. Floor-like triangles keep
        // their edges.
        if (other && Dot(*other, *triangleNormal) > 0.99f && triangleNormal->z < floorThreshold)
            return false;
    }

    const Vec3 worldNormal = ToWorldDirection(n);
    candidate.normal = worldNormal;
    candidate.point = ToWorldDirection(point) + objectB->worldTransform.matrix.Translation();

    const SurfaceRecord* surface = (group && (flags & F::FeatureMask))
                                       ? CollisionPart::FindSurface(part, &group->surfaceKey)
                                       : CollisionPart::FindSurface(part, nullptr);
    const bool floor = !(worldNormal.z < floorThreshold || (flags & F::CylinderPart));
    float sign = 0.0f;
    if (!floor) {
        flags |= worldNormal.z < -floorThreshold ? F::Ceiling : F::Wall;
        // An earlier floor push set passMark, so this wall or ceiling was measured before the
        // object's lift. It is kept disabled and the object is queued to be solved again.
        if (shapeSet->passMark && OutsideMask(surface, shapeSet->surfaceMask)) {
            AddToResolveList(*world, objectA, false);
            flags |= F::Disabled | F::Superseded;
            candidate.push = {};
            return true;
        }
    } else {
        flags |= F::Floor;
        // A floor with a downward normal needs a negative threshold, such as -0.2 with a z of
        // -0.1; with wallMark set it pushes down.
        sign = (shapeSet->wallMark && worldNormal.z < 0.0f) ? -1.0f : 1.0f;
    }

    // The previous centre was on or behind the plane, so the object did not come from the front
    // and must not be pushed through.
    if (Dot(n, previous - point) <= 0.0f) {
        flags |= F::Disabled | F::Superseded;
        candidate.push = {};
        return true;
    }
    if (floor)
        ContactAnchor::Capture(candidate.anchor, objectA, objectB, worldCentre, radius, worldNormal,
                               floorThreshold, descriptor);
    const auto rest = [&] {
        flags |= F::Resting;
        candidate.push = {};
        return true;
    };
    // A near touch never pushes. It survives only as a resting contact whose anchor passes Retest,
    // so walls and ceilings, which capture no anchor above, are dropped.
    if (near) {
        flags |= F::Resting;
        candidate.push = {};
        Vec3 support;
        return ContactAnchor::Retest(candidate.anchor, objectA, support);
    }

    // The push direction in B's frame.
    const bool wall = (flags & F::Wall) != 0;
    Vec3 o;
    if (floor) {
        // Floors push straight up or down in the world, so standing on a slope does not shift the
        // object sideways.
        o = Normalize3(ToLocalDirection({0.0f, 0.0f, sign}, true));
    } else if (!OtherUpright()) {
        Vec3 d = worldNormal;
        if (wall && std::fabs(d.z) >= 0.001f)
            d = Horizontal(d);
        o = ToLocalDirection(d, false);
    } else {
        // Inside an edge the push runs from the touch to the centre instead of along the face
        // normal; a zero c has no direction and falls back to n.
        o = (IsEdgeInterior(flags) && NonZero(c)) ? Normalize3(c) : n;
        if (wall && std::fabs(o.z) >= 0.001f)
            o = Horizontal(o);
    }

    // The push length.
    const float p = Dot(c, o);
    const float cc = Dot(c, c);
    const float rr = radius * radius;
    float length = 0.0f;
    if ((flags & F::Overlap) && (flags & (F::AtVertex | F::SpherePart | F::BoxPart | F::CylinderPart))) {
        float depth = 0.0f;
        if (Dot(c, n) < 0.0f) {
            if (!floor && (flags & F::EdgeMask) && (flags & F::AtVertex))
                return false;
            // Behind the face the sphere must travel its distance plus the radius: 0.2 behind with
            // radius 0.5 gives 0.7, while 0.2 in front gives 0.3.
            depth = Math::Length3(c) + radius;
        } else {
            depth = radius - Math::Length3(c);
        }
        // Turns a depth along n into a length along o: a depth of 0.3 with a dot of 0.6 needs 0.5.
        length = depth / Dot(o, n);
        const auto* t = std::get_if<TriangleDescriptor>(&descriptor);
        if (floor && (flags & F::AtVertex) && worldNormal.z < 0.95f && group && triangleIndex >= 0 &&
            static_cast<std::size_t>(triangleIndex) < group->triangles.size() && t && triangleNormal) {
            const Vec3 lowest = current - n * radius + o * length;
            // On a steeper floor the pushed sphere's touching point may leave the triangle; the
            // plane then no longer limits it, and the length comes from the contact point instead.
            if (!PointInTriangle(lowest, t->v0, t->v1, t->v2, *triangleNormal, nullptr)) {
                if (std::fabs(rr - cc) < RestTolerance)
                    return rest();
                length = std::sqrt(p * p + rr - cc) - p;
            }
        }
    } else if (flags & F::Overlap) {
        if (std::fabs(rr - cc) < RestTolerance)
            return rest();
        // Solves for the length at which the centre is exactly one radius from the point. With
        // radius 1, c = (0.6, 0, 0) and o = (0, 0, 1), p is 0 and the length 0.8, leaving the
        // centre at (0.6, 0, 0.8).
        length = std::sqrt(p * p + rr - cc) - p;
    } else {
        // Without an overlap the centre only returns to the plane through the point: p = -0.2
        // gives 0.2.
        length = -p;
    }
    // The negated form also sends negative and NaN lengths to rest.
    if (!(length >= MinimumPush))
        return rest();
    // A small excess so that the push ends just clear of the surface.
    length += 1e-5f;
    candidate.push = ToWorldDirection(o * length);
    if (floor && OutsideMask(surface, shapeSet->surfaceMask)) {
        // From here on, walls and ceilings outside the mask are postponed for this object.
        shapeSet->passMark = 1;
        if ((flags & F::EdgeMask) && triangle) {
            static constexpr std::uint32_t Priority[3] = {8, 4, 2};
            const Vec3* other = NeighbourNormal(*part, NeighbourAcross(*triangle, flags, Priority));
            // A neighbour bent by more than about 18 degrees may need a different push, so the
            // object is solved again.
            if (other && Dot(*other, n) < 0.95f)
                AddToResolveList(*world, objectA, false);
        }
    }
    return true;
}

void NarrowPhaseContext::CommitContact(ContactCandidate& candidate) {
    if (!world || !objectA || !objectB || !part || world->contacts.size() >= MaxContacts)
        return;
    candidate.objectA = objectA;
    candidate.objectB = objectB;
    SurfaceRecord* surface = (group && (candidate.flags & F::FeatureMask))
                                 ? CollisionPart::FindSurface(part, &group->surfaceKey)
                                 : CollisionPart::FindSurface(part, nullptr);
    candidate.surface = surface;
    // The contact still enters the vector, but only queries carrying the Ignored bit can match it.
    if (surface && (surface->flags & shapeSet->surfaceMask))
        candidate.flags |= F::Ignored;
    const std::uint32_t staticWall = F::Overlap | F::Wall;
    if ((candidate.flags & staticWall) == staticWall) {
        std::vector<Contact>& contacts = world->contacts;
        // With passFlag set, only contacts from startSlot onwards are candidates for the merge.
        for (std::size_t i = passFlag ? startSlot : 0; i < contacts.size(); ++i) {
            Contact& other = contacts[i];
            if (other.objectA != objectA || (other.flags & staticWall) != staticWall ||
                !SameSurface(other.surface, surface) || !(Dot(other.normal, candidate.normal) > 0.98f))
                continue;
            // The longer push wins and a tie goes to the newer contact. The loser stays in the
            // vector with its flag set, and only the first similar wall is compared.
            if (Dot(candidate.push, candidate.push) >= Dot(other.push, other.push))
                other.flags |= F::Superseded;
            else
                candidate.flags |= F::Superseded;
            break;
        }
    }
    PushContact(*world, candidate, true);
}

} // namespace Engine::Collision
