// The fog volumes around the camera: selected and blended once a frame, looked up by the draws.
//
// A fog volume is an active object of the world's light list whose light visual (type 2) has flag bit 21
// and light kind 3. Its light record carries the fog: colour, start (near distance), end (far distance),
// maximum (first parameter), fixed (flag bit 14), sub-volumes (the placements: a local frame with the box
// minimum in the three words and the maximum in the three values) and portals (the projectors: the
// neighbouring fog object bound to the key, and the position in the three values).
#pragma once

#include "render/FogRecord.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {
struct LightNode;
}

namespace Engine::World {
struct ViewFrustum;
}

namespace Engine::Render {

struct FogVolumeEntry {
    vur::ziz::GameObject* object = nullptr;
    const Resource::LightNode* lightVisual = nullptr;
    FogRecord record;
    bool inside = false;
    bool fixed = false;
};

struct FogState {
    std::vector<FogVolumeEntry> entries; // rebuilt every frame
    std::int32_t selected = -1;          // index into entries
    vur::ziz::GameObject* selectedObject = nullptr; // kept between frames
    const vur::ziz::WorldContainer* world = nullptr;
};

// The process-wide state (main thread).
FogState& Fog();
// Forgets the world of the last selection with its kept fog object and its list.
void ForgetFogWorld(const vur::ziz::WorldContainer* world);

// The light visual of a fog volume object, or null.
const Resource::LightNode* FogLightOf(const vur::ziz::GameObject& object);

// The frame's selection and blending (see above); without a world the list is emptied and nothing is
// selected. A new world forgets the kept fog object.
void UpdateFogVolumes(const World::ViewFrustum* view, const vur::ziz::WorldContainer* world, int gameIndex);
// UpdateFogVolumes for the session's current world seen through its view (camera object, else the view
// matrix) with its field of view; the frame's step before anything is drawn.
void UpdateCurrentWorldFog(int gameIndex);
// The view depth of a fog object's box along the line of sight towards its position (the box centre in
// the third game); 0 with the eye inside.
float FogViewDepth(const World::ViewFrustum& view, const vur::ziz::GameObject& object, int gameIndex);
// With an object, the record of its entry; without, the selected entry's record; null when absent.
const FogRecord* FindFogRecord(const vur::ziz::GameObject* object);
// The source's 20 bytes when it is enabled and allowed, else all zero.
void CopyFogRecordIf(FogRecord& out, const FogRecord* source, bool allow);

} // namespace Engine::Render
