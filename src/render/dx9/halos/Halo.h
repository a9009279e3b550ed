// Halos on Direct3D 9: the glow sprites of kind-32 modifiers. With "halo_occlusion_enabled" on, a halo
// registered during the frame is measured with occlusion queries (a small sprite drawn once through every
// depth and once depth-tested) and drawn by DrawRegistered faded by the visible fraction; a halo starts
// invisible and keeps its last fraction while no answer is ready. With the setting off halos are drawn at
// full strength at once, or queued until their container is drawn.
#pragma once

#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/halos/HaloDrawRecord.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct HaloQueryEntry;

// How a sprite is drawn: depth offset (the pull toward the camera the vertex program applies) and
// whether it is used.
struct SpriteOptions {
    float depthOffset = 0.0f;
    bool depthOffsetEnabled = false;
};

// A camera-facing sprite quad of side `size` at `position` in the world block's space, with the colour
// (its alpha replaced by the sprite's), the depth function and the options. Nothing for a sprite without a
// drawable material.
void DrawSprite(vur::render::PcRenderContext* context, const HaloDrawRecord& record, float size,
                std::uint32_t colour, D3DCMPFUNC depthFunction, const SpriteOptions& options);

namespace Halo {

// Pairs of queries a halo keeps in flight at most.
inline constexpr std::uint8_t PairsInFlight = 3;

// With a device, an enabled halo record and the setting on: the modifier's entry (six new queries when it
// is new) and its place in this frame's set.
void Register(vur::render::PcRenderContext* context, const World::Components::Modifier& modifier);
// A record for the modifier under the transform stack's top (the owner's world transform pushed, its
// position given): placed at the base offset moved the pull length toward the camera (not moved when the
// owner sits at the camera), with one flicker step. False without a sprite or halo record.
bool PrepareDrawRecord(vur::render::PcRenderContext* context, const World::Components::Modifier& modifier,
                       const Math::Vec3& ownerPosition, HaloDrawRecord& record);
// The record's sprite at its own size, full colour, depth LESSEQUAL; twice in the third game.
void DrawRecord(vur::render::PcRenderContext* context, const HaloDrawRecord& record);
// Setting off only: the record made under the owner's world transform, queued (queue set, or no frame
// open) or drawn now. The pushed transform is taken off again.
void DrawOrQueue(vur::render::PcRenderContext* context, const World::Components::Modifier& modifier, bool queue);
// Draws and removes every queued record whose object is the container; the others keep their order.
void DrawQueuedFor(vur::render::PcRenderContext* context, const vur::ziz::GameObject* container);
// One pair issued when fewer than three are in flight, then the oldest pair read: its fraction when both
// answered, else the last one.
void UpdateVisibility(vur::render::PcRenderContext* context, const World::Components::Modifier& modifier,
                      HaloQueryEntry& entry);
// The frame's pass: each registered halo measured and drawn at its fraction, entries of modifiers not
// registered this frame released, the set emptied.
void DrawRegistered(vur::render::PcRenderContext* context);
// The visible fraction of a registered modifier (0 when it has no entry).
float VisibleFraction(const vur::render::PcRenderContext* context, const World::Components::Modifier& modifier);

} // namespace Halo

} // namespace Engine::Render::DX9
