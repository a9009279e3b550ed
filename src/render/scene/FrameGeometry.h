// Geometry that is not cached scene geometry reaches the scene frame through these appends: a mesh of
// generated node geometry, a list of quads, or screen-space geometry. Each expands its material into
// material records first and takes them back when no draw item results.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "render/SceneFrame.h"
#include "render/nodes/NodeGeometry.h"
#include "render/scene/MaterialPasses.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render {

// Generated geometry (render-manager nodes, effects) is the render nodes' record: its `flag` set means the
// colours are already in the renderers' order (else 0xAARRGGBB).
using NodeGeometry = vur::ziz::NodeGeometry;

// An object's placement and the view-projection it is drawn with.
struct DrawPlacement {
    Math::Transform::Value transform = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
    Math::Matrix4 viewProjection = Math::Matrix4::Identity();
};

// The pixel-to-clip matrix of a W x H viewport: pixel (x, y) lands at (2x/W - 1, 2y/H - 1).
Math::Matrix4 PixelToClip(std::uint32_t width, std::uint32_t height);

// Appends the geometry for an item whose material range is set: vertices, indices (triangles with an
// index out of range skipped; UV indices split vertices that need two coordinates) and, when any index
// results, the item. Nothing without indices or material records.
void AppendMesh(const NodeGeometry& geometry, const DrawPlacement& placement, SceneFrame& frame, DrawItem& item);
void AppendMaterialMesh(const NodeGeometry& geometry, Material* material, const DrawPlacement& placement,
                        SceneFrame& frame, bool force, const ObjectDrawOptions& options);
void AppendQuads(const BillboardQuad* quads, std::uint32_t count, Material* material,
                 const DrawPlacement& placement, SceneFrame& frame);

// Screen space: geometry in pixels of the frame's viewport. layerAlphas (count entries, may be null)
// override the alpha of layers with flag 0x400. layerGeometry (by layer index; null entries and layers
// past it draw the geometry) gives layers geometry of their own, each layer then an item of its own.
void DrawScreenMaterial(const NodeGeometry& geometry, Material* layers, SceneFrame& frame,
                        const std::uint8_t* layerAlphas, std::size_t layerAlphaCount,
                        std::span<const NodeGeometry* const> layerGeometry = {});
void DrawScreenTextured(const NodeGeometry& geometry, const TextureBinding& texture, SceneFrame& frame);
// colour is 0xAARRGGBB unless rendererOrder.
void DrawScreenFlat(const std::vector<float>& positions, const std::vector<std::uint16_t>& indices,
                    std::uint32_t colour, bool rendererOrder, SceneFrame& frame);

// The second pass of the item's cutout records: for each, a record without cutout, depth write, bias
// or blend in class 2, and an item drawing just that record.
void DuplicateCutoutRecords(SceneFrame& frame, const DrawItem& item);

} // namespace Engine::Render
