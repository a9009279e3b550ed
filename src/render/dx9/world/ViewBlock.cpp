/*
 * Copies the context's view frame into a draw camera and works out the viewport's top-left corner
 * on the view plane. Without a context or view the corner stays at (-1, 1) and the transform keeps
 * its defaults.
 */
#include "render/dx9/world/ViewBlock.h"

#include "render/dx9/PcRenderContext.h"
#include "world/view/ViewProjection.h"

namespace Engine::Render::DX9 {

VisualState::DrawCamera FrameViewBlock(const vur::render::PcRenderContext* context) {
    VisualState::DrawCamera block;
    block.extentX = -1.0f;
    block.extentY = 1.0f;
    const World::ViewProjection* view = context ? context->viewFrame : nullptr;
    if (!view)
        return block;
    const World::ViewFrame& frame = view->frame;
    Math::Transform::Value& camera = block.transform.matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            camera.m[r][c] = frame.rows[r][c];
    // The frame's position has the opposite sign to the eye in row 3.
    camera.SetTranslation({-frame.position[0], -frame.position[1], -frame.position[2]});
    block.transform.flags = frame.flags;
    // Keeps the camera just copied and avoids dividing by zero.
    if (view->horizontalScale == 0.0f || view->verticalScale == 0.0f)
        return block;
    const float halfWidth = static_cast<float>(view->width) * 0.5f;
    const float halfHeight = static_cast<float>(view->height) * 0.5f;
    const float left = view->perspective ? static_cast<float>(view->viewportOrigin[0]) : 0.0f;
    const float top = view->perspective ? static_cast<float>(view->viewportOrigin[1]) : 0.0f;
    // With width 1280, left 0 and scale 640 this is (0 - 640) / 640 = -1.
    block.extentX = (left - halfWidth) / view->horizontalScale;
    block.extentY = (halfHeight - top) / view->verticalScale;
    return block;
}

} // namespace Engine::Render::DX9
