// The first game's effect shapes (kind-11 effect modifiers) in the Vulkan scene: each shape switched on
// (none of its flag bits 24 to 27) is classified by its fade; class 1 captures the object as a sorted
// instance (while the sort capture is open), class 2 scatters billboards over the object's mesh and
// appends every batch with its material.
#pragma once

#include "core/math/Matrix4.h"
#include "resources/GraphicObjects.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <span>

namespace Engine::Render {

struct SubmissionRequest;

// One object's shapes as its submission has them: the draw transform, its matrices, the mesh record and
// the vertex positions it is drawn with (three floats a vertex of the record), the sequence, sort layer,
// depth key and view depth of its items, and where those items go.
struct EffectShapeDraw {
    const SubmissionRequest* request = nullptr;
    World::TransformValue transform;
    Math::Matrix4 objectToView = Math::Matrix4::Identity();
    const Resource::MeshRecord* record = nullptr;
    std::span<const float> positions;
    std::uint32_t visualFlags = 0;
    std::uint32_t sortLayer = 4;
    std::uint32_t sequence = 0;
    std::uint16_t sortDepthKey = 0;
    float depth = 0.0f;
    bool toUnsorted = false; // the items move to the scratch's unsortedItems
};

// Whether the object carries a kind-11 modifier with a payload and none of its flag bits 24 to 27.
bool HasSwitchedOnEffectShape(const vur::ziz::GameObject& object);
void SubmitEffectShapes(const EffectShapeDraw& draw);

} // namespace Engine::Render
