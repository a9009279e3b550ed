// The second game's player shadow maps on the Direct3D 9 device. While the world frame draws, every mesh
// that casts into the player's shadow keeps a record of its triangles; at the end of the frame up to two
// lights are chosen around the player and, for each, the records that light shadows are drawn again from
// the light's point of view into its map, as depth (R16F maps) or into the depth surface alone (depth-
// texture maps). The receivers read the maps in the next frame's lit draws.
//
// The records stand in for the lit draw's own object-shadow records: the per-object draw's caster step
// keeps them here until the lit draw records them itself.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/world/GeometryBatch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// One drawn mesh of the frame that casts into the player's shadow.
struct ShadowMapDrawRecord {
    vur::ziz::GameObject* caster = nullptr; // the owner whose shadow controller applies
    vur::ziz::GameObject* drawn = nullptr;
    Math::Transform::Value world;
    Math::Transform::Flags worldFlags;
    std::uint32_t colour = 0;          // the draw's constant colour
    std::vector<BatchVertex> vertices; // the triangles in object space, three vertices each
};

// The frame's records: reused from frame to frame, recycled at the start of each world frame.
struct ShadowMapRecordPool {
    std::vector<ShadowMapDrawRecord> records;
    std::size_t inUse = 0;
    bool disabled = false;

    // The next record, emptied (null while disabled).
    ShadowMapDrawRecord* Acquire();
    void Recycle() { inUse = 0; }
};

ShadowMapRecordPool& ShadowMapRecords();

// Keeps the drawn mesh's triangles when it casts into its owner's player shadow (second game, shadows on).
void RecordShadowMapDraw(vur::ziz::GameObject& drawn, vur::ziz::GameObject& owner,
                         const Math::Transform::Value& world, const Math::Transform::Flags& worldFlags,
                         const std::vector<float>& positions, const std::vector<std::uint16_t>& indices);

// Chooses up to two lights for the player (their matrices and the light count go to the renderer's
// shadow-map fields) and, per light, the records it shadows; the light count.
std::uint32_t SelectShadowLights(std::array<std::vector<std::size_t>, 2>& lists,
                                 vur::render::PcRenderContext* context, const vur::ziz::GameObject& player);

// Flag-word bit of a drawn object whose records are loaded but not drawn into the maps.
inline constexpr std::uint32_t NotInShadowMaps = 1u << 23;

} // namespace Engine::Render::DX9
