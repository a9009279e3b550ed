// What the effects passes share: whether the time rewind plays back (its clock in state 3, 4 or 5), and
// the objects an effects step visits: every registered, live object of the pass's worlds that carries
// modifiers (flag 0x2000), in world order. The visit stops going through an object's modifiers once the
// object dies; the function returns false then.
#pragma once

#include "core/StepPasses.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

namespace Engine::FX {

inline bool RewindPlaysBack() {
    const World::Rewind::Clock* clock = World::Rewind::Current();
    return clock && clock->state >= 3 && clock->state <= 5;
}

// visit(owner) for each such object.
template <class Visit> void ForEachPassOwner(const Core::EffectsPass& pass, Visit&& visit) {
    for (const auto& world : pass.worlds.worlds) {
        if (!world)
            continue;
        for (const vur::ziz::ObjectEntry& entry : world->objects) {
            vur::ziz::GameObject* owner = entry.IsValid() ? entry.object : nullptr;
            if (owner && (owner->flagWord & vur::ziz::ObjectFlags::Behaviour) &&
                World::Objects::LivePointer(owner))
                visit(owner);
        }
    }
}

} // namespace Engine::FX
