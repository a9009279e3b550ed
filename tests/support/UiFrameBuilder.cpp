#include "support/UiFrameBuilder.h"

#include <cstdint>
#include <utility>

namespace Karnwick::Testing {

Engine::Render::UIFrame::DrawState DrawStateOf(const Engine::Render::Vulkan::TextureSource& source) {
    Engine::Render::UIFrame::DrawState state;
    state.pixels = source.data;
    state.size = source.size;
    state.width = source.width;
    state.height = source.height;
    state.field0 = source.mipCount;
    state.field1 = source.blockClass;
    state.texture = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(source.version));
    state.flag0 = source.unversioned ? 1 : 0;
    state.flag1 = source.topLevelOnly ? 1 : 0;
    state.field2 = source.key;
    return state;
}

void AddQuads(Engine::Render::UIFrame& frame, const std::vector<UiQuad>& quads) {
    for (const UiQuad& quad : quads) {
        Engine::Render::UIFrame::DrawState state = DrawStateOf(quad.texture);
        Engine::Render::UIFrame::AddQuad(frame, state, quad.left, quad.top, quad.right, quad.bottom, 0.0f,
                                         0.0f, 1.0f, 1.0f, quad.colour, 0.0f);
    }
}

Engine::Render::UIFrameBuilder UiFiller(std::vector<UiQuad> quads) {
    return [quads = std::move(quads)](Engine::Render::UIFrame& frame) { AddQuads(frame, quads); };
}

} // namespace Karnwick::Testing
