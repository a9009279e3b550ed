// Solving a step's contacts: each object's contacts reduced to those that count, the objects pushed out,
// pushed bodies pushing the bodies they lean on, the moved objects' contacts built again for up to six
// passes, and the objects still unsolved put back where they were.
#include "collision/contacts/CollisionStep.h"

#include "collision/contacts/NarrowPhase.h"
#include "collision/contacts/StepAccess.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace F = ContactFlags;
namespace DynFlags = World::Dynamics::Flags;

constexpr int ResolvePasses = 6;
constexpr float NudgeDistance = 0.005f;

float LengthSquared(const Vec3& v) {
    return Math::Dot(v, v);
}

// The first solve looks at all contacts; a repeated pass looks only at those appended since start.
std::size_t FirstSlot(const vur::ziz::WorldContainer& world, std::size_t start, bool pass) {
    return pass ? std::min(start, world.contacts.size()) : 0;
}

// B is a dynamic body, and A is one too or may push anything.
bool BodiesQualify(const Contact& contact) {
    const GameObject* a = contact.objectA;
    const GameObject* b = contact.objectB;
    if (!a || !b || !DynamicsOf(*b))
        return false;
    return DynamicsOf(*a) || (a->state.active && a->collisionBytes.push);
}

// ReduceFloor reads this mark to decide whether an object with a floor contact must be queued
// again.
void SetWallMark(GameObject* object) {
    if (object && object->shapeSet)
        object->shapeSet->wallMark = 1;
}

void MoveBy(GameObject& object, const Vec3& d) {
    MovePosition(object, d);
    ShiftSecondaryTransforms(object, d);
}

// The floor pass of the reduction for the contact at slot i; true when it was mirrored onto B.
void ReduceFloor(vur::ziz::WorldContainer& world, std::size_t i, std::size_t s, std::size_t start,
                 bool pass) {
    std::vector<Contact>& contacts = world.contacts;
    GameObject* a = contacts[i].objectA;
    // Mirroring comes first: on success this contact is superseded and the push belongs to B, so B
    // is queued and A's other contacts are left alone.
    if (BodiesQualify(contacts[i]) && MirrorContactToBody(world, i, start, pass)) {
        AddToResolveList(world, contacts[i].objectB, true);
        return;
    }
    if (a && a == world.view.cameraObject)
        SetWallMark(a);
    bool superseded = false;
    // A floor contact overrides the object's wall and ceiling contacts, except those with a group
    // bit. The object is then queued, so that walls are tested again from where the floor push
    // leaves it.
    for (std::size_t k = s; k < contacts.size(); ++k) {
        Contact& other = contacts[k];
        if (k == i || other.objectA != a || !(other.flags & (F::Wall | F::Ceiling)) ||
            (other.flags & F::GroupMask))
            continue;
        other.flags |= F::Superseded;
        superseded = true;
    }
    if (superseded)
        AddToResolveList(world, a, false);
    // Later contacts that pass the mask are folded into slot i, which keeps the highest upward
    // push. With push.z of 0.02 here and 0.05 later, slot i takes the 0.05 push with its normal,
    // partner, anchor and flags, and the later slot is superseded.
    for (std::size_t k = i + 1; k < contacts.size(); ++k) {
        Contact& later = contacts[k];
        if (later.objectA != a || (later.flags & 0x103080u))
            continue;
        Contact& kept = contacts[i];
        if (later.push.z > kept.push.z) {
            kept.push = later.push;
            kept.normal = later.normal;
            kept.objectB = later.objectB;
            kept.anchor = later.anchor;
            kept.flags = later.flags;
        }
        later.flags |= F::Superseded;
    }
    if (a && a->shapeSet && (a->shapeSet->wallMark || !(contacts[i].flags & F::Overlap)))
        AddToResolveList(world, a, false);
}

// The wall pass of the reduction for the contact at slot j.
void ReduceWall(vur::ziz::WorldContainer& world, std::size_t j, std::size_t start, bool pass) {
    std::vector<Contact>& contacts = world.contacts;
    GameObject* a = contacts[j].objectA;
    SetWallMark(a);
    if (BodiesQualify(contacts[j]) && MirrorContactToBody(world, j, start, pass)) {
        AddToResolveList(world, contacts[j].objectB, true);
        return;
    }
    // An unranked contact neither competes with the others nor queues its object.
    if (contacts[j].flags & F::Unranked)
        return;
    // These two describe the contact currently held in slot j and decide which rule the next
    // candidate must beat.
    bool bestOverlap = (contacts[j].flags & F::Overlap) != 0;
    bool bestRanked = (contacts[j].flags & F::Ranked) != 0;
    for (std::size_t k = j + 1; k < contacts.size(); ++k) {
        const Contact& later = contacts[k];
        if (later.objectA != a || (later.flags & 0x800f3040u))
            continue;
        const float length = LengthSquared(later.push);
        const float best = LengthSquared(contacts[j].push);
        const bool overlap = (later.flags & F::Overlap) != 0;
        const bool ranked = (later.flags & F::Ranked) != 0;
        bool takes = false;
        // Once a contact without overlap holds the slot, only another one without overlap and with
        // a longer push replaces it.
        if (!bestOverlap) {
            takes = !overlap && length > best;
        } else if (!bestRanked) {
            // An unranked overlap yields to any contact without overlap, then to a ranked overlap.
            // Against another unranked overlap the shorter push wins, so 0.1 replaces 0.3.
            if (!overlap) {
                takes = true;
                bestOverlap = false;
            } else if (ranked) {
                takes = true;
                bestRanked = true;
            } else {
                takes = length < best;
            }
        } else {
            // A ranked overlap gives way only to a ranked contact with a longer push.
            takes = ranked && length > best;
        }
        // The swap puts the loser into slot k, so the line below supersedes the right contact
        // whether or not the candidate won.
        if (takes)
            SwapContacts(world, j, k);
        contacts[k].flags |= F::Superseded;
    }
    AddToResolveList(world, a, false);
}

} // namespace

// Turns A's contact with B into B's contact with A, so that B is moved instead. False leaves the
// contact untouched for A; true means it is superseded, even if the mirrored copy then loses to a
// contact B already had.
bool MirrorContactToBody(vur::ziz::WorldContainer& world, std::size_t i, std::size_t start, bool pass) {
    std::vector<Contact>& contacts = world.contacts;
    GameObject* a = contacts[i].objectA;
    GameObject* b = contacts[i].objectB;
    if (!a || !b)
        return false;
    const World::Dynamics::State* dynA = DynamicsOf(*a);
    const World::Dynamics::State* dynB = DynamicsOf(*b);
    if (dynA && dynB && (dynA->recordFlags & DynFlags::TakesImpulses) &&
        (dynB->recordFlags & DynFlags::TakesImpulses)) {
        // Between two bodies that take impulses, only wall and ceiling contacts are passed on, and
        // only while A has not been marked as pushed.
        if (!(contacts[i].flags & (F::Wall | F::Ceiling)) || !a->shapeSet || a->shapeSet->pushedMark)
            return false;
    } else if (!(a->state.active && a->collisionBytes.push)) {
        // An active pusher skips these tests. Otherwise A must be at least as heavy by class, and
        // B must have the larger stored horizontal motion: 3 for A against 4 for B passes, equal
        // values do not.
        if (!a->shapeSet || !b->shapeSet || !dynA || !dynB ||
            a->shapeSet->weightClass < b->shapeSet->weightClass)
            return false;
        const float speedA = std::fabs(dynA->momentum.x) + std::fabs(dynA->momentum.y);
        const float speedB = std::fabs(dynB->momentum.x) + std::fabs(dynB->momentum.y);
        if (!(speedB > speedA))
            return false;
    }
    // Checked before anything is superseded: PushContact ignores a full vector, and the original
    // would then be lost without a replacement.
    if (contacts.size() >= MaxContacts)
        return false;
    Contact mirrored = contacts[i];
    std::swap(mirrored.objectA, mirrored.objectB);
    std::swap(mirrored.anchor.objectA, mirrored.anchor.objectB);
    mirrored.push = -mirrored.push;
    mirrored.normal = -mirrored.normal;
    // The surface belongs to the object being touched, which is now A. It is looked up from A's
    // first part and stays null if that part is a mesh.
    mirrored.surface = nullptr;
    if (a->collisionSet)
        if (CollisionPart* first = a->collisionSet->PartAt(0); first && first->kind != PartKind::Mesh)
            mirrored.surface = CollisionPart::FindSurface(first, nullptr);
    contacts[i].flags |= F::Superseded;
    PushContact(world, mirrored, false);
    const std::size_t added = contacts.size() - 1;
    // B may already have a contact with A. Only the longer push of the two survives, and on a tie
    // the existing one stays; the first match ends the search.
    for (std::size_t k = FirstSlot(world, start, pass); k < added; ++k) {
        Contact& other = contacts[k];
        if ((other.flags & 0x800f3000u) || other.objectA != b || other.objectB != a)
            continue;
        if (LengthSquared(contacts[added].push) > LengthSquared(other.push))
            other.flags |= F::Superseded;
        else
            contacts[added].flags |= F::Superseded;
        break;
    }
    return true;
}

// Floors go first because they can supersede the wall and ceiling contacts of the same object
// before the wall pass picks its winner. Contacts mirrored by the floor pass also lie within the
// wall pass's range.
void ReduceContacts(vur::ziz::WorldContainer& world, std::size_t start, bool pass) {
    const std::size_t s = FirstSlot(world, start, pass);
    // The vector may grow while it is walked (mirrored contacts): the bound is read each time.
    for (std::size_t i = s; i < world.contacts.size(); ++i)
        if (!(world.contacts[i].flags & 0x801f3080u))
            ReduceFloor(world, i, s, start, pass);
    for (std::size_t j = s; j < world.contacts.size(); ++j)
        if (!(world.contacts[j].flags & 0x800f3040u))
            ReduceWall(world, j, start, pass);
}

// Reduces the contacts, pushes free objects, then attached ones. The nudges and the release of
// rest locks follow only once the resolve list is empty or this is the last pass.
void ApplyContactPushes(vur::ziz::WorldContainer& world, std::size_t start, bool pass, bool last) {
    std::vector<Contact>& contacts = world.contacts;
    const std::size_t s = FirstSlot(world, start, pass);
    // Equality means no contact was added since start, so there is nothing to reduce or push.
    if (start != contacts.size()) {
        ReduceContacts(world, start, pass);
        bool attached = false;
        for (std::size_t i = s; i < contacts.size(); ++i) {
            Contact& contact = contacts[i];
            if ((contact.flags & 0x800f3000u) || !contact.objectA)
                continue;
            GameObject& a = *contact.objectA;
            // Attached objects wait for the second loop, after the free objects have taken their
            // pushes.
            if (a.flagWord & vur::ziz::ObjectFlags::Attached) {
                attached = true;
                continue;
            }
            if (World::Dynamics::State* dyn = DynamicsOf(a))
                dyn->recordFlags |= (contact.flags & F::Floor) ? DynFlags::OnFloor : DynFlags::Awake;
            MoveBy(a, contact.push);
        }
        for (std::size_t i = s; attached && i < contacts.size(); ++i) {
            Contact& contact = contacts[i];
            if ((contact.flags & 0x800f3000u) || !contact.objectA ||
                !(contact.objectA->flagWord & vur::ziz::ObjectFlags::Attached))
                continue;
            GameObject& a = *contact.objectA;
            World::Dynamics::State* dynA = DynamicsOf(a);
            World::Dynamics::State* dynB = contact.objectB ? DynamicsOf(*contact.objectB) : nullptr;
            if (dynA && dynB) {
                dynA->recordFlags |= DynFlags::Awake;
                dynB->recordFlags |= DynFlags::Awake;
            }
            if (dynA && (contact.flags & (F::Wall | F::Ceiling)))
                dynA->recordFlags |= DynFlags::Awake;
            // The push is applied in world space, but the secondary transforms of an attached
            // object follow the change of its local translation. The old value must be read before
            // UpdateLocalFromWorld replaces it.
            const Vec3 before = a.localTransform.matrix.Translation();
            MovePosition(a, contact.push);
            a.UpdateLocalFromWorld();
            ShiftSecondaryTransforms(a, a.localTransform.matrix.Translation() - before);
        }
    }
    if (!world.resolveList.empty() && !last)
        return;

    // The closing steps walk all contacts, not only those from s, because objects settled in
    // earlier passes need them too.
    for (const Contact& contact : contacts) {
        GameObject* a = contact.objectA;
        if ((contact.flags & 0x80043850u) || !a || a == world.view.cameraObject || !a->shapeSet)
            continue;
        const ShapeSet& set = *a->shapeSet;
        if (!set.nudgeEnabled || set.restLock)
            continue;
        // An object put back by RevertUnsolvedObjects is nudged only by contacts flagged for it;
        // any other object only by contacts that are not ranked.
        if (set.revertedMark ? !(contact.flags & F::Nudged) : (contact.flags & F::Ranked))
            continue;
        // Moves against the normal, back towards the surface, and leaves the height alone: a
        // normal of (1, 0, 0) gives (-0.005, 0, 0).
        const Vec3 d{contact.normal.x * -NudgeDistance, contact.normal.y * -NudgeDistance, 0.0f};
        if (a->flagWord & vur::ziz::ObjectFlags::Attached) {
            Vec3 t = a->localTransform.matrix.Translation();
            a->localTransform.matrix.SetTranslation(t + d);
        } else {
            MovePosition(*a, d);
        }
        ShiftSecondaryTransforms(*a, d);
    }
    for (const Contact& contact : contacts) {
        GameObject* a = contact.objectA;
        if ((contact.flags & 0x80043000u) || !a || !DynamicsOf(*a) || !a->shapeSet || !a->shapeSet->restLock)
            continue;
        // The offset must be taken before the position is overwritten, or the secondary transforms
        // would not move. Clearing the lock afterwards makes the object's further contacts skip
        // this step.
        const Vec3 d = a->shapeSet->previousTransform.matrix.Translation() - PositionOf(*a);
        a->worldTransform.matrix.SetTranslation(a->shapeSet->previousTransform.matrix.Translation());
        ShiftSecondaryTransforms(*a, d);
        a->shapeSet->restLock = 0;
    }
}

void RevertUnsolvedObjects(vur::ziz::WorldContainer& world) {
    for (GameObject* object : world.resolveList) {
        if (!object || !object->shapeSet)
            continue;
        Vec3 d = object->shapeSet->previousTransform.matrix.Translation() - PositionOf(*object);
        bool floor = false;
        bool wall = false;
        for (const Contact& contact : world.contacts) {
            floor = floor || Contact::Matches(contact, object, F::FloorQuery, false);
            wall = wall ||
                   (contact.objectA == object && (contact.flags & F::Wall) && !(contact.flags & F::Blocking));
        }
        // An object held only by walls goes back sideways but keeps its new height, so it can go
        // on falling: (0.2, 0, 1.5) becomes (0.2, 0, 0).
        if (!floor && wall)
            d.z = 0.0f;
        MoveBy(*object, d);
        // ApplyContactPushes reads this mark when it chooses the contacts that nudge.
        object->shapeSet->revertedMark = 1;
    }
}

void SolveContacts(vur::ziz::WorldContainer& world) {
    ApplyContactPushes(world, 0, false, false);
    int passes = 0;
    std::vector<GameObject*> queued;
    for (; passes < ResolvePasses && !world.resolveList.empty(); ++passes) {
        // The list is copied and cleared because the work below fills it again with the objects
        // for the next pass.
        queued = world.resolveList;
        world.resolveList.clear();
        // Taken before the contacts are rebuilt, so slots from n on are the ones added in this
        // pass.
        const std::size_t n = world.contacts.size();
        for (GameObject* object : queued) {
            if (!object || !object->shapeSet)
                continue;
            object->shapeSet->passMark = 0;
            // Clearing the mark lets MirrorContactToBody pass this object's contacts on again.
            object->shapeSet->pushedMark = 0;
            CollideWithNeighbours(world, *object, *object->shapeSet, n, true);
        }
        ApplyContactPushes(world, n, true, passes == ResolvePasses - 1);
    }
    // Six passes may also end with an empty list; objects are put back only if some are still
    // queued.
    if (passes == ResolvePasses && !world.resolveList.empty())
        RevertUnsolvedObjects(world);
}

} // namespace Engine::Collision
