// Generated geometry of the Direct3D 9 world (render-manager nodes, queued model geometry) reaches the
// device through one routine, DrawLayeredGeometry (declared with its submission record in
// render/dx9/world/WorldPasses.h): the streams are checked, the material picked (one material or an entry
// of a material list) and the geometry drawn once per layer with the layer rules (skipped layers, decals,
// two-pass layers, companion layers, fade passes). Each pass goes through DrawGeometryLayer, which takes
// the renderer-request path for request textures and the lit draw otherwise.
#pragma once

#include "core/math/Transform.h"
#include "render/FogRecord.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldPasses.h"

#include <cstdint>
#include <span>
#include <vector>

struct IDirect3DBaseTexture9;

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::World {
struct ViewProjection;
}

namespace Engine::Render {
struct Material;
struct MaterialLayer;
} // namespace Engine::Render

namespace Engine::Render::DX9 {

// The render-flag word a submission of 0 stands for.
inline constexpr std::uint32_t DefaultGeneratedRenderFlags = 0x0D22585F;
// The constant colour of an untextured layer whose colour source uses the vertex colours.
inline constexpr std::uint32_t UntexturedGeneratedColour = 0xFF8898B8u;

// What the passes of one layered draw share (checked streams, the picked material).
struct LayeredCall {
    vur::render::PcRenderContext* renderer = nullptr;
    const Material* material = nullptr;
    Math::Transform::Value camera = Math::Transform::Value::Identity();
    float fov = 1.5707964f;
    std::span<const float> positions;
    std::span<const float> uvs;
    std::span<const std::uint16_t> indices;
    std::span<const std::uint32_t> colours;
    std::span<const float> normals;
    std::span<const std::uint16_t> uvIndices;
    std::uint32_t renderFlags = DefaultGeneratedRenderFlags;
    PlacedTransform world;
    const FogRecord* fog = nullptr;
    std::uint8_t firstLayerAlpha = 0;
    std::uint8_t firstLayerAlphaEnabled = 0;
    int gameIndex = 0;
};

// One pass of a layer.
struct GeometryPass {
    const MaterialLayer* layer = nullptr; // none: an untextured pass
    std::uint32_t word = 7;               // render-mode word
    std::uint8_t alpha = 0xFF;            // the fixed alpha
    const float* uvMatrix = nullptr;
    const MaterialLayer* companion = nullptr;
    float scalar = 0.0f;
    std::uint8_t passAlphaReference = 0;
    std::uint8_t passAlphaReferenceEnabled = 0;
};

// Tests: one record a pass of the layered draws while a journal is set.
struct GeometryPassRecord {
    std::int32_t layer = -1; // the layer's index in its material; -1 for a pass without a layer
    std::uint32_t word = 0;
    std::uint8_t alphaReference = 0;
    std::uint8_t alpha = 0;
    float scalar = 0.0f;
    bool companion = false; // a companion record went with the pass
    bool request = false;   // the renderer-request path took it
    bool textured = false;
    std::uint32_t colour = 0;
    std::uint32_t colourCount = 0;
    std::uint32_t drawFlags = 0;
};
// Returns the journal set before.
std::vector<GeometryPassRecord>* SetGeometryPassJournal(std::vector<GeometryPassRecord>* journal);

// The checked call of a submission; false (nothing to draw) when the streams or the material refuse.
bool PrepareLayeredCall(vur::render::PcRenderContext* context, const LayeredGeometryDraw& draw, LayeredCall& out);
void DrawGeometryLayer(const LayeredCall& call, const GeometryPass& pass);

// The camera record of the view frame: its axes as rows 0-2, its position as row 3.
Math::Transform::Value ViewCameraRecord(const World::ViewProjection& view);

// A layer the layer loops pass over: render-mode bit 11, the second word's bit 16, or in the third game
// (index 2) texture generation 6.
bool LayerSkipped(const MaterialLayer& layer, int gameIndex);
// The layer's UV matrix (offsets 0) into m while its UV animation runs, and m; null otherwise.
const float* LayerUvMatrix(const MaterialLayer& layer, float (&m)[6]);

// The device texture of a texture key (following replacement links); none for 0, without a texture
// store or when the key does not resolve.
IDirect3DBaseTexture9* LayerDeviceTexture(std::uint32_t key);

// The constant colour of a pass by its colour source (render-mode bits 13-15); textured: the layer has a
// device texture or a request texture.
// Sources 0, 3, 5 and 6 also take the vertex colours (NodeUsesVertexColours).
std::uint32_t GeneratedConstantColour(std::uint32_t word, const Material* material, bool textured);

} // namespace Engine::Render::DX9
