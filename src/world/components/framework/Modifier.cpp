#include "world/components/framework/Modifier.h"

#include "resources/Requests.h"

namespace Engine::World::Components {

Modifier* NewModifier() {
    return new Modifier();
}

void DestroyModifierRecord(Modifier* modifier) {
    if (!modifier)
        return;
    // Requests still queued into the record's slots must not store into freed memory; their resources
    // still load.
    Resource::Requests::WithdrawSlots(modifier, modifier + 1);
    modifier->payload.reset();
    delete modifier;
}

void DeleteModifierRange(Modifier* const* first, Modifier* const* last) {
    for (; first != last; ++first)
        DestroyModifierRecord(*first);
}

} // namespace Engine::World::Components
