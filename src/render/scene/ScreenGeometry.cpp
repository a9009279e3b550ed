#include "render/scene/ScreenGeometry.h"

#include "render/scene/FrameGeometry.h"
#include "ui/icons/GamepadIcons.h"

namespace Engine::Render {

void DrawScreenGeometryBatch::operator()(std::uint32_t page, const ScreenGeometry& geometry,
                                         std::span<const std::uint16_t> indices, bool builtInImage) const {
    if (!frame || indices.empty())
        return;
    static NodeGeometry copy; // reused: its lists only grow
    NodeGeometry::Clear(copy);
    copy.positions.assign(geometry.positions.begin(), geometry.positions.end());
    copy.uvs.assign(geometry.uvs.begin(), geometry.uvs.end());
    copy.colours.assign(geometry.colours.begin(), geometry.colours.end());
    copy.indices.assign(indices.begin(), indices.end());
    if (builtInImage) {
        DrawScreenTextured(copy, Text::GamepadIconAtlas(), *frame);
    } else if (page < pages.size() && pages[page]) {
        DrawScreenMaterial(copy, pages[page], *frame, nullptr, 0);
    }
}

} // namespace Engine::Render
