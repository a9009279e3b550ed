/*
 * Keeps the contact vector and the per-slot times of impact in step while contacts are added,
 * swapped and removed. The kept times are indexed by slot and outlive a clear, so a contact added
 * later to the same slot can take over the earlier time.
 */
#include "collision/contacts/Contact.h"
#include "world/containers/WorldContainer.h"

namespace Engine::Collision {

float FloorThreshold = 0.5f;

void PushContact(vur::ziz::WorldContainer& world, const Contact& contact, bool keep) {
    std::vector<Contact>& contacts = world.contacts;
    // A full vector drops the contact without notice, so callers that need it must check the size
    // first.
    if (contacts.size() >= MaxContacts)
        return;
    const std::size_t slot = contacts.size();
    KeptContactValues& kept = world.keptContacts;
    if (keep) {
        kept.values[slot] = contact.timeOfImpact;
        kept.flags[slot] = 1;
        contacts.push_back(contact);
    } else {
        contacts.push_back(contact);
        // A time kept for this slot replaces the contact's own.
        if (kept.flags[slot])
            contacts.back().timeOfImpact = kept.values[slot];
    }
}

void SwapContacts(vur::ziz::WorldContainer& world, std::size_t i, std::size_t j) {
    if (i == j)
        return;
    std::swap(world.contacts[i], world.contacts[j]);
    std::swap(world.keptContacts.values[i], world.keptContacts.values[j]);
    std::swap(world.keptContacts.flags[i], world.keptContacts.flags[j]);
}

void ClearContactVector(vur::ziz::WorldContainer& world) {
    world.contacts.clear();
    // Reserving the full limit up front means PushContact does not reallocate, so references to
    // contacts stay valid while others are added.
    if (world.contacts.capacity() < MaxContacts)
        world.contacts.reserve(MaxContacts);
}

void RemoveObjectContacts(vur::ziz::WorldContainer& world, const vur::ziz::GameObject* object) {
    if (!object)
        return;
    std::vector<Contact>& contacts = world.contacts;
    KeptContactValues& kept = world.keptContacts;
    std::size_t i = 0;
    while (i < contacts.size()) {
        if (contacts[i].objectA != object && contacts[i].objectB != object) {
            ++i;
            continue;
        }
        const std::size_t last = contacts.size() - 1;
        // The last contact fills the gap, so order is not preserved; i stays put because the moved
        // contact must be tested too.
        if (i != last) {
            Contact::Assign(contacts[i], contacts[last]);
            kept.values[i] = kept.values[last];
            kept.flags[i] = kept.flags[last];
        }
        contacts.pop_back();
    }
}

} // namespace Engine::Collision
