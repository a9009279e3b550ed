/*
 * Draws the trails listed for the frame and empties the list. SubmitTrails takes entries from the
 * end, has each trail's strips built into a scratch that lives across frames, and hands them to
 * DrawTrailStrip. That sets the material's layer flags, lends the strip's lists to the shared node
 * geometry and appends the mesh to the frame.
 */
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

// Trail layers are drawn with both of these switched on, and with 0x8 while the strip asks for it.
constexpr std::uint32_t TrailLayerFlags = 0x20 | 0x40;
constexpr std::uint32_t TrailStyleLayerFlag = 0x8;

// Kept from frame to frame so that drawing the trails allocates nothing once their sizes were seen.
struct TrailPassScratch {
    std::vector<C::TrailGeometry> strips;
    NodeGeometry geometry;
};

TrailPassScratch& Scratch() {
    static TrailPassScratch scratch;
    return scratch;
}

// Returns null for a strip without a material or with a material that has no layers, so the caller
// may take the front layer unchecked.
Material* TrailMaterial(const C::TrailGeometry& strip) {
    Resource::GraphicObject* object = strip.graphicObject;
    if (!object || object->type != Resource::GraphicMaterial)
        return nullptr;
    auto* material = static_cast<Material*>(object);
    return material->layers.empty() ? nullptr : material;
}

// The strip's lists are lent to the node geometry for the draw and taken back after it.
void LendStripLists(C::TrailGeometry& strip, NodeGeometry& geometry) {
    // Swapping moves no elements and undoes itself, so the same call both lends the lists and
    // takes them back.
    std::swap(strip.positions, geometry.positions);
    std::swap(strip.textureCoordinates, geometry.uvs);
    std::swap(strip.indices, geometry.indices);
}

void DrawTrailStrip(C::TrailGeometry& strip, const Math::Matrix4& viewProjection, SceneFrame& frame,
                    NodeGeometry& geometry) {
    Material* material = TrailMaterial(strip);
    if (!material)
        return;
    MaterialLayer& layer = material->layers.front();
    layer.layerFlags |= TrailLayerFlags;
    if (strip.style)
        layer.layerFlags |= TrailStyleLayerFlag;

    DrawPlacement placement;
    placement.transform = strip.transform.matrix;
    placement.flags = strip.transform.flags;
    placement.viewProjection = viewProjection;
    ObjectDrawOptions options;
    options.transparentPass = true;
    // Cleared before the swap, so nothing from the previous strip stays in the geometry.
    NodeGeometry::Clear(geometry);
    LendStripLists(strip, geometry);
    AppendMaterialMesh(geometry, material, placement, frame, false, options);
    LendStripLists(strip, geometry);

    // The material outlives the strip, so the style bit is removed before another strip can draw
    // with it. The two bits of TrailLayerFlags stay set.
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
        // Blanks the remaining copies of this trail so that it is drawn once: from A, B, A the
        // last A is drawn, the first becomes null, and B follows.
        for (std::uint32_t i = 0; i < list.count; ++i)
            if (list.entries[i] == entry)
                list.entries[i] = nullptr;
        const auto& trail = *static_cast<const C::Trail*>(entry);
        // The strip vector is reused between trails, so the loop goes by the returned count and
        // not by the vector's size.
        const std::size_t strips = C::BuildTrailGeometryInto(trail, &view, scratch.strips, 0);
        for (std::size_t k = 0; k < strips; ++k)
            DrawTrailStrip(scratch.strips[k], viewProjection, frame, scratch.geometry);
    }
}

} // namespace Engine::Render
