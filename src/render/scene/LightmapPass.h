// The lightmap pass: objects whose visual carries a lightmap texture and per-vertex lightmap data (a
// packed colour and a second texture coordinate in each secondary vertex element) are queued while the
// objects are submitted and drawn a second time, after them, with the lightmap multiplied over the scene.
#pragma once

#include "render/FogRecord.h"
#include "render/SceneFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Render {

struct ObjectVisual;

struct LightmapQueueEntry {
    std::shared_ptr<vur::ziz::GameObject> object; // empty when the object was not registered and live
    float objectToWorld[4][4] = {};
    float objectToClip[4][4] = {};
};
using LightmapQueue = std::vector<LightmapQueueEntry>;

// What the object submission records for the pass: the visual's depth-test bit (bit 24 of its flag
// word), whether fog applies, and the cull mode of the items.
struct LightmapDrawOptions {
    std::uint8_t visualFlag24 = 1;
    std::uint8_t fog = 1;
    std::uint32_t cullMode = 1;
};

// Appends an entry; a registered, live object is referenced by it, any other leaves it empty.
void QueueLightmapObject(LightmapQueue& queue, const vur::ziz::GameObject* object, const float (&objectToWorld)[4][4],
                         const float (&objectToClip)[4][4]);

// Draws the pass of every entry whose object is still live and has a visual, then empties the queue.
// fogBlock is the caller's scratch: each entry's fog is written into it before its draw (the record of
// the visual's fog object, else the fog around the camera; all zero when that is missing, disabled or
// "fog_enabled" is off).
void SubmitLightmapPasses(LightmapQueue& queue, const LightmapDrawOptions& options, FogRecord& fogBlock,
                          SceneFrame& frame);

// One lightmapped draw into the frame's late items; nothing when the mesh, the lightmap texture or the
// lightmap data is missing or does not match the mesh, or when no whole triangle lies inside the mesh.
void DrawLightmapPass(const ObjectVisual& visual, const Resource::MeshRecord* geometry,
                      const float (&objectToWorld)[4][4], const float (&objectToClip)[4][4],
                      const LightmapDrawOptions& options, const FogRecord& fogBlock, SceneFrame& frame);

// The visual's mesh (type 1), or the first mesh element of its list (type 4); null otherwise.
const Resource::MeshRecord* FindMeshGeometry(const ObjectVisual& visual);

} // namespace Engine::Render
