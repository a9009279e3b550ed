/*
 * Goes through the objects in order and draws every one that has a material tree and whose graphic
 * tree is a text visual. Each such object passes through the same steps: its effects are
 * collected, its quads are built for the projection, its backdrop is drawn if it has one, and its
 * text batches follow on top. The scratch geometry, effects and backdrop are static and shared by
 * all objects, so one object's draws are issued before the next object refills them.
 */
#include "render/scene/WorldTextPass.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/nodes/NodeGeometry.h"
#include "render/scene/FrameGeometry.h"
#include "render/scene/ScreenGeometry.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"

#include <vector>

namespace Engine::Render {

void DrawWorldTexts(std::span<vur::ziz::GameObject* const> objects, const Text::WorldTextProjection& projection,
                    SceneFrame& frame) {
    // Reused from frame to frame (main thread): their lists only grow.
    static Text::WorldTextGeometry geometry;
    static std::vector<Text::WorldTextEffect> effects;
    static NodeGeometry backdrop;
    for (vur::ziz::GameObject* object : objects) {
        ObjectVisual* visual = object ? object->visual : nullptr;
        if (!visual || !visual->materialTree || !visual->graphicTree ||
            visual->graphicTree->type != Resource::GraphicTextVisual)
            continue;
        // The type test above is what makes this downcast valid.
        const auto& text = *static_cast<const World::TextVisual*>(visual->graphicTree);
        Text::CollectWorldTextEffects(text, effects);
        Text::BuildWorldTextQuads(projection, {object->resourceKey, visual->materialTree, &text, effects}, geometry);
        if (!geometry.backdropIndices.empty()) {
            // The scratch mesh still holds the last backdrop drawn, possibly another object's, so
            // it is emptied before being refilled.
            NodeGeometry::Clear(backdrop);
            AssignScreenPositions(geometry.backdropPositions, backdrop.positions);
            backdrop.uvs.assign(geometry.backdropUvs.begin(), geometry.backdropUvs.end());
            backdrop.colours.assign(geometry.backdropColours.begin(), geometry.backdropColours.end());
            backdrop.indices.assign(geometry.backdropIndices.begin(), geometry.backdropIndices.end());
            DrawScreenTextured(backdrop, UI::RoundedBoxTexture(), frame);
        }
        // Starts all null for each object, so no material of the previous text can leak into this
        // one; only the first pageCount entries are filled and passed on.
        Material* pages[Text::WorldTextGeometry::MaxPages] = {};
        for (std::uint32_t page = 0; page < geometry.pageCount; ++page)
            pages[page] = MaterialElement(visual->materialTree, page);
        Text::SubmitWorldTextBatches(projection, geometry.quads, geometry.pageCount,
                                     DrawScreenGeometryBatch{{pages, geometry.pageCount}, &frame});
    }
}

} // namespace Engine::Render
