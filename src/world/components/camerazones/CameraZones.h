// The camera-zone pass: once per fixed step, after the effects, the displayed world's camera picks the
// post-FX volume it is in (blending two volumes inside a portal between them), the distance post-FX
// records follow their targets, and the boundaries the camera crosses fire their timed colour effects.
#pragma once

#include "fx/ObjectIndex.h"
#include "world/components/camerazones/ZoneRecords.h"

#include <memory>
#include <memory_resource>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World::Components {

// The world's camera: its camera object's translation and minus the second rotation row of its world
// matrix; without a live camera object, the same of the world's view matrix.
CameraRecord BuildCameraRecord(const vur::ziz::WorldContainer& world);

// How far the view turns away from the shape's axis, in [0, 1]; 0.5 for a view vector of no length.
float ViewAngleFactor(const CameraRecord& camera, std::uint32_t shape);

// Applies the settings of the volume that holds the camera (blended with its neighbour inside a shared
// portal); false when no volume of the world holds it.
bool FindCameraZone(const vur::ziz::WorldContainer& world, const CameraRecord& camera);

// One step of a boundary for its owner and the camera.
void UpdatePostFxBoundary(PostFxBoundary& record, const vur::ziz::GameObject& owner,
                          const CameraRecord& camera, float dt);

// Applies every distance post-FX record by its owner's distance to its target; entries whose owner is
// gone or no longer holds the modifier leave the list.
void UpdateDistancePostFx();

// An object the pass reached: with the camera it is tested against, and whether it was reached as a
// child of another.
struct ZoneEntry {
    std::shared_ptr<vur::ziz::GameObject> object;
    CameraRecord camera;
    bool reachedThroughParent = false;
};
using ZoneEntries = std::pmr::vector<ZoneEntry>;

// Gathers the object, its children and the objects its particles follow once each, keeping those that
// can hold a boundary. The index maps a gathered object to its entry.
void GatherZoneObjects(vur::ziz::GameObject* object, const CameraRecord& camera, bool viaViewList,
                       bool reachedThroughParent, ZoneEntries& entries, FX::ObjectIndex& index,
                       bool requireListed);

// The pass over the step's worlds; nothing for a step that is not positive and finite, or before the
// screen effects are active.
void UpdateCameraZones(std::span<const std::shared_ptr<vur::ziz::WorldContainer>> worlds, float dt);

} // namespace Engine::World::Components
