/*
 * Refuses to create or read payloads, leaving cursor and modifier as they were, while a release
 * empties the slots.
 */
#include "world/components/Payloads.h"

#include "world/components/Modifier.h"

namespace Engine::World::Components {

bool CreatePayload(vur::ziz::GameObject*, Modifier*) {
    return false;
}

int ReadPayload(Resource::GameResourceLoader&, const std::uint8_t*&, const std::uint8_t*, std::uint32_t,
                Modifier*, vur::ziz::GameObject*) {
    return -1;
}

void ReleasePayload(vur::ziz::GameObject*, Modifier* modifier, float) {
    // The record itself survives; DestroyModifierRecord then finds no slots left to pop.
    if (modifier)
        modifier->payloads.clear();
}

} // namespace Engine::World::Components
