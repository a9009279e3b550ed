/*
 * Answers questions about the world's contact vector without changing it. FindContactData and
 * ContactState walk the vector in order and let Contact::Matches decide, so the first match wins;
 * FindSupportingObject applies its own flag filter instead. A query of exactly 64 makes Matches
 * check the contact against the objects' present transforms and velocities rather than trust flags
 * from the last step.
 */
#include "collision/contacts/Contact.h"
#include "collision/contacts/StepAccess.h"
#include "collision/shapes/ShapeSet.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace Flags = ContactFlags;

// The floor query's live check of a contact: false when it no longer holds.
bool FloorStillHolds(const Contact& contact, const GameObject* object, std::uint32_t& flags) {
    // An anchor that holds a shape needs both its objects alive; one without a shape skips this
    // check.
    if (contact.anchor.shape.index() != 0 && (!World::Objects::LiveGet(contact.anchor.objectA) ||
                                              !World::Objects::LiveGet(contact.anchor.objectB)))
        return false;
    // The contact's raw pointer may outlive its object, so it is checked before use. A null B
    // makes ApproachTest count only A's velocity.
    const GameObject* b = World::Objects::IsLive(contact.objectB) ? contact.objectB : nullptr;
    Vec3 support;
    if (flags & Flags::Resting) {
        if (!ContactAnchor::Retest(contact.anchor, object, support) || !ApproachTest(object, b, support))
            return false;
        // Resting is one of the Blocking bits. Clearing it in the caller's copy lets the confirmed
        // contact pass the query; the stored record keeps it.
        flags &= ~Flags::Resting;
        return true;
    }
    const World::Dynamics::State* dyn = DynamicsOf(*object);
    // A pushing contact is refused only when A is still in place but moving away, as at the start
    // of a jump. A failed Retest does not refuse it, and swept objects skip the check.
    if (dyn && !(dyn->recordFlags & World::Dynamics::Flags::Swept) &&
        ContactAnchor::Retest(contact.anchor, object, support) && !ApproachTest(object, b, support))
        return false;
    return true;
}

} // namespace

bool Contact::Matches(const Contact& contact, const GameObject* object, std::uint32_t query, bool any) {
    if (!object || (object != contact.objectA && object != contact.objectB))
        return false;
    std::uint32_t f = contact.flags;
    if (query == Flags::FloorQuery && !FloorStillHolds(contact, object, f))
        return false;
    if (f & ~query & Flags::Blocking)
        return false;
    // A contact with flags 0x60 and a query of 0xC0 share only 0x40: enough for any, not for all.
    // A query with no selectable bits passes in both modes.
    const std::uint32_t asked = query & Flags::Selectable;
    const std::uint32_t met = f & query & Flags::Selectable;
    return any ? (asked == 0 || met != 0) : met == asked;
}

void FindContactData(const GameObject* object, const vur::ziz::WorldContainer* world, std::uint32_t query,
                     float* out) {
    if (!out)
        return;
    out[0] = out[1] = out[2] = 0.0f;
    if (!world)
        return;
    const std::vector<Contact>& contacts = world->contacts;
    if (query & 0x80000000u) {
        const std::size_t slot = query & 0xFFFF;
        if (slot < contacts.size()) {
            out[0] = contacts[slot].normal.x;
            out[1] = contacts[slot].normal.y;
            out[2] = contacts[slot].normal.z;
        }
        return;
    }
    for (const Contact& contact : contacts) {
        if (!Contact::Matches(contact, object, query, false))
            continue;
        // The stored normal points away from B, so the flip makes the result point towards the
        // asking object on either side.
        const float sign = object == contact.objectA ? 1.0f : -1.0f;
        out[0] = contact.normal.x * sign;
        out[1] = contact.normal.y * sign;
        out[2] = contact.normal.z * sign;
        return;
    }
}

GameObject* FindSupportingObject(const vur::ziz::WorldContainer* world, const GameObject* object) {
    if (!world || !object)
        return nullptr;
    GameObject* leaning = nullptr;
    for (const Contact& contact : world->contacts) {
        // Skips disabled, resting, ignored and superseded contacts.
        if (contact.flags & 0x80043000u)
            continue;
        GameObject* candidate = nullptr;
        if (contact.objectA == object)
            candidate = contact.objectB;
        else if (contact.objectB == object)
            candidate = contact.objectA;
        if (!candidate)
            continue;
        if (contact.flags & Flags::Floor)
            return candidate;
        if (contact.flags & Flags::Wall)
            leaning = candidate;
    }
    return leaning;
}

int ContactState(const GameObject* object, const vur::ziz::WorldContainer* world, std::uint32_t query) {
    // This bit turns the query into a question about the object's revert mark; the contacts are
    // not read and world may be null.
    if (query & Flags::Nudged) {
        const bool reverted = object && object->state.active && object->collisionBytes.query &&
                              object->shapeSet && object->shapeSet->revertedMark;
        return reverted ? 2 : 0;
    }
    if (!world)
        return 0;
    for (const Contact& contact : world->contacts)
        if (Contact::Matches(contact, object, query, false))
            return 1;
    return 0;
}

} // namespace Engine::Collision
