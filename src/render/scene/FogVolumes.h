// The fog volumes around the camera: selected and blended once a frame, looked up by the draws.
#pragma once

#include "render/FogRecord.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {
struct ViewFrame;
}

namespace Engine::Render {

struct FogVolumeEntry {
    vur::ziz::GameObject* object = nullptr;
    const void* lightVisual = nullptr;
    FogRecord record;
    bool inside = false;
    bool fixed = false;
};

struct FogState {
    std::vector<FogVolumeEntry> entries; // rebuilt every frame
    const FogVolumeEntry* selected = nullptr;
    vur::ziz::GameObject* selectedObject = nullptr; // kept between frames
    const vur::ziz::WorldContainer* world = nullptr;
};

// The process-wide state (main thread).
FogState& Fog();
// Forgets the world of the last selection with its kept fog object and its list.
void ForgetFogWorld(const vur::ziz::WorldContainer* world);

// The frame's selection: empties the list; a new world forgets the kept fog object; without a world
// nothing more. The light visuals carry no fog parameters yet, so a world gives no volumes.
void UpdateFogVolumes(const World::ViewFrame* view, const vur::ziz::WorldContainer* world, int gameIndex);
// With an object, the record of its entry; without, the selected entry's record; null when absent.
const FogRecord* FindFogRecord(const vur::ziz::GameObject* object);
// The source's 20 bytes when it is enabled and allowed, else all zero.
void CopyFogRecordIf(FogRecord& out, const FogRecord* source, bool allow);

} // namespace Engine::Render
