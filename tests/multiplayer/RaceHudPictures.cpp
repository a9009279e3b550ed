#include "RaceHudPictures.h"

#include "core/AppState.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHud.h"
#include "resources/textures/TextureStore.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "support/RaceSnapshots.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace mp = Engine::Multiplayer;
namespace tx = Engine::Resource::Textures;

constexpr std::uint32_t PlainKey = 0xcb000fbfu;
constexpr int TextGrey = 0xEB; // the third game's text colour, 0xFFEBEBEB

// The race of the picture as the tracker mirrors it.
void SetUpRace(HudPicture picture) {
    mp::ResetRaceState();
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    const mp::RaceSnapshot loading =
        LoadingRaceSnapshot(picture == HudPicture::Solo ? "dv-sprint-1" : "dv-marathon-1");
    ASSERT_TRUE(tracker.Begin(loading, 0));
    if (picture == HudPicture::Loading)
        return;
    mp::RaceSnapshot racing = loading;
    racing.phase = mp::RacePhase::Racing;
    racing.serverTimeMs = 1000;
    mp::RaceEvents events;
    tracker.ApplySnapshot(racing, true, events, true);
    if (picture == HudPicture::Solo) {
        // Only its existence counts for the display.
        mp::SoloRaceState() = std::make_unique<mp::RaceState>(mp::RaceMode::Solo, mp::RaceRules{});
        racing.players[0].checkpoint = 1;
        racing.players[0].sectionProgress = 30;
        tracker.ApplySnapshot(racing, true, events, true);
        return;
    }
    // Three traps sent from the first section (ids 1, 2, 3); the opponent springs trap 2 and sends one
    // back, which arms the warning for five seconds.
    const std::uint32_t world = mp::SectionTable()[tracker.Route()[0]].currentWorldKey;
    for (const std::uint32_t n : {0u, 1u, 2u})
        tracker.HandleRaceEvent(world, mp::SwitchPulledCode | n);
    mp::RaceSnapshot later = tracker.Snapshot();
    later.players[0].checkpoint = 2;
    later.players[0].sectionProgress = 45;
    later.players[1].sectionProgress = 60;
    events.acknowledgements.push_back({later.raceId, 1, 2, 0, 0});
    events.deliveries.push_back({later.raceId, 1, 5, 1, 0});
    tracker.ApplySnapshot(later, true, events, true);
}

// A channel of `colour` (0xAARRGGBB) over `below` with the colour's alpha.
int Over(std::uint32_t colour, int shift, int below) {
    const int alpha = static_cast<int>(colour >> 24);
    const int value = static_cast<int>(colour >> shift & 0xFF);
    return static_cast<int>(std::lround((value * alpha + below * (255 - alpha)) / 255.0));
}

void ExpectColour(std::uint32_t pixel, int r, int g, int b, const std::string& what) {
    constexpr int Tolerance = 6;
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), r, Tolerance) << what;
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), g, Tolerance) << what;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), b, Tolerance) << what;
}

} // namespace

RaceHudScene::RaceHudScene(HudPicture picture, std::uint32_t width, std::uint32_t height)
    : picture_(picture), width_(width), height_(height) {
    if (!font_.installed)
        return;
    Engine::Core::App().gameIndex = 2;
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Engine::UI::ClearTextureCache();
    tx::InsertTexture(
        std::make_unique<tx::Texture>(TwoToneTexture(PlainKey, 8, 8, 0xFFFFFFFFu, 0xFFFFFFFFu)));
    SetUpRace(picture);
    ready_ = !::testing::Test::HasFatalFailure();
}

RaceHudScene::~RaceHudScene() {
    mp::ResetRaceState();
    tx::RemoveTexture(PlainKey);
    Engine::UI::ClearTextureCache();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
}

void RaceHudScene::Draw(Engine::Render::UIFrame& frame) {
    Engine::UI::DrawContext context;
    context.frame = &frame;
    context.viewport = CanvasViewport(frame.width, frame.height);
    mp::RaceHud(context);
    // Everything after the display's rectangles is text.
    mp::HudLayout layout;
    mp::LayOutRaceHud(mp::CurrentRaceTracker(), mp::SoloRaceActive(),
                      {static_cast<float>(frame.width), static_cast<float>(frame.height), context.viewport},
                      layout);
    textQuads_ = frame.vertices.size() / 6 - std::min(frame.vertices.size() / 6, layout.count);
}

void RaceHudScene::Expect(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const {
    const Engine::UI::Rect viewport = CanvasViewport(width_, height_);
    const mp::HudFrame frame{static_cast<float>(width_), static_cast<float>(height_), viewport};
    mp::HudLayout layout;
    mp::LayOutRaceHud(mp::CurrentRaceTracker(), mp::SoloRaceActive(), frame, layout);

    switch (picture_) {
    case HudPicture::Racing:
        // Five segments a bar (frame and inner): the local bar fills 2, 2, half of 3, the opponent's a
        // share of 1; three markers (outline and inside).
        ASSERT_EQ(layout.count, (10u + 3u) + (10u + 1u) + 6u);
        EXPECT_TRUE(layout.trapText);
        EXPECT_FALSE(layout.loadingText);
        break;
    case HudPicture::Loading:
        EXPECT_EQ(layout.count, 0u);
        EXPECT_TRUE(layout.loadingText);
        break;
    case HudPicture::Solo:
        EXPECT_FALSE(layout.loadingText);
        EXPECT_FALSE(layout.trapText);
        break;
    }
    EXPECT_EQ(textQuads_ > 0, picture_ != HudPicture::Solo) << "the texts are drawn";

    // Every rectangle of at least 3 x 3 pixels at its centre: the rectangles that hold that pixel's centre,
    // each the white image tinted by its colour, composed over black in drawing order.
    for (std::size_t i = 0; i < layout.count; ++i) {
        const mp::HudRect& r = layout.rects[i];
        if (r.w < 3.0f || r.h < 3.0f)
            continue;
        const auto px = static_cast<std::uint32_t>(r.x + r.w * 0.5f);
        const auto py = static_cast<std::uint32_t>(r.y + r.h * 0.5f);
        const float cx = static_cast<float>(px) + 0.5f;
        const float cy = static_cast<float>(py) + 0.5f;
        int red = 0, green = 0, blue = 0;
        for (std::size_t j = 0; j < layout.count; ++j) {
            const mp::HudRect& o = layout.rects[j];
            if (cx < o.x || cx >= o.x + o.w || cy < o.y || cy >= o.y + o.h)
                continue;
            red = Over(o.colour, 16, red);
            green = Over(o.colour, 8, green);
            blue = Over(o.colour, 0, blue);
        }
        ExpectColour(at(px, py), red, green, blue, "rectangle " + std::to_string(i));
    }

    // The text's band: its brightest pixel is the game's text colour where the strokes cover whole pixels
    // (a canvas at least 480 pixels high); none outside a band that holds a text.
    const auto brightestInBand = [&](float top, float bottom) {
        std::uint32_t brightest = 0;
        const auto y0 =
            static_cast<std::uint32_t>((viewport.y + viewport.h * top) * static_cast<float>(height_));
        const auto y1 =
            static_cast<std::uint32_t>((viewport.y + viewport.h * bottom) * static_cast<float>(height_));
        for (std::uint32_t y = y0; y < y1 && y < height_; ++y)
            for (std::uint32_t x = 0; x < width_; ++x) {
                const std::uint32_t p = at(x, y);
                if ((p & 0xFF) > (brightest & 0xFF))
                    brightest = p;
            }
        return brightest;
    };
    const bool fullSize = viewport.h * static_cast<float>(height_) >= 480.0f;
    if (picture_ == HudPicture::Racing && fullSize)
        ExpectColour(brightestInBand(0.125f, 0.175f), TextGrey, TextGrey, TextGrey, "the trap warning");
    if (picture_ == HudPicture::Loading && fullSize) {
        ExpectColour(brightestInBand(0.45f, 0.55f), TextGrey, TextGrey, TextGrey, "the waiting text");
        ExpectColour(brightestInBand(0.0f, 0.4f), 0, 0, 0, "nothing above the waiting text");
    }
}

} // namespace Karnwick::Testing
