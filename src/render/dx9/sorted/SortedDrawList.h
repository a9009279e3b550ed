// The sorted transparency list of the world frame: draws that must blend over everything opaque are
// queued while the main pass (and the particle pass) meet them and drawn by the sorted transparency pass,
// after the main pass: higher layer first, then far before near, then the later-queued first.
//
// Admission: at most 513 entries a frame (the front end's sorted-draw budget, shared with the other
// backend), none while its switch is off; the depth key is the bit pattern of 1/d shifted right by 18,
// where d is the depth of the transform stack's top (a draw at or behind the eye has key 0 and so counts
// as the farthest). Scene-flag bit 12 latches one admission attempt per object draw; the per-object draw
// clears it.
#pragma once

#include "render/dx9/sorted/SortedDrawEntry.h"

#include <cstdint>
#include <memory>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct ObjectDrawContext;
struct FrameQueues;

inline constexpr std::uint32_t SortedAdmissionLatch = 1u << 12;

// The depth key of a draw at view depth d; false when the budget is spent, switched off, or the key is
// 8192 or more (the entry is then not counted).
bool AdmitSortedDraw(float depth, std::uint16_t& key);

// Queues the object, drawn with `parent` (the caller's draw transform) and its object transform under the
// render flags, when the latch is clear and the budget admits it; a pose source makes the entry carry an
// animation child's pose. True when an entry was queued.
bool QueueSortedObjectDraw(const ObjectDrawContext& context, vur::ziz::GameObject* object,
                           const PlacedTransform& parent, const PlacedTransform& objectTransform,
                           std::uint32_t renderFlags, const SortedPoseSource* pose);

// A particle system's entry, admitted by the caller: the object (by token), a weak reference to its
// visual data, the force byte, its transforms, flags, layer and key; it takes the next sequence number.
void AppendSortedParticleEntry(FrameQueues& queues, vur::ziz::GameObject* object,
                               const std::shared_ptr<FX::Particles::Runtime>& visualData, std::uint8_t force,
                               const PlacedTransform& objectTransform, const PlacedTransform& stackMatrix,
                               std::uint32_t renderFlags, std::int32_t layer, std::uint16_t depthKey);

// The particle-system draw of a valid particle entry (its object live and still showing the entry's visual
// data), called with the entry's stack matrix on the transform stack and the object current. The particle
// pass installs it; without one particle entries draw nothing.
using SortedParticleDraw = void (*)(vur::render::PcRenderContext* context, const SortedDrawEntry& entry,
                                    vur::ziz::GameObject& object);
void SetSortedParticleDraw(SortedParticleDraw draw);
SortedParticleDraw CurrentSortedParticleDraw();

// The sorted transparency pass: the list moved out, sorted and drawn through the per-object draw of the
// context (object entries) or the particle-system draw (particle entries); the render-flag and scene-flag
// words and the transform stack's base are put back, the list, its budget and its layer are reset.
// Entries whose object died (or whose particle system changed) draw nothing.
void DrawSortedList(const ObjectDrawContext& context);

} // namespace Engine::Render::DX9
