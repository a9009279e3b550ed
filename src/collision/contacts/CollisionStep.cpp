/*
 * Runs one collision step of a world, from the movement since the last step to solved contacts.
 * RunCollisionStep fixes the order: movement boxes are widened, the broadphase is updated,
 * contacts are built and solved, and the transforms are stored. The stored previousTransform links
 * one step to the next, as movement is measured against it. BuildContacts filters the objects,
 * lets TakesPart put resting ones back, and hands the others to CollideWithNeighbours, which goes
 * pair by pair to the narrow phase.
 */
#include "collision/contacts/CollisionStep.h"

#include "ai/natives/CollisionOptions.h"
#include "collision/contacts/NarrowPhase.h"
#include "collision/contacts/StepAccess.h"
#include "collision/shapes/ObjectVolume.h"
#include "core/AppState.h"
#include "world/containers/WorldSession.h"
#include "world/spatial/Broadphase.h"

#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace ObjectFlags = vur::ziz::ObjectFlags;
namespace DynFlags = World::Dynamics::Flags;

constexpr std::uint32_t SweptOnlyOption = 0x8; // collision option: moved by the swept-motion pass only
// A per-axis limit, used for the movement of one step and also for velocities.
constexpr float StillMotion = 0.00001f;

// The comparison is strict and per axis; a NaN component fails it, so such a vector counts as
// moving.
bool AllBelow(const Vec3& v, float limit) {
    return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

// Row 3 of the matrix holds the translation. The sum is formed in double and rounded to float
// once.
void MoveTranslation(World::TransformValue& t, const Vec3& d) {
    float(&row)[4] = t.matrix.m[3];
    row[0] = static_cast<float>(static_cast<double>(row[0]) + d.x);
    row[1] = static_cast<float>(static_cast<double>(row[1]) + d.y);
    row[2] = static_cast<float>(static_cast<double>(row[2]) + d.z);
}

// The animation state's root transform, while its motion is in use.
bool AnimationMotionInUse(const GameObject& object) {
    return (object.animation.rootFlags & 0x2) != 0;
}

// Accepts an active, used entry of any kind, although CollideObjectPair goes on to test spheres
// alone.
bool HasCollidingEntry(const ShapeSet& set) {
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        const Shape* entry = ShapeSet::EntryAt(&set, i);
        if (entry && (entry->flags & ShapeFlags::Active) && EntryInUse(set, i))
            return true;
    }
    return false;
}

// Each axis of the volume covers the stored box at the current and at the previous position.
void WidenMovementBox(GameObject& object) {
    if (!object.shapeSet || FormOf(object.bounds.working) != VolumeForm::Box)
        return;
    // Current minus previous position, the opposite sign of the d that BuildContacts computes.
    const Vec3 d = PositionOf(object) - object.shapeSet->previousTransform.matrix.Translation();
    for (int axis = 0; axis < 3; ++axis) {
        const float move = Component(d, axis);
        float& min = object.bounds.working[axis];
        float& max = object.bounds.working[3 + axis];
        const float storedMin = object.bounds.loaded[axis];
        const float storedMax = object.bounds.loaded[3 + axis];
        // Each axis restarts from the stored box, so widening does not pile up over the steps.
        // With a stored range of -1 to 1, a move of +2 gives -3 to 1, and a move of -2 gives -1 to
        // 3: the side facing the old position is stretched.
        if (move <= 0.0f) {
            max = storedMax - move;
            min = storedMin;
        } else {
            min = storedMin - move;
            max = storedMax;
        }
    }
}

// Both flags are required: a neighbour with triangle sets but no dynamics, such as fixed ground,
// does not keep an object awake.
bool HasDynamicNeighbour(const GameObject& object) {
    const std::uint32_t both = ObjectFlags::TriangleSets | ObjectFlags::Dynamics;
    for (const GameObject* neighbour : object.contacts)
        if (neighbour && (neighbour->flagWord & both) == both && IsEnabled(*neighbour))
            return true;
    return false;
}

// The rest handling of one object before its contacts are built; false skips the object this step.
bool TakesPart(GameObject& object, const Vec3& d) {
    World::Dynamics::State* dyn = DynamicsOf(object);
    if (object.flagWord & ObjectFlags::Attached) {
        if (dyn)
            dyn->recordFlags |= DynFlags::Awake;
        return true;
    }
    // Without a dynamics state there is nothing to put to rest: the object takes part if it moved.
    if (!dyn)
        return !AllBelow(d, StillMotion);
    // Marked before the neighbour test, so the object is awake whichever return follows.
    if (dyn->recordFlags & DynFlags::RotationBlock)
        dyn->recordFlags |= DynFlags::Awake;
    if (HasDynamicNeighbour(object)) {
        dyn->recordFlags |= DynFlags::Awake;
        return true;
    }
    if (dyn->recordFlags & DynFlags::RotationBlock)
        return true;
    if (!(dyn->recordFlags & DynFlags::Active))
        return !AllBelow(d, StillMotion);
    const Vec3 v = dyn->Velocity();
    const bool onFloor = (dyn->recordFlags & DynFlags::OnFloor) != 0;
    // Two ways to be still: hardly any force and hardly any movement, or standing on a floor with
    // almost no x and y velocity. The second ignores force, movement and z velocity.
    const bool still = (AllBelow(dyn->totalForce, 0.001f) && AllBelow(d, StillMotion)) ||
                       (onFloor && std::fabs(v.x) < StillMotion && std::fabs(v.y) < StillMotion);
    // A resting object goes back to its previous position and loses its momentum, so tiny
    // movements do not add up to a slow drift. The attachment offset and the animation root move
    // by the same d to stay in line with it.
    if (still && !(dyn->recordFlags & DynFlags::Awake)) {
        MovePosition(object, d);
        dyn->momentum = {};
        if (object.flagWord & ObjectFlags::FollowsOffset)
            MoveTranslation(object.attachmentOffset, d);
        if ((object.flagWord & ObjectFlags::Animated) && AnimationMotionInUse(object))
            MoveTranslation(object.animation.rootTransform, d);
        return false;
    }
    return true;
}

} // namespace

// An entry is in use when one of the 16 resource slots names it and that slot's bit is set in
// usedSlotMask: entry 5 in slot 3 needs mask bit 0x8. Without a resource no entry is in use.
bool EntryInUse(const ShapeSet& set, std::uint32_t index) {
    if (!set.resource)
        return false;
    for (std::uint32_t slot = 0; slot < 16; ++slot)
        if (set.resource->slots[slot] == index && ((set.usedSlotMask >> slot) & 1u))
            return true;
    return false;
}

// Carries a shift of the object over to the transforms kept beside its position. The position
// itself is not touched, so the caller has to move it by the same d.
void ShiftSecondaryTransforms(GameObject& object, const Vec3& d) {
    if (!(object.flagWord & ObjectFlags::Animated) || !DynamicsOf(object))
        return;
    if (object.flagWord & ObjectFlags::FollowsOffset)
        MoveTranslation(object.attachmentOffset, d);
    if (AnimationMotionInUse(object) && object.animation.rootRecord && object.animation.rootIndex >= 0)
        MoveTranslation(object.animation.rootTransform, d);
}

// Objects without the mask's flag or without a shape set are passed over.
void StorePreviousTransforms(const vur::ziz::ObjectList& list, std::uint32_t mask) {
    const bool thirdGame = Core::CurrentGame() == 2;
    for (const vur::ziz::ObjectEntry& entry : list) {
        if (!entry.IsValid() || !(entry.object->flagWord & mask) || !entry.object->shapeSet)
            continue;
        ShapeSet& set = *entry.object->shapeSet;
        // In game 2 a marked set keeps its older transform, so the next movement is measured from
        // there. BuildContacts clears the mark when it next gets to the object's contacts.
        if (thirdGame && set.keepPreviousTransform)
            continue;
        set.previousTransform.matrix = entry.object->worldTransform.matrix;
        set.previousTransform.flags = entry.object->worldTransform.flags;
        set.previousTransform.classification = entry.object->worldTransform.classification;
    }
}

void CollideObjectPair(vur::ziz::WorldContainer& world, GameObject& object, ShapeSet& set, GameObject& other,
                       std::uint64_t start, bool pass) {
    NarrowPhaseContext context;
    context.world = &world;
    context.objectA = &object;
    context.shapeSet = &set;
    context.floorThreshold = FloorThreshold;
    context.startSlot = start;
    context.passFlag = pass ? 1 : 0;
    // The other object is entered into the context once per pair, at the first usable entry, so a
    // pair without one skips that work.
    bool placed = false;
    const CollisionSet* parts = other.collisionSet;
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        if (!EntryInUse(set, i))
            continue;
        const Shape* entry = ShapeSet::EntryAt(&set, i);
        if (!entry || !(entry->flags & ShapeFlags::Active))
            continue;
        if (!placed) {
            context.SetOther(other);
            placed = true;
        }
        MovingSphere sphere;
        // Entries other than spheres are skipped, as are those for which no moving sphere can be
        // made.
        if (entry->kind != ShapeKind::Sphere || !MakeMovingSphere(object, set, *entry, sphere))
            continue;
        context.shape = entry;
        context.SetSphere(sphere);
        if (!parts)
            continue;
        for (std::size_t k = 0; k < 8; ++k) {
            if (!parts->Enabled(k))
                continue;
            context.part = parts->PartAt(k);
            // Group and triangle are cleared for each part, so nothing found in the previous part
            // carries over.
            context.group = nullptr;
            context.triangle = nullptr;
            context.CollidePart();
        }
    }
}

void CollideWithNeighbours(vur::ziz::WorldContainer& world, GameObject& object, ShapeSet& set,
                           std::uint64_t start, bool pass) {
    // An attached object is not tested against the object it is attached to.
    const GameObject* parent = AttachedParent(object);
    // By index: the list stays as it is while the pairs are tested.
    for (std::size_t i = 0; i < object.contacts.size(); ++i) {
        GameObject* neighbour = object.contacts[i];
        if (!neighbour || !(neighbour->flagWord & ObjectFlags::TriangleSets) || !IsEnabled(*neighbour) ||
            neighbour == parent)
            continue;
        CollideObjectPair(world, object, set, *neighbour, start, pass);
    }
}

void BuildContacts(vur::ziz::WorldContainer& world) {
    ClearContactVector(world);
    world.resolveList.clear();
    // Reserved ahead, so the list can take MaxResolveObjects entries without reallocating.
    if (world.resolveList.capacity() < MaxResolveObjects)
        world.resolveList.reserve(MaxResolveObjects);
    for (std::size_t index = 0; index < world.shapeList.size(); ++index) {
        // Taken by index and copied, so the loop holds no reference into shapeList during the
        // calls below.
        const vur::ziz::ObjectEntry entry = world.shapeList[index];
        if (!entry.IsValid())
            continue;
        GameObject& object = *entry.object;
        World::Dynamics::State* dyn = DynamicsOf(object);
        if (!IsListed(object) || !IsEnabled(object) || object.collisionBytes.disabled)
            continue;
        if ((CollisionOptions(&object) & SweptOnlyOption) && dyn && (dyn->recordFlags & DynFlags::Swept))
            continue;
        if (dyn && (dyn->recordFlags & DynFlags::Suspended))
            continue;
        ShapeSet* set = object.shapeSet;
        if (!(object.stateWord & StateFlags::ColliderEntries) || !set || !HasCollidingEntry(*set))
            continue;

        // An object not yet marked as in the broadphase is entered here. Its volume is added if it
        // has no header id and an endpoint is free; the update then runs at once, ahead of the
        // test for neighbours.
        if (!(object.stateWord & StateFlags::InBroadphase) && World::Session().currentWorld) {
            object.stateWord |= StateFlags::InBroadphase;
            if (object.headerId == 0xFFFF && world.broadphase.endpointCount < World::Broadphase::MaxEndpoints)
                World::Broadphase::AddVolume(world.broadphase, object);
            World::Broadphase::Update(&world);
        }
        if (object.contacts.empty())
            continue;
        // These marks belong to a single step and are reset before anything in this one can set
        // them.
        set->revertedMark = set->passMark = set->pushedMark = 0;
        set->keepPreviousTransform = set->wallMark = set->restLock = 0;

        // Previous minus current position: TakesPart relies on this sign to move a resting object
        // back.
        const Vec3 d = set->previousTransform.matrix.Translation() - PositionOf(object);
        if (!TakesPart(object, d))
            continue;
        if (dyn && (dyn->recordFlags & DynFlags::Active)) {
            const Vec3 v = dyn->Velocity();
            // The lock needs the floor flag plus x and y velocity and movement below 0.001. It
            // must be worked out before the next statement clears OnFloor.
            set->restLock = (dyn->recordFlags & DynFlags::OnFloor) && std::fabs(v.x) < 0.001f &&
                                    std::fabs(v.y) < 0.001f && std::fabs(d.x) < 0.001f &&
                                    std::fabs(d.y) < 0.001f
                                ? 1
                                : 0;
            dyn->recordFlags &= ~(DynFlags::OnFloor | DynFlags::Awake);
        }
        // Refreshed before the pair tests, which build their spheres from the object.
        if (object.flagWord & ObjectFlags::Attached)
            object.UpdateAttachedTransform();
        CollideWithNeighbours(world, object, *set, 0, false);
    }
}

void RunCollisionStep(vur::ziz::WorldContainer& world) {
    // Has to precede the broadphase update, so that the pairs are found with boxes covering the
    // whole movement.
    for (const vur::ziz::ObjectEntry& entry : world.shapeList)
        if (entry.IsValid() && (entry.object->flagWord & ObjectFlags::ShapeInstance))
            WidenMovementBox(*entry.object);
    World::Broadphase::Update(&world);
    BuildContacts(world);
    if (!world.contacts.empty())
        SolveContacts(world);
    // Stored after solving, so the next step measures its movement from the corrected positions.
    // Each list has its own flag.
    StorePreviousTransforms(world.shapeList, ObjectFlags::ShapeInstance);
    StorePreviousTransforms(world.shapeListB, ObjectFlags::ShapeInstanceB);
}

} // namespace Engine::Collision
