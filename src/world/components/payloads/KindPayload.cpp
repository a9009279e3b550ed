/*
 * Looks up a modifier's payload by kind and lends it untyped, the modifier keeping its ownership.
 */
#include "world/components/payloads/KindPayload.h"

#include "world/components/framework/Modifier.h"

namespace Engine::World::Components {

const void* KindPayload(const Modifier& modifier, std::uint32_t kind) {
    if (modifier.kind != kind)
        return nullptr;
    return modifier.payload.get();
}

} // namespace Engine::World::Components
