/*
 * Changes which records and visual data a part holds while keeping use counts balanced. Group
 * records are counted by their users, and a visual gives its trees back only while it is marked as
 * owning them.
 */
#include "world/hierarchy/SharedPartData.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::World {

namespace Flags = vur::ziz::ObjectFlags;

void ReleaseSharedData(vur::ziz::GameObject& part) {
    part.ReleasePartsRecord();
}

void ResetOwnData(vur::ziz::GameObject& part) {
    part.behaviour = vur::ziz::BehaviourHeader{};
    part.aiProperties = vur::ziz::AiProperties{};
    part.flagWord |= Flags::Behaviour;
}

void ShareGroupRecord(vur::ziz::GameObject& part, vur::ziz::PartsRecord& record) {
    // Sharing the record already held must not count a second use.
    if (part.resourceSlots.partsRecord == &record)
        return;
    // The new use is counted before the old record is released, so the new one already has this
    // part's use during that release.
    ++record.useCount;
    part.ReleasePartsRecord();
    part.resourceSlots.partsRecord = &record;
    part.flagWord |= Flags::PartsRecord;
}

void StripPartVisual(vur::ziz::GameObject& part) {
    Render::ObjectVisual* visual = part.visual;
    if (!visual)
        return;
    if (visual->emitterSet) {
        FX::Particles::EmitterSet::Shutdown(visual->emitterSet.get());
        visual->emitterSet.reset();
    }
    // Trees that are not owned are merely forgotten below, without giving back a use.
    if (visual->treesOwned) {
        ReleaseGraphicTree(visual->graphicTree);
        ReleaseGraphicTree(visual->materialTree);
        visual->treesOwned = 0;
    }
    visual->graphicTree = nullptr;
    visual->materialTree = nullptr;
    visual->graphicValue = 0;
    std::vector<std::uint64_t>().swap(visual->entries);
}

} // namespace Engine::World
