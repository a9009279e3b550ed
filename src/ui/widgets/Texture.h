// The image widget: one game texture, menu image or savepoint picture drawn as a textured quad over its
// rectangle, stretched or fitted with the image's aspect on the 640 x 480 virtual screen, tinted,
// rotated and cut to a texture rectangle. Buttons and panels draw their images through a temporary
// Texture. Menus create it with AddTexture.
#pragma once

#include "ui/widgets/Drawable.h"

#include <cstdint>

namespace Engine::UI {

class Texture : public Drawable {
public:
    Texture() = default;
    explicit Texture(ImageSource source) : image(source) {}

    ImageSource image;
    Rect rect;
    Size preferred;
    // 1 keeps the image's aspect inside the rectangle; any other value stretches it.
    std::uint32_t fitMode = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    float rotation = 0.0f; // degrees
    // The part of the image shown: u, v, du, dv.
    Rect textureRect{0.0f, 0.0f, 1.0f, 1.0f};
    std::uint8_t visible = 1;

    // The preferred size whatever the width.
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    bool IsVisible() const override;
    // Nothing when the image does not resolve, has no pixels or the fit leaves no area.
    void Draw(const DrawContext& context) override;
};

// Appends a Texture of the image with a zero rectangle and preferred size.
Texture* AddTexture(ChildList& list, ImageSource image);

} // namespace Engine::UI
