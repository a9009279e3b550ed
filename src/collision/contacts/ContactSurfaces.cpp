/*
 * Finds the surface an object touches from a single argument, which selects the world's last hit,
 * a contact by handle, or the first matching contact that has a surface. Missing worlds, slots and
 * matches all end as null, which the byte query turns into 0.
 */
#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "world/containers/WorldContainer.h"

namespace Engine::Collision {

// The low 16 bits are the slot, so 0x12340005 means slot 5. The pointer is valid only until the
// contacts change.
const Contact* ContactAtHandle(const vur::ziz::WorldContainer& world, std::int32_t handle) {
    const std::size_t slot = static_cast<std::uint32_t>(handle) & 0xFFFFu;
    return slot < world.contacts.size() ? &world.contacts[slot] : nullptr;
}

const SurfaceRecord* SurfaceOfContact(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                                      std::int32_t argument) {
    if (!world)
        return nullptr;
    if (argument == DefaultSurface)
        return world->lastHit.surface;
    if (IsContactHandle(argument)) {
        const Contact* contact = ContactAtHandle(*world, argument);
        return contact ? contact->surface : nullptr;
    }
    for (const Contact& contact : world->contacts)
        if (contact.surface && Contact::Matches(contact, object, static_cast<std::uint32_t>(argument), false))
            return contact.surface;
    return nullptr;
}

std::uint8_t SurfaceByteOfContact(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                                  std::int32_t argument) {
    const SurfaceRecord* surface = SurfaceOfContact(object, world, argument);
    return surface ? surface->ValueA() : 0;
}

} // namespace Engine::Collision
