#include "render/scene/FogVolumes.h"

#include <cstring>

namespace Engine::Render {
namespace {

FogState fogState;

} // namespace

FogState& Fog() {
    return fogState;
}

void ForgetFogWorld(const vur::ziz::WorldContainer* world) {
    if (!world || fogState.world != world)
        return;
    fogState.entries.clear();
    fogState.selected = nullptr;
    fogState.selectedObject = nullptr;
    fogState.world = nullptr;
}

void UpdateFogVolumes(const World::ViewFrame*, const vur::ziz::WorldContainer* world, int) {
    fogState.entries.clear();
    fogState.selected = nullptr;
    if (world != fogState.world) {
        fogState.selectedObject = nullptr;
        fogState.world = world;
    }
}

const FogRecord* FindFogRecord(const vur::ziz::GameObject* object) {
    if (!object)
        return fogState.selected ? &fogState.selected->record : nullptr;
    for (const FogVolumeEntry& entry : fogState.entries)
        if (entry.object == object)
            return &entry.record;
    return nullptr;
}

void CopyFogRecordIf(FogRecord& out, const FogRecord* source, bool allow) {
    if (source && allow && source->enabled)
        std::memcpy(&out, source, sizeof out);
    else
        out = FogRecord{};
}

} // namespace Engine::Render
