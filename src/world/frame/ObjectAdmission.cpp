// Admission of objects to the per-object update pass, with the part objects of animated owners.
#include "core/AppState.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::World {

namespace Flags = vur::ziz::ObjectFlags;

UpdatePassLookup UpdatePassObjectIndex(const FX::ObjectIndex& index, const vur::ziz::GameObject* object) {
    const std::optional<std::uint64_t> entry = index.Find(object);
    if (!entry)
        return {};
    return {true, *entry};
}

void ObjectUpdatePass::AddObject(vur::ziz::GameObject* object,
                                 const std::shared_ptr<vur::ziz::WorldContainer>* world, Entries& entries,
                                 FX::ObjectIndex& index, std::uint8_t nodeMode, const Admission& admission) {
    vur::ziz::GameObject* o = object;
    if (!Objects::IsLive(o))
        return;
    // A removed object is refused on its own account but still admitted as a part of an owner.
    if (!admission.partObject && o->state.removed)
        return;

    // The index stores positions in entries, so a new object is given the position that
    // emplace_back fills next; the two must grow together.
    const auto [at, added] = index.Insert(o, entries.size());
    bool newlyShown = false;
    if (added) {
        Entry& entry = entries.emplace_back();
        entry.object = o;
        entry.world = world;
        entry.token = Objects::TokenOf(o);
        entry.nodeMode = nodeMode;
        entry.savedTransform = o->worldTransform;
        entry.partObject = admission.partObject;
    } else {
        Entry& entry = entries[at];
        entry.partObject = entry.partObject || admission.partObject;
        // An object first admitted with mode 0 and now with mode 1 has its parts walked again,
        // because the earlier visit may have stopped at the hidden test below.
        newlyShown = nodeMode == 1 && entry.nodeMode == 0;
        entry.nodeMode = entry.nodeMode || nodeMode;
    }

    const bool firstGame = Core::CurrentGame() == 0;
    if (firstGame && admission.partObject) {
        auto& placements = entries[at].partPlacements;
        const std::pair<std::uint64_t, std::uint64_t> placement{admission.ownerEntry, admission.partIndex};
        if (std::find(placements.begin(), placements.end(), placement) == placements.end())
            placements.push_back(placement);
    }

    // This also ends the recursion: parts come in with mode 0, so a part already indexed goes no
    // further, even if part lists form a loop.
    if (!added && !newlyShown)
        return;
    if ((o->flagWord & Flags::Visual) || !(o->flagWord & Flags::Animated))
        return;
    if (nodeMode != 1 && o->state.hidden)
        return;

    std::uint64_t previous = at;
    const std::uint32_t count = o->ActiveBoneCount();
    for (std::uint32_t k = 0; k < count; ++k) {
        vur::ziz::GameObject* part = o->animation.partList.parts[k];
        AddObject(Objects::LivePointer(part), world, entries, index, 0, Admission{at, k, 1});
        if (!firstGame)
            continue;
        // Links the parts into a chain in list order: with the owner at entry 0 and parts at 1 and
        // 2, entry 1 depends on 0 and entry 2 on 1. A part that was not admitted is passed over,
        // and the next one depends on the last one found. Entries are reached by position because
        // the recursive call can reallocate the vector.
        const UpdatePassLookup found = UpdatePassObjectIndex(index, part);
        if (found.found && found.entry != previous) {
            entries[found.entry].dependencies.push_back(previous);
            previous = found.entry;
        }
    }
}

} // namespace Engine::World
