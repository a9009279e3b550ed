// The swept-motion pass: each fast body's sphere entries swept along its motion of this step against
// the meshes of its neighbours, and the body stopped at its earliest hit of the expected kind.
#include "collision/contacts/SweptMotion.h"

#include "ai/natives/CollisionOptions.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/contacts/StepAccess.h"
#include "world/containers/WorldContainer.h"

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace ObjectFlags = vur::ziz::ObjectFlags;
namespace DynFlags = World::Dynamics::Flags;

constexpr std::uint32_t SweepSkipsMarkedNeighbours = 0x8; // collision option
constexpr std::uint8_t SweepMarkedPart = 0x2;             // first part of a neighbour the option skips
constexpr std::uint8_t AnyKindStops = 0x80;               // entry: the earliest hit of any kind stops

// SweepBody uses this only to learn whether there is anything to sweep. Entries of every kind
// count, not just spheres.
const Shape* FirstSweptEntry(const ShapeSet& set) {
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        const Shape* entry = ShapeSet::EntryAt(&set, i);
        if (entry && (entry->flags & ShapeFlags::Active) && EntryInUse(set, i))
            return entry;
    }
    return nullptr;
}

bool SweepsAgainst(const GameObject& object, const GameObject& neighbour) {
    if (!(neighbour.flagWord & ObjectFlags::TriangleSets) || !IsEnabled(neighbour) || !neighbour.collisionSet)
        return false;
    // Skips what is attached to the moving object itself. The check is one-way: an object attached
    // to the neighbour is still swept against it.
    if (AttachedParent(neighbour) == &object)
        return false;
    if (CollisionOptions(&object) & SweepSkipsMarkedNeighbours) {
        const CollisionPart* first = neighbour.collisionSet->PartAt(0);
        if (first && (first->flags & SweepMarkedPart))
            return false;
    }
    return true;
}

// Returns a copy that keeps rotation and scale, so the two sweep ends differ only in position. The
// flag is set so that the new translation counts.
World::TransformValue WithTranslation(const World::TransformValue& t, const Vec3& position) {
    World::TransformValue out = t;
    out.matrix.SetTranslation(position);
    out.flags.hasTranslation = 1;
    return out;
}

// Collects contacts for each pairing of a sphere entry with an enabled mesh part, then lets
// ApplyEarliestSweepHit reduce them to one. Neighbours come from object.contacts, so a body with
// none there is left alone.
void SweepBody(vur::ziz::WorldContainer& world, GameObject& object, World::Dynamics::State& dyn) {
    ShapeSet& set = *object.shapeSet;
    if (!FirstSweptEntry(set) || object.contacts.empty())
        return;
    // Marks where this body's contacts begin; those before it belong to others and must stay
    // untouched.
    const std::size_t start = world.contacts.size();
    set.revertedMark = set.passMark = set.pushedMark = 0;
    set.keepPreviousTransform = set.wallMark = set.restLock = 0;
    // Has to run before the position is read below, since both sweep ends are built from the world
    // transform.
    if (AttachedParent(object))
        object.UpdateAttachedTransform();

    // With position x = 10, direction +x and motionLength 2, the sweep runs from 9.925 to 12.
    const Vec3 position = PositionOf(object);
    const World::TransformValue startTransform =
        WithTranslation(object.worldTransform, position - dyn.motionDirection * SweepLeadIn);
    const World::TransformValue endTransform =
        WithTranslation(object.worldTransform, position + dyn.motionDirection * dyn.motionLength);

    // Ends up as the last usable entry of any kind, and its flags decide whether a hit of any kind
    // may stop the body. It stays null when no neighbour qualified.
    const Shape* last = nullptr;
    for (std::size_t n = 0; n < object.contacts.size(); ++n) {
        GameObject* neighbour = object.contacts[n];
        if (!neighbour || !SweepsAgainst(object, *neighbour))
            continue;
        bool placed = false;
        World::TransformValue worldToB;
        for (std::uint32_t i = 0; i < set.entryCount; ++i) {
            const Shape* entry = ShapeSet::EntryAt(&set, i);
            if (!EntryInUse(set, i) || !entry || !(entry->flags & ShapeFlags::Active))
                continue;
            last = entry;
            // The inverse is computed once per neighbour, and only when a usable entry turns up.
            if (!placed) {
                worldToB = World::Inverse(neighbour->worldTransform);
                placed = true;
            }
            if (entry->kind != ShapeKind::Sphere)
                continue;
            const CollisionSet& parts = *neighbour->collisionSet;
            for (std::size_t k = 0; k < 8; ++k) {
                CollisionPart* part = parts.Enabled(k) ? parts.PartAt(k) : nullptr;
                if (part && part->kind == PartKind::Mesh)
                    SweepSphereAgainstMesh(world, object, set, *entry, startTransform, endTransform, worldToB,
                                           *neighbour, *part);
            }
        }
    }
    if (last)
        ApplyEarliestSweepHit(world, object, *last, start, startTransform, endTransform);
}

} // namespace

// A body is swept only if it is enabled, has collider entries and a shape set, and carries a
// dynamics record with the Swept flag.
void SweepFastBodies(vur::ziz::WorldContainer& world) {
    for (std::size_t index = 0; index < world.shapeList.size(); ++index) {
        const vur::ziz::ObjectEntry entry = world.shapeList[index];
        if (!entry.IsValid())
            continue;
        GameObject& object = *entry.object;
        World::Dynamics::State* dyn = DynamicsOf(object);
        if (!IsEnabled(object) || !(object.stateWord & StateFlags::ColliderEntries) ||
            object.collisionBytes.disabled || !dyn || !(dyn->recordFlags & DynFlags::Swept) ||
            !object.shapeSet)
            continue;
        SweepBody(world, object, *dyn);
    }
}

void ApplyEarliestSweepHit(vur::ziz::WorldContainer& world, GameObject& object, const Shape& entry,
                           std::size_t start, const World::TransformValue& startTransform,
                           const World::TransformValue& endTransform) {
    std::vector<Contact>& contacts = world.contacts;
    const World::Dynamics::State* dyn = DynamicsOf(object);
    if (start >= contacts.size() || !dyn)
        return;
    const float dz = dyn->motionDirection.z;
    // The vertical part of the motion picks the surface kind. If FloorThreshold were 0.5, a dz of
    // -0.5 would expect a floor, 0.5 still a wall and 0.6 a ceiling.
    std::uint32_t expected = ContactFlags::Ceiling;
    if (dz <= -FloorThreshold)
        expected = ContactFlags::Floor;
    else if (dz <= FloorThreshold)
        expected = ContactFlags::Wall;
    const bool anyKind = (entry.flags & AnyKindStops) != 0;

    // The list's size stands for no hit found. The strict comparison below keeps the earlier slot
    // when two times are equal.
    std::size_t best = contacts.size();
    for (std::size_t i = start; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        if ((c.flags & ContactFlags::Ignored) || !(anyKind || (c.flags & expected)))
            continue;
        if (best == contacts.size() || c.timeOfImpact < contacts[best].timeOfImpact)
            best = i;
    }
    // Leaving here keeps all the contacts the sweep added and does not move the object.
    if (best == contacts.size() || !(contacts[best].timeOfImpact > 0.0f))
        return;

    // Copied out first, because the resize may destroy slot best. With start 4, best 6 and nine
    // contacts, contact 6 moves to slot 4 and the list shrinks to five. The keptContacts arrays
    // share the contact indices, so their entries must move along.
    const Contact kept = contacts[best];
    const float keptValue = world.keptContacts.values[best];
    const std::uint8_t keptFlag = world.keptContacts.flags[best];
    contacts.resize(start + 1);
    Contact::Assign(contacts[start], kept);
    world.keptContacts.values[start] = keptValue;
    world.keptContacts.flags[start] = keptFlag;

    const float t = kept.timeOfImpact;
    const Vec3 before = PositionOf(object);
    // Blends the two sweep ends by the time of impact. From 9.925 to 12 with t = 0.4 the target is
    // 10.755. A t small enough to fall within the lead-in puts the body slightly behind its old
    // position.
    const Vec3 target =
        startTransform.matrix.Translation() * (1.0f - t) + endTransform.matrix.Translation() * t;
    object.worldTransform.matrix.SetTranslation(target);
    object.worldTransform.flags.hasTranslation = 1;
    // The local transform has to follow the new world position, or the next update from the parent
    // would undo the move.
    if (AttachedParent(object))
        object.UpdateLocalFromWorld();
    // Passes on the same displacement, which is why the old position was read before the
    // translation changed.
    ShiftSecondaryTransforms(object, target - before);
}

} // namespace Engine::Collision
