/*
 * Copies a batch of screen triangles into a reused node geometry with flattened depth, then draws
 * it with the built-in image or, failing that, the material of its page.
 */
#include "render/scene/ScreenGeometry.h"

#include "render/scene/FrameGeometry.h"
#include "ui/icons/GamepadIcons.h"

namespace Engine::Render {

void AssignScreenPositions(std::span<const float> positions, std::vector<float>& out) {
    // An incomplete last vertex is dropped: 8 floats give 6, and the loop below stops after the
    // second vertex.
    out.resize(positions.size() / 3 * 3);
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        out[i] = positions[i];
        out[i + 1] = positions[i + 1];
        out[i + 2] = 0.0f;
    }
}

void DrawScreenGeometryBatch::operator()(std::uint32_t page, const ScreenGeometry& geometry,
                                         std::span<const std::uint16_t> indices, bool builtInImage) const {
    if (!frame || indices.empty())
        return;
    static NodeGeometry copy; // reused: its lists only grow
    NodeGeometry::Clear(copy);
    AssignScreenPositions(geometry.positions, copy.positions);
    copy.uvs.assign(geometry.uvs.begin(), geometry.uvs.end());
    copy.colours.assign(geometry.colours.begin(), geometry.colours.end());
    copy.indices.assign(indices.begin(), indices.end());
    // The built-in image is tested first, so the page number is not looked at for such a batch.
    if (builtInImage) {
        DrawScreenTextured(copy, Text::GamepadIconAtlas(), *frame);
    } else if (page < pages.size() && pages[page]) {
        DrawScreenMaterial(copy, pages[page], *frame, nullptr, 0);
    }
}

} // namespace Engine::Render
