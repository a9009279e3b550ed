/*
 * Turns a list of quads into draw calls on a UI frame, either at once or through a callback.
 */
#include "support/UiFrameBuilder.h"

#include <utility>

namespace Karnwick::Testing {

void AddQuads(Engine::Render::UIFrame& frame, const std::vector<UiQuad>& quads) {
    for (const UiQuad& quad : quads) {
        Engine::Render::UIFrame::DrawState state = quad.texture;
        Engine::Render::UIFrame::AddQuad(frame, state, quad.left, quad.top, quad.right, quad.bottom, 0.0f,
                                         0.0f, 1.0f, 1.0f, quad.colour, 0.0f);
    }
}

Engine::Render::UIFrameBuilder UiFiller(std::vector<UiQuad> quads) {
    // The callback owns its quads, so it can run again after the caller's list is gone.
    return [quads = std::move(quads)](Engine::Render::UIFrame& frame) { AddQuads(frame, quads); };
}

} // namespace Karnwick::Testing
