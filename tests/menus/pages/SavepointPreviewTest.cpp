// The first game's savepoint picture: a panel frame 0.225 s x 0.25 s around the canvas centre of its
// rectangle and the picture inside it without the image's top and bottom eighths, s the smaller of four
// times the height and the width over 0.225.
#include "menus/pages/SavepointPreview.h"

#include "core/AppState.h"
#include "core/UIFrame.h"
#include "support/GameConfigScope.h"
#include "support/MenuImageDouble.h"
#include "ui/DrawContext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace UI = Engine::UI;

struct Box {
    float left, top, right, bottom;
};

// The bounds of the quad's positions and of its texture coordinates.
std::pair<Box, Box> QuadAt(const Engine::Render::UIFrame& frame, std::size_t quad) {
    Box at{1e9f, 1e9f, -1e9f, -1e9f};
    Box uv = at;
    for (std::size_t i = quad * 6; i < quad * 6 + 6; ++i) {
        const Engine::Render::UIFrame::Vertex& v = frame.vertices.at(i);
        at = {std::min(at.left, v.x), std::min(at.top, v.y), std::max(at.right, v.x),
              std::max(at.bottom, v.y)};
        uv = {std::min(uv.left, v.u), std::min(uv.top, v.v), std::max(uv.right, v.u),
              std::max(uv.bottom, v.v)};
    }
    return {at, uv};
}

void ExpectBox(const Box& box, const Box& expected) {
    EXPECT_NEAR(box.left, expected.left, 1e-4f);
    EXPECT_NEAR(box.top, expected.top, 1e-4f);
    EXPECT_NEAR(box.right, expected.right, 1e-4f);
    EXPECT_NEAR(box.bottom, expected.bottom, 1e-4f);
}

TEST(SavepointPreview, TheFrameAndThePictureScaleWithTheSmallerSide) {
    Karnwick::Testing::GameConfigScope config;
    Engine::Core::App().gameIndex = 0;
    Karnwick::Testing::MenuImageDouble images;
    images.AddMenuImage(2, 8, 8, 0xFFFFFFFFu);
    images.AddSavepointImage(5, 8, 8, 0xFFFF0000u, 0xFF0000FFu);
    struct Case {
        UI::Rect rect;
        Box frame;
        Box picture;
    };
    // (0.25, 0.25, 0.45, 0.3): s = min(1.2, 2) = 1.2, centre (0.475, 0.4).
    // (0.1, 0.1, 0.1125, 0.5): s = min(2, 0.5) = 0.5, centre (0.15625, 0.35).
    const Case cases[] = {
        {{0.25f, 0.25f, 0.45f, 0.3f}, {0.34f, 0.25f, 0.61f, 0.55f}, {0.386875f, 0.3025f, 0.566875f, 0.5025f}},
        {{0.1f, 0.1f, 0.1125f, 0.5f},
         {0.1f, 0.2875f, 0.2125f, 0.4125f},
         {0.11953125f, 0.309375f, 0.19453125f, 0.39270835f}},
    };
    for (const Case& c : cases) {
        UI::HollowmereSavepointPreview preview(5);
        EXPECT_EQ(preview.Measure(1.0f).w, 0.225f);
        EXPECT_EQ(preview.Measure(1.0f).h, 0.3f);
        preview.SetRect(c.rect);
        Engine::Render::UIFrame frame;
        frame.width = 640;
        frame.height = 480;
        const UI::DrawContext context{&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f};
        preview.Draw(context);
        ASSERT_EQ(frame.vertices.size(), 12u);
        ExpectBox(QuadAt(frame, 0).first, c.frame);
        const auto [picture, uv] = QuadAt(frame, 1);
        ExpectBox(picture, c.picture);
        EXPECT_NEAR(uv.top, 0.125f, 1e-5f);
        EXPECT_NEAR(uv.bottom, 0.875f, 1e-5f);
        EXPECT_NEAR(uv.left, 0.0f, 1e-5f);
        EXPECT_NEAR(uv.right, 1.0f, 1e-5f);
    }
    EXPECT_EQ(UI::HollowmereSavepointPreview(42).Number(), 99);
    EXPECT_EQ(UI::HollowmereSavepointPreview(-1).Number(), 99);
    EXPECT_EQ(UI::HollowmereSavepointPreview(41).Number(), 41);
}

} // namespace
