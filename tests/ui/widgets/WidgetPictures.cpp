/*
 * Builds one fixed page of widgets and checks a picture of it against colours worked out
 * beforehand. The constructor switches the global game index to 0, fills the page, then sets the
 * pointer and runs layout and update, so Draw only has to fetch the frame. ExpectWidgetScene does
 * not see the scene object: its table repeats the positions as canvas points, so a widget moved in
 * the constructor needs its spots moved too. The destructor puts the game index back.
 */
#include "WidgetPictures.h"

#include "core/AppState.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Karnwick::Testing {
namespace widget_scene {

using namespace Engine::UI;

// Centre of the second button: 0.4 + 0.15 / 2 and 0.3 + 0.15 / 2. The pointer and the expected
// colour both use it.
constexpr Point Hovered{0.475f, 0.375f};

std::uint32_t Channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Shift 24 is left out, so alpha is not compared. The casts keep the differences signed: 0x66
    // - 0x69 gives -3, not a huge unsigned number.
    for (const int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift))) > tolerance)
            return false;
    return true;
}

} // namespace widget_scene

using namespace widget_scene;

WidgetScene::WidgetScene(std::uint32_t width, std::uint32_t height) : savedGame_(Engine::Core::App().gameIndex) {
    Engine::Core::App().gameIndex = 0;
    for (const std::uint32_t id : {1u, 2u, 4u, 5u, 7u, 8u, 9u, 10u})
        images_.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);

    ChildList& widgets = page_.Widgets();
    AddTexture(widgets, {1, 1})->Arrange({0.05f, 0.02f, 0.4f, 0.2f});
    // Added after the texture, so it is drawn over it. The strip stays bare from x 0.05 to 0.1,
    // where the spot at 0.07 reads it.
    widgets.Emplace<Panel>()->rect = {0.1f, 0.05f, 0.3f, 0.15f};
    const float xs[3] = {0.1f, 0.4f, 0.7f};
    for (int i = 0; i < 3; ++i) {
        Button* button = AddImageButton(widgets, {1, 1});
        button->Arrange({xs[i], 0.3f, 0.15f, 0.15f});
        button->enabled = i == 2 ? 0 : 1;
    }
    SelectorStyle style;
    style.rect = {0.1f, 0.55f, 0.8f, 0.1f};
    style.arrowScale = 2.0f;
    style.textSize = 0.05f;
    // Option 0 has nothing before it, which gives the left arrow the same colour as the disabled
    // button.
    AddSelector(widgets, style, {"LOW", "MEDIUM", "HIGH"}, 0);
    Slider* slider = widgets.Emplace<Slider>();
    slider->Arrange({0.1f, 0.7f, 0.8f, 0.1f});
    slider->SetRange(0, 10);
    slider->SetValue(5);

    harness_ = std::make_unique<PageHarness>(page_, width, height);
    harness_->SetPointer(Hovered);
    harness_->Layout();
    harness_->Update();
}

WidgetScene::~WidgetScene() {
    // Released while the game index is still 0; page_ and images_ follow only after the old index
    // is back.
    harness_.reset();
    Engine::Core::App().gameIndex = savedGame_;
}

void WidgetScene::Draw(Engine::Render::UIFrame& frame) {
    frame = harness_->Draw();
}

void ExpectWidgetScene(std::uint32_t width, std::uint32_t height,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const Rect vp = CanvasViewport(width, height);
    struct Spot {
        const char* what;
        Point canvas;
        std::uint32_t colour;
        int tolerance;
    };
    // 0x96 black over white: 255 - 150 = 105.
    const Spot spots[] = {
        {"white strip beside the panel", {0.07f, 0.1f}, 0xFFFFFFFFu, 2},
        {"panel over white", {0.25f, 0.125f}, 0xFF696969u, 3},
        {"normal button", {0.175f, 0.375f}, 0xFFBCA07Au, 2},
        {"hovered button", Hovered, 0xFFFFFFFFu, 2},
        {"disabled button", {0.775f, 0.375f}, 0xFF666666u, 2},
        {"selector's left arrow at the first option", {0.125f, 0.6f}, 0xFF666666u, 2},
        {"selector's right arrow", {0.875f, 0.6f}, 0xFFBCA07Au, 2},
        // Track 0.125 .. 0.875 at y 0.7333 .. 0.7667; thumb (0.0375 wide, fitted to the full height) at
        // 0.125 + 0.7125 x 0.5 = 0.48125 .. 0.51875.
        {"slider thumb above the track", {0.5f, 0.71f}, 0xFFBCA07Au, 2},
        {"beside the thumb above the track", {0.3f, 0.71f}, 0xFF000000u, 2},
        {"slider track", {0.3f, 0.75f}, 0xFFBCA07Au, 2},
    };
    for (const Spot& spot : spots) {
        // The viewport is in fractions of the picture. If it covered the whole of a 1280 x 720
        // one, the panel spot (0.25, 0.125) would be pixel (320, 90); the cast drops a fractional
        // part.
        const auto x = static_cast<std::uint32_t>((vp.x + vp.w * spot.canvas.x) * static_cast<float>(width));
        const auto y = static_cast<std::uint32_t>((vp.y + vp.h * spot.canvas.y) * static_cast<float>(height));
        const std::uint32_t got = at(x, y);
        EXPECT_TRUE(Near(got, spot.colour, spot.tolerance))
            << spot.what << " at (" << x << ", " << y << "): 0x" << std::hex << got << ", expected 0x" << spot.colour;
    }
}

} // namespace Karnwick::Testing
