#include "render/scene/TrailPass.h"

#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/SceneTrails.h"
#include "render/scene/FrameGeometry.h"
#include "world/components/trails/Trail.h"

#include <utility>
#include <vector>

namespace Engine::Render {

namespace {

namespace C = World::Components;

// Trail layers are drawn with both of these switched on, and with 0x8 while the piece asks for it.
constexpr std::uint32_t TrailLayerFlags = 0x20 | 0x40;
constexpr std::uint32_t TrailStyleLayerFlag = 0x8;

// Kept from frame to frame so that drawing the trails allocates nothing once their sizes were seen.
struct TrailPassScratch {
    std::vector<C::TrailGeometry> pieces;
    NodeGeometry geometry;
};

TrailPassScratch& Scratch() {
    static TrailPassScratch scratch;
    return scratch;
}

Material* TrailMaterial(const C::TrailGeometry& piece) {
    Resource::GraphicObject* object = piece.graphicObject;
    if (!object || object->type != Resource::GraphicMaterial)
        return nullptr;
    auto* material = static_cast<Material*>(object);
    return material->layers.empty() ? nullptr : material;
}

// The piece's lists are lent to the node geometry for the draw and taken back after it.
void LendPieceLists(C::TrailGeometry& piece, NodeGeometry& geometry) {
    std::swap(piece.positions, geometry.positions);
    std::swap(piece.textureCoordinates, geometry.uvs);
    std::swap(piece.indices, geometry.indices);
}

void DrawTrailPiece(C::TrailGeometry& piece, const Math::Matrix4& viewProjection, SceneFrame& frame,
                    NodeGeometry& geometry) {
    Material* material = TrailMaterial(piece);
    if (!material)
        return;
    MaterialLayer& layer = material->layers.front();
    layer.layerFlags |= TrailLayerFlags;
    if (piece.style)
        layer.layerFlags |= TrailStyleLayerFlag;

    DrawPlacement placement;
    placement.transform = piece.transform.matrix;
    placement.flags = piece.transform.flags;
    placement.viewProjection = viewProjection;
    ObjectDrawOptions options;
    options.transparentPass = true;
    NodeGeometry::Clear(geometry);
    LendPieceLists(piece, geometry);
    AppendMaterialMesh(geometry, material, placement, frame, false, options);
    LendPieceLists(piece, geometry);

    layer.layerFlags &= ~TrailStyleLayerFlag;
}

} // namespace

void SubmitTrails(const Math::Vec3& viewVector, const Math::Matrix4& viewProjection, SceneFrame& frame) {
    SceneTrails& list = CurrentSceneTrails();
    if (!Config::CurrentSettings().video.vuzoEnabled) {
        list = {};
        return;
    }
    if (list.count != 0)
        frame.effectPassFlag = 1;
    TrailPassScratch& scratch = Scratch();
    const C::TrailView view{viewVector};
    while (list.count != 0) {
        const void* entry = list.entries[--list.count];
        list.entries[list.count] = nullptr;
        if (!entry)
            continue;
        for (std::uint32_t i = 0; i < list.count; ++i)
            if (list.entries[i] == entry)
                list.entries[i] = nullptr;
        const auto& trail = *static_cast<const C::Trail*>(entry);
        const std::size_t pieces = C::BuildTrailGeometryInto(trail, &view, scratch.pieces, 0);
        for (std::size_t k = 0; k < pieces; ++k)
            DrawTrailPiece(scratch.pieces[k], viewProjection, frame, scratch.geometry);
    }
}

} // namespace Engine::Render
