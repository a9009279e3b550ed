// Drawing text into the UI frame, and the UI's font faces.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>
#include <string_view>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::UI {

struct TextContext {
    Render::UIFrame* frame = nullptr;
    Resource::GameResourceLoader* fontSource = nullptr;
    int reserved = 0;
    float aspect = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// The fields in their order; what they mean is the text drawer's.
struct TextStyle {
    float height = 0.0f;
    std::uint32_t colour = 0;
    bool flag = false;
    float f1 = 1.0f;
    int i1 = 1;
    float f2 = 0.0f;
    float f3 = 2.0f;
    float f4 = 2.0f;
    std::uint32_t shadowColour = 0xFF000000;
    int i2 = 0;
    int i3 = 0;
};

void DrawText(const TextContext& context, std::string_view text, float x, float y, const TextStyle& style,
              float maxWidth);

} // namespace Engine::UI
