/*
 * Turns an image into one textured quad. Draw resolves the image to a record, describes its first
 * mip level, shrinks the rectangle to the image's aspect when asked, maps it to viewport
 * coordinates and adds the quad to the frame. It reads the fields as they stand at that moment, so
 * Arrange and direct field changes must come before the draw they should affect.
 */
#include "ui/widgets/Texture.h"

#include "menus/MenuImages.h"
#include "resources/textures/MipLayout.h"
#include "resources/textures/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

// The record's first level only, stamped with the menus' image generation.
Render::UIFrame::DrawState FirstLevelState(const Resource::Textures::Texture& record) {
    Render::UIFrame::DrawState state = Resource::Textures::DescribeMipLayout(record, true);
    if (state.data == nullptr)
        return state;
    if (state.mipCount > 1) {
        const std::uint64_t w = state.width;
        const std::uint64_t h = state.height;
        // Class 0 takes 4 bytes per pixel, the others 8 or 16 bytes per 4 x 4 block with partial
        // blocks rounded up: 100 x 50 in class 1 is 25 * 13 * 8 = 2600 bytes. The minimum below
        // keeps the size from growing past what was described.
        const std::uint64_t first =
            state.blockClass == 0 ? w * h * 4 : ((w + 3) / 4) * ((h + 3) / 4) * (state.blockClass == 1 ? 8 : 16);
        state.size = std::min(state.size, first);
        state.mipCount = 1;
        state.topLevelOnly = false;
    }
    state.version = Menu::ImageGeneration();
    state.unversioned = false;
    return state;
}

} // namespace

Size Texture::Measure(float) {
    return preferred;
}

void Texture::Arrange(const Rect& r) {
    rect = r;
}

bool Texture::IsVisible() const {
    return visible != 0;
}

void Texture::Draw(const DrawContext& context) {
    if (visible == 0 || context.frame == nullptr)
        return;
    const Resource::Textures::Texture* record = ResolveImage(image, context.loader);
    if (record == nullptr)
        return;
    Render::UIFrame::DrawState state = FirstLevelState(*record);
    if (state.data == nullptr)
        return;

    Rect r = rect;
    if (fitMode == 1) {
        const float tw = std::fabs(textureRect.w) * static_cast<float>(record->width);
        const float th = std::fabs(textureRect.h) * static_cast<float>(record->height);
        // The negated comparisons reject NaN as well as zero and negative sizes, so the divisions
        // below are sound.
        if (!(tw > 0.0f) || !(th > 0.0f) || !(r.w > 0.0f) || !(r.h > 0.0f))
            return;
        // The smaller scale wins, so neither side overflows. A 256 x 128 image in a 0.5 x 0.5
        // rectangle gives min(240 / 128, 320 / 256) = 1.25, hence 0.5 x 0.333, centred with 0.083
        // above and below.
        const float k = std::min(r.h * 480.0f / th, r.w * 640.0f / tw);
        const float w = k * tw / 640.0f;
        const float h = k * th / 480.0f;
        r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
    }

    const Rect& vp = context.viewport;
    const float x0 = vp.x + vp.w * r.x;
    const float y0 = vp.y + vp.h * r.y;
    const float x1 = x0 + vp.w * r.w;
    const float y1 = y0 + vp.h * r.h;

    const float opacity = context.opacity > 0.0f ? std::min(context.opacity, 1.0f) : 0.0f;
    // Adding 0.5 rounds to nearest: alpha 255 at opacity 0.5 becomes 128. Opacity is capped at 1,
    // so the result fits the eight bits it is shifted into.
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * opacity + 0.5f);
    const std::uint32_t argb = (alpha << 24) | (colour & 0x00FFFFFFu);

    const float u0 = textureRect.x;
    const float u1 = textureRect.x + textureRect.w;
    float v0 = textureRect.y;
    float v1 = textureRect.y + textureRect.h;
    if (image.kind == 0)
        std::swap(v0, v1); // game textures store their rows bottom up

    Render::UIFrame::AddQuad(*context.frame, state, x0, y0, x1, y1, u0, v0, u1, v1, argb, rotation);
}

Texture* AddTexture(ChildList& list, ImageSource image) {
    return list.Emplace<Texture>(image);
}

} // namespace Engine::UI
