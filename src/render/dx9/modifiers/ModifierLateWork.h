// The object's modifiers as the per-object draw and the world frame see them around a draw:
// NoteModifierObject gathers the render parameters of an object (and starts its vision effect),
// QueueObjectLateWork turns its effect modifiers into sorted entries, immediate effect draws and queued
// geometry, and ends a vision effect. A modifier with any of bits 24 to 27 set is switched off for both.
#pragma once

#include "render/dx9/modifiers/ModifierCapture.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/dx9/objects/RenderParameterSet.h"

#include <cstdint>

namespace Engine::Resource {
struct MeshRecord;
}
namespace Engine::World::Components {
struct ValueAnimator;
}

namespace Engine::Render::DX9 {

// A render-parameter record of a modifier: the layer slot (0 to 9; others are ignored), a u and a v
// offset each with its set byte, an alpha with its set byte, and the flag telling that offsets are given.
struct RenderParameterRecord {
    std::uint32_t slot = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::uint8_t uSet = 0;
    std::uint8_t vSet = 0;
    std::uint8_t alpha = 0;
    std::uint8_t alphaSet = 0;
    std::uint8_t offsetsPresent = 0;
};
// A value animator's outputs as a record: its value is the slot, output A the u offset, output B the v
// offset, the frame index the alpha, each with its valid byte, and its changed byte the flag.
RenderParameterRecord RenderParameterRecordOf(const World::Components::ValueAnimator& animator);
// The record's set values copied into the set's slot; nothing for a slot above 9.
void AccumulateRenderParameters(const RenderParameterRecord& record, RenderParameterSet& set);

// False only when a vision effect (a render-effect selector of type 6, second and third games; in the
// third only once the late phase began) cannot be prepared; the modifiers after it are not looked at.
bool NoteModifierObject(ModifierCapture& capture, vur::ziz::GameObject* object, RenderParameterSet& set);

// The draw sources of an object's late work: its mesh and the positions kept for its effects.
struct LateWorkSources {
    const Resource::MeshRecord* mesh = nullptr;
    const std::vector<float>* positions = nullptr;
};

void QueueObjectLateWork(ModifierCapture& capture, vur::ziz::GameObject* object, RenderParameterSet& set,
                         const PlacedTransform& objectMatrix, const LateWorkSources& sources,
                         const PlacedTransform* transformOverride, const SortedPoseSource* pose);

} // namespace Engine::Render::DX9
