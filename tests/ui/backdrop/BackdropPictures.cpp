/*
 * Draws a scene with a text backdrop, predicts where the backdrop's box must land, and samples
 * pixels to compare the two. Drawing and prediction share the same icon constants and bar
 * rectangle, so a change to either moves both. The check reads pixels through a callback and so
 * does not depend on the renderer. The expected shade assumes that the caller has set the backdrop
 * to 40 % before drawing.
 */
#include "BackdropPictures.h"

#include "input/Bindings.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/icons/GamepadIcons.h"

#include <algorithm>
#include <cmath>

namespace Karnwick::Testing {
namespace {

// The icons' size argument, their centres (frame fractions) and the bar's rows and columns in pixels.
constexpr float IconSize = 2.4f; // 40 x 2.4 / 480 = a fifth of the frame's height
constexpr float IconCentreY = 0.3f;
constexpr float IconCentresX[] = {0.2f, 0.4f, 0.6f, 0.8f};

struct Bar {
    float left, top, right, bottom;
};
// Rounds to whole pixels so that the bar's edges fall between pixels and its inside is pure white.
// At 320 x 120 it spans x 64 to 256 and y 72 to 87.
Bar BarOf(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    return {std::round(w / 5), std::round(h * 0.6f), std::round(w * 4 / 5),
            std::round(h * 0.6f) + std::round(h / 8)};
}

::testing::AssertionResult BackdropNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    // Compares the three low bytes one by one and ignores alpha, so expected colours can be
    // written without it.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

void DrawBackdropScene(Engine::Render::UIFrame& frame) {
    Engine::Render::UIFrame::AddBar(frame, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
    Engine::UI::DrawOverBackdrop(frame, [](Engine::Render::UIFrame& scratch) {
        const Engine::UI::DrawContext context{&scratch, nullptr, {0, 0, 1, 1}, 1.0f};
        const std::uint32_t buttons[] = {0, 1, 2, 3}; // south, east, west, north
        for (std::size_t i = 0; i < 4; ++i)
            Engine::Text::DrawGamepadIcon(context, Engine::Input::GamepadButtonBinding{buttons[i]},
                                          IconCentresX[i], IconCentreY, IconSize, 1.0f, 0xFFFFFFFFu);
        const Bar bar = BarOf(scratch.width, scratch.height);
        const float w = static_cast<float>(scratch.width), h = static_cast<float>(scratch.height);
        Engine::Render::UIFrame::AddBar(scratch, bar.left / w, bar.top / h, (bar.right - bar.left) / w,
                                        (bar.bottom - bar.top) / h, 1, 0xFFFFFFFFu);
    });
}

// At 320 x 120 an icon is 48 x 24 and the bar 15 high, so the tallest is 24 and the padding 11 by
// 3. The icons reach from 40 to 280, wider than the bar, and start at y 24. The box is therefore
// (29, 21) to (291, 90) with a radius of 7.
BackdropBox BackdropSceneBox(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // An icon is 40 x size / 640 of the width by 40 x size / 480 of the height.
    const float iconW = 40 * IconSize / 640 * w, iconH = 40 * IconSize / 480 * h;
    const Bar bar = BarOf(width, height);
    const float tallest = std::max(iconH, bar.bottom - bar.top);
    const float padX = std::round(tallest * 0.45f), padY = std::round(tallest * 0.12f);
    const float left = std::min(IconCentresX[0] * w - iconW / 2, bar.left);
    const float right = std::max(IconCentresX[3] * w + iconW / 2, bar.right);
    const float top = IconCentreY * h - iconH / 2;
    return {left - padX, top - padY, right + padX, bar.bottom + padY, std::round(tallest * 0.3f)};
}

void ExpectBackdropScene(std::uint32_t width, std::uint32_t height,
                         const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const BackdropBox box = BackdropSceneBox(width, height);
    const Bar bar = BarOf(width, height);
    // Drops the fraction to pick a pixel. Coordinates must not be negative, since converting a
    // negative float to an unsigned integer is undefined.
    const auto pixel = [&](float x, float y) {
        return at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    };
    // At 320 x 120 this is row 55, in the gap between the icons, which end at 48, and the bar,
    // which starts at 72.
    const float middleY = (box.top + box.bottom) / 2;
    const float barY = (bar.top + bar.bottom) / 2;
    constexpr std::uint32_t White = 0xFFFFFF, Shaded = 0x999999; // 255 x (1 - 0.4) = 153
    EXPECT_TRUE(BackdropNear(pixel(box.left - 3, middleY), White, 2)) << "left of the box";
    EXPECT_TRUE(BackdropNear(pixel(box.right + 2, middleY), White, 2)) << "right of the box";
    EXPECT_TRUE(BackdropNear(pixel(box.left + 2, middleY), Shaded, 3)) << "the box's left padding";
    EXPECT_TRUE(BackdropNear(pixel(box.right - 3, barY), Shaded, 3)) << "the box's right padding";
    EXPECT_TRUE(BackdropNear(pixel((bar.left + bar.right) / 2, box.top + 1), Shaded, 3))
        << "the box's top padding";
    EXPECT_TRUE(BackdropNear(pixel((bar.left + bar.right) / 2, box.bottom - 2), Shaded, 3))
        << "the box's bottom padding";
    EXPECT_TRUE(BackdropNear(pixel((bar.left + bar.right) / 2, bar.top - 2), Shaded, 3))
        << "between the icons and the bar";
    EXPECT_TRUE(BackdropNear(pixel((bar.left + bar.right) / 2, barY), White, 2)) << "the bar over the box";
    // At 320 x 120 this pixel's centre is about 9.2 from the corner's centre, beyond the radius of
    // 7, so the white frame shows through.
    EXPECT_TRUE(BackdropNear(pixel(box.left + 0.5f, box.top + 0.5f), White, 24)) << "the rounded corner";
}

} // namespace Karnwick::Testing
