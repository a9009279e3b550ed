// The transform an object is drawn with: its interpolated transform composed through the chain of
// skeleton owners it hangs on, then turned towards the camera by its view modifiers (kind 5, the axial
// billboard; kind 7, the object link) or by its visual's facing mode. Main thread, while drawing.
#pragma once

#include "render/InterpolationHistory.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Engine::World::Components {
struct Modifier;
}
namespace Engine::World {
struct ViewFrustum;
}

namespace Engine::Render::VisualState {

// The frame's camera: its axes in rows 0 to 2 and its position in row 3, then the horizontal and vertical
// view-extent factors of the frame's camera set-up.
struct DrawCamera {
    World::TransformValue transform;
    float extentX = 1.0f;
    float extentY = 1.0f;
};

// The transform the object is drawn with.
World::TransformValue WorldTransform(const vur::ziz::GameObject& object, const DrawCamera& camera);
// The transform of an object drawn as a piece of an owner (owner not null), or by itself.
World::TransformValue DrawTransform(const vur::ziz::GameObject& object, const DrawCamera& camera,
                                    const World::TransformValue& t, const vur::ziz::GameObject* owner,
                                    const World::TransformValue* ownerTransform);
// T turned by the object's view modifiers in two passes (the first skipped in the later games for an object
// whose second state byte is set, unless drawn relative to an owner).
World::TransformValue ApplyViewOrientation(const vur::ziz::GameObject& object, const DrawCamera& camera,
                                           const World::TransformValue& t, bool ownerRelative,
                                           const World::TransformValue* parentTransform,
                                           bool screenAlignedOnly);
// A kind-7 link's orientation of r (mode 0 screen plane, 1 silhouette disc, 2 aim from the target); false,
// with r in an unspecified state, when the link finds nothing to orient by.
bool ApplyLinkOrientation(World::TransformValue& r, const vur::ziz::GameObject& object,
                          const World::Components::Modifier& modifier, const DrawCamera& camera,
                          const World::TransformValue* parentTransform);
// Facing modes of a visual: 1 faces the camera position, 2 rides with the camera, others leave T.
World::TransformValue ApplyFacingMode(int mode, const DrawCamera& camera, const World::TransformValue& t);
World::TransformValue FaceCameraPosition(const DrawCamera& camera, const World::TransformValue& t);
World::TransformValue AttachToCamera(const DrawCamera& camera, const World::TransformValue& t);
// Draws an owner's bone objects: each of its first ActiveBoneCount parts that is registered and live gets
// its transform (the first game: the owner transform for a bone object of more than one bone, else its own
// world transform; the later games: its transform composed under the owner transform) and its distance
// byte, which picks its level of detail (the first game: its projected size in the view from that
// transform; the later games: 255). The callback draws it when it has more than one bone or the owner draws
// its bones (no object data read so far says so), its first state flag is clear and it has a visual.
// Nothing happens for an owner without animation state (flag 0x2) or an empty callback.
using BoneObjectDraw = std::function<void(vur::ziz::GameObject&, const World::TransformValue&)>;
void ForEachBoneObject(const vur::ziz::GameObject& owner, const World::TransformValue& ownerTransform,
                       const World::ViewFrustum& view, const BoneObjectDraw& draw);
// The palette entry at index when the palette holds it, else the object's live bone.
Interpolation::PaletteEntry PaletteBoneOrLive(std::uint32_t index,
                                              const std::vector<Interpolation::PaletteEntry>& palette,
                                              const vur::ziz::GameObject& object);

} // namespace Engine::Render::VisualState
