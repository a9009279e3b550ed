/*
 * Solves a two-segment reach: the end object's world position is the goal, and the middle joint
 * and the directions of root and middle are worked out from it. Step binds links and lengths
 * through Rebuild when the stored end link is dead, runs SolveThreeLink and then lets the links
 * remember their transform source. The solver refreshes the three objects from the root down,
 * computes in locals and writes new transforms after its checks have passed. The parent-chain
 * helpers at the end reject dead or cyclic chains before anything is recomposed.
 */
#include "world/components/threelink/ThreeLinkController.h"

#include "world/components/framework/Modifier.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;

constexpr std::uint32_t ThreeLinkKind = 25;

bool Linked(const GameObject& object) {
    return object.hierarchyFlag && vur::ziz::IsAttached(object);
}

// An empty, dead or unattached object gives an empty pointer, so calls can be chained without a
// test in between.
std::shared_ptr<GameObject> UpLink(const std::shared_ptr<GameObject>& from) {
    GameObject* object = Objects::LiveGet(from);
    if (!object || !Linked(*object))
        return {};
    return Objects::SharedFromPointer(object->parent);
}

// Serves both the segment lengths in Rebuild and the root's local translation after a solve, so
// both follow the same choice of source.
Vec3 ReferenceTranslation(const GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::InitialTransform)
               ? object.initialTransform.matrix.Translation()
               : object.worldTransform.matrix.Translation();
}

bool PositiveFinite(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// The direction of v, or nothing when its length is zero or not finite.
bool Direction(const Vec3& v, Vec3& out) {
    const float length = Math::Length3(v);
    if (!PositiveFinite(length))
        return false;
    out = v * (1.0f / length);
    // A positive finite length is not enough: the reciprocal of a subnormal one, such as 1e-39,
    // overflows to infinity.
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// Rows 0 and 2 of a joint aimed along `along`, keeping its previous row 1 as the reference.
bool AimedRows(const GameObject& joint, const Vec3& towards, Vec3 (&rows)[3]) {
    // Row 2 does not exist when the new direction is parallel to the old row 1, because the cross
    // product is then zero; the aim fails.
    if (!Direction(towards, rows[0]) ||
        !Direction(Math::Cross(rows[0], joint.worldTransform.matrix.Axis(1)), rows[2]))
        return false;
    // Rows 2 and 0 are perpendicular unit vectors, so their cross product needs no normalising.
    rows[1] = Math::Cross(rows[2], rows[0]);
    return true;
}

void SetRows(GameObject& joint, const Vec3 (&rows)[3]) {
    for (int i = 0; i < 3; ++i)
        joint.worldTransform.matrix.SetAxis(i, rows[i]);
}

} // namespace

ThreeLinks ThreeLinkChainOf(GameObject& object) {
    ThreeLinks links;
    links[2] = Objects::SharedFromPointer(&object);
    links[1] = UpLink(links[2]);
    links[0] = UpLink(links[1]);
    return links;
}

void ThreeLinkController::Rebuild(ThreeLinkController& payload, GameObject& owner) {
    payload.links = ThreeLinkChainOf(owner);
    const GameObject* middle = Objects::LiveGet(payload.links[1]);
    const GameObject* end = Objects::LiveGet(payload.links[2]);
    // A missing link leaves its length at zero, which SolveThreeLink refuses, so an incomplete
    // chain needs no flag of its own.
    payload.firstLength = middle ? Math::Length3(ReferenceTranslation(*middle)) : 0.0f;
    payload.secondLength = end ? Math::Length3(ReferenceTranslation(*end)) : 0.0f;
}

bool ThreeLinkController::Step(ThreeLinkController& payload, GameObject& owner) {
    if (!Objects::LiveGet(payload.links[2]))
        Rebuild(payload, owner);
    if (!SolveThreeLink(payload.links[0].get(), payload.links[1].get(), payload.links[2].get(),
                        payload.reachFactor, payload.firstLength, payload.secondLength))
        return false;
    // A successful solve has shown the three pointers to be non-null, so they are used here
    // without a test.
    for (const auto& link : payload.links)
        link->RememberTransformSource();
    return true;
}

ThreeLinks ThreeLinkController::Resolve(const ThreeLinkController& payload, GameObject& owner) {
    if (Objects::LiveGet(payload.links[2]))
        return payload.links;
    // The fresh chain is returned but not stored; the payload keeps its old links until a Rebuild.
    return ThreeLinkChainOf(owner);
}

bool ThreeLinkControllerStep(ThreeLinkController& payload, GameObject& owner) {
    return ThreeLinkController::Step(payload, owner);
}

ThreeLinks ThreeLinkControllerResolve(ThreeLinkController& payload, GameObject& owner) {
    return ThreeLinkController::Resolve(payload, owner);
}

ThreeLinkController* FindThreeLinkController(GameObject& object) {
    // The flag test first: most objects carry no modifiers and need no registry probe.
    if (!(object.flagWord & vur::ziz::ObjectFlags::Behaviour) || !Objects::LivePointer(&object))
        return nullptr;
    for (Modifier* m : object.modifiers)
        if (m && m->kind == ThreeLinkKind)
            return PayloadAs<ThreeLinkController>(*m);
    return nullptr;
}

bool SolveThreeLink(GameObject* a, GameObject* b, GameObject* c, float x, float l1, float l2) {
    if (!a || !b || !c || a == b || b == c || a == c || !PositiveFinite(x) || !PositiveFinite(l1) ||
        !PositiveFinite(l2) || !Linked(*a) || !ParentChainIsValid(a) || !ParentChainIsValid(b) ||
        !ParentChainIsValid(c))
        return false;
    // Parent before child: the middle has to be composed from a refreshed root, and the end from a
    // refreshed middle.
    a->UpdateAttachedTransform();
    b->UpdateAttachedTransform();
    c->UpdateAttachedTransform();

    const Vec3 rootAt = a->worldTransform.matrix.Translation();
    const Vec3 d = c->worldTransform.matrix.Translation() - rootAt;
    const float u = Math::Length3(d);
    const float reach = x * (l1 + l2);
    if (!PositiveFinite(u) || !PositiveFinite(reach))
        return false;
    // With lengths 3 and 2, factor 1 and the end 10 away, reach is 5, so the target moves to half
    // of d and f becomes 5.
    const bool clamped = u > reach;
    const Vec3 target = clamped ? rootAt + d * (reach / u) : c->worldTransform.matrix.Translation();
    const float f = clamped ? reach : u;

    // The middle joint lies s along the root-to-target line and h to its side.
    double s = l1;
    double h2 = 0.0;
    // A fully stretched chain keeps s = l1 and h2 = 0. The formula could round h2 slightly below
    // zero here and fail a valid pose.
    if (f != l1 + l2) {
        const double L1 = l1, L2 = l2, F = f;
        // Lengths 3 and 4 with f = 5 give s = (9 - 16 + 25) / 10 = 1.8 and h2 = 9 - 3.24 = 5.76,
        // so the joint lies 2.4 to the side.
        s = (L1 * L1 - L2 * L2 + F * F) / (2.0 * F);
        h2 = L1 * L1 - s * s;
        // Negative when the target is nearer than the difference of the lengths, or farther than
        // their sum, which a reachFactor above 1 lets through.
        if (h2 < 0.0)
            return false;
    }
    if (!std::isfinite(h2))
        return false;
    const float e = h2 > 0.0 ? static_cast<float>(std::sqrt(h2)) : 0.0f;

    const Vec3 reachLine = target - rootAt;
    // Perpendicular to the reach line; the middle's row 2 decides to which side the chain bends.
    const Vec3 bend = Math::Cross(b->worldTransform.matrix.Axis(2), reachLine);
    const float bend2 = Math::Dot(bend, bend);
    if (!std::isfinite(bend2))
        return false;
    Vec3 side;
    if (e > 0.0f) {
        // A row 2 parallel to the reach line gives no side to bend to. A straight chain needs none
        // and skips this test.
        if (!(bend2 > 0.0f))
            return false;
        side = bend * (e / std::sqrt(bend2));
    }
    // s can be negative, which puts the joint behind the root: lengths 1 and 3 with f = 2.5 give s
    // = -0.35.
    const Vec3 along = reachLine * (static_cast<float>(s) / Math::Length3(reachLine));
    const Vec3 joint = rootAt + along + side;

    // Every new row is checked before anything is written, so a degenerate direction fails like the
    // other conditions.
    Vec3 rootRows[3], middleRows[3];
    if (!AimedRows(*a, joint - rootAt, rootRows) || !AimedRows(*b, target - joint, middleRows))
        return false;

    if (clamped) {
        c->worldTransform.matrix.SetTranslation(target);
        c->worldTransform.flags.hasTranslation = 1;
    }
    SetRows(*a, rootRows);
    a->worldTransform.flags.hasRotation = 1;
    // Locals are derived from the root down, so the middle and the end are measured against
    // parents that already hold their new world transforms.
    a->UpdateLocalFromWorld();
    SetRows(*b, middleRows);
    b->worldTransform.flags.hasRotation = 1;
    b->worldTransform.matrix.SetTranslation(joint);
    b->worldTransform.flags.hasTranslation = 1;
    b->UpdateLocalFromWorld();
    c->UpdateLocalFromWorld();
    a->localTransform.matrix.SetTranslation(ReferenceTranslation(*a));
    return true;
}

} // namespace Engine::World::Components

namespace Engine::World {

bool ParentChainIsValid(vur::ziz::GameObject* object) {
    ParentWalk walk;
    for (vur::ziz::GameObject* at = object;;) {
        if (!Objects::LivePointer(at) || !walk.Visit(at))
            return false;
        if (!vur::ziz::IsAttached(*at) || !at->attachParent)
            return true;
        // Tested after the normal end of the chain, so the topmost object may have the flag clear,
        // while one with a parent still to climb to may not.
        if (!at->hierarchyFlag)
            return false;
        at = at->attachParent;
    }
}

bool RefreshAttachedChain(vur::ziz::GameObject* object) {
    // The walk's chain holds every object met; the attached ones are a prefix of it.
    ParentWalk walk;
    std::size_t attached = 0;
    for (vur::ziz::GameObject* at = object;;) {
        if (!Objects::LivePointer(at) || !walk.Visit(at) || !ParentChainIsValid(at))
            return false;
        if (!(at->hierarchyFlag && vur::ziz::IsAttached(*at)))
            break;
        ++attached;
        if (!at->parent)
            break;
        at = at->parent;
    }
    const auto& chain = walk.Chain();
    // Runs from the highest attached object down to the start. For a child and parent under an
    // unattached root the chain holds three, attached is 2, and chain[1] is recomposed before
    // chain[0].
    for (std::size_t i = attached; i-- > 0;)
        chain[i]->UpdateAttachedTransform();
    return true;
}

} // namespace Engine::World
