/*
 * Chooses the vertex colours of one object draw and leaves them in the renderer as a pointer and a
 * count. The pointer either borrows the visual's baked array or leads to the renderer's own
 * buffer, whose contents last until a later call fills it again.
 */
#include "render/dx9/objects/ObjectColours.h"

#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/GraphicObjects.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

constexpr std::uint32_t BakedColoursFlag = 1u << 6;
constexpr std::uint32_t VertexLitFlag = 1u << 5;

} // namespace

void PrepareVertexColours(vur::render::PcRenderContext& renderer, const ObjectVisual& visual,
                          const Resource::MeshRecord& mesh, std::uint32_t baseFlags) {
    VertexColours& colours = renderer.vertexColours;
    const std::vector<std::uint32_t>& baked = visual.instances;
    if ((baseFlags & BakedColoursFlag) && !baked.empty()) {
        colours.override = baked.data();
        colours.overrideCount = static_cast<std::uint32_t>(baked.size());
        renderer.flagWords.render &= ~VertexLitFlag;
        return;
    }
    // A negative vertex count is taken as zero, and the buffer's size caps the rest: 500 vertices
    // with room for 300 give 300.
    const std::size_t n =
        std::min<std::size_t>(colours.own.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    std::size_t filled = 0;
    if ((renderer.flagWords.render & BakedColoursFlag) && !baked.empty()) {
        renderer.flagWords.render &= ~VertexLitFlag;
        // A short baked list is not padded: 100 colours for 120 vertices give a count of 100.
        filled = std::min(baked.size(), n);
        std::copy_n(baked.begin(), filled, colours.own.begin());
    } else if (n > 0) {
        filled = n;
        std::fill_n(colours.own.begin(), n, 0u);
    }
    colours.override = colours.own.empty() ? nullptr : colours.own.data();
    colours.overrideCount = static_cast<std::uint32_t>(filled);
}

} // namespace Engine::Render::DX9
