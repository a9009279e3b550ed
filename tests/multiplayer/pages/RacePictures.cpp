#include "RacePictures.h"

#include "core/AppState.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "multiplayer/pages/MultiplayerResult.h"
#include "multiplayer/pages/RaceResult.h"
#include "resources/textures/TextureStore.h"
#include "support/MenuImageDouble.h"
#include "support/RaceSnapshots.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace tx = Engine::Resource::Textures;
using Engine::UI::Rect;

constexpr std::uint32_t PanelKey = 0xCB000FBFu;
constexpr std::uint32_t RaceColours[3] = {0xFFFF0000u, 0xFF808080u, 0xFF0000FFu};

void AddSolidTexture(std::uint32_t key, std::uint32_t colour) {
    tx::InsertTexture(std::make_unique<tx::Texture>(TwoToneTexture(key, 8, 8, colour, colour)));
}

// Every widget of the tree of type W, in drawing order (hidden subtrees left out).
template <class W> void CollectWidgets(const Engine::UI::ChildList& list, std::vector<W*>& out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Engine::UI::Drawable* widget = list[i];
        if (!widget || !widget->IsVisible())
            continue;
        if (auto* found = dynamic_cast<W*>(widget))
            out.push_back(found);
        if (const Engine::UI::ChildList* children = widget->Children())
            CollectWidgets(*children, out);
    }
}

// A channel's blend: src over dst with the alpha (0..255).
int Blend(int src, int dst, int alpha) {
    return static_cast<int>(std::lround((src * alpha + dst * (255 - alpha)) / 255.0));
}

void ExpectColour(std::uint32_t pixel, int r, int g, int b, const char* what) {
    constexpr int Tolerance = 6;
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), r, Tolerance) << what;
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), g, Tolerance) << what;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), b, Tolerance) << what;
}

// The race as the multiplayer result page reads it: a sprint over, won by slot 1 (the local player of a
// networked race, who has won 3 and lost 1), or finished alone.
void EndSprint(bool solo) {
    namespace mp = Engine::Multiplayer;
    mp::ResetRaceState();
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    if (solo) {
        Engine::Profiles::MultiplayerMapsPresent = true;
        ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    } else {
        ASSERT_TRUE(tracker.Begin(LoadingRaceSnapshot("dv-sprint-1"), 1));
    }
    mp::RaceSnapshot over = tracker.Snapshot();
    over.phase = mp::RacePhase::Finished;
    over.endReason = mp::RaceEndReason::Finished;
    over.winner = solo ? 1 : 2;
    over.players[1].wins = 3;
    over.players[1].losses = 1;
    mp::RaceEvents none;
    tracker.ApplySnapshot(over, true, none, false);
}

} // namespace

RacePictureScene::RacePictureScene(RacePicture picture, std::uint32_t width, std::uint32_t height)
    : picture_(picture), width_(width), height_(height) {
    if (!font_.installed)
        return;
    Engine::Core::App().gameIndex = 2;
    // Texts in DejaVuSans: letters of a real font's proportions keep the page's lines apart.
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Engine::UI::ClearTextureCache();
    for (std::size_t race = 0; race < 3; ++race)
        AddSolidTexture(Engine::Profiles::ChariotRaceTable[race].id, RaceColours[race]);
    AddSolidTexture(PanelKey, 0xFFFFFFFFu);
    Engine::Profiles::ChariotRacesAvailable = true;
    if (picture == RacePicture::NetworkedResult || picture == RacePicture::SoloResult) {
        EndSprint(picture == RacePicture::SoloResult);
        page_ = std::make_unique<Engine::UI::MultiplayerResult>();
    } else if (picture == RacePicture::Result) {
        Engine::Profiles::RaceSession() = {};
        Engine::Profiles::RaceSession().state = 2;
        Engine::Profiles::RaceSession().variant = 1;
        Engine::Profiles::RaceSession().elapsedMicros = 83456789;
        Engine::Profiles::RaceSession().result = 1234;
        Engine::UI::ChildList widgets;
        Engine::Menu::BuildRaceResult(widgets);
        page_ = std::make_unique<Engine::UI::Page>(std::move(widgets));
    } else {
        page_ = std::make_unique<Engine::UI::ChariotRaces>();
    }
    harness_ = std::make_unique<PageHarness>(*page_, width, height);
    harness_->SetPointer({0.0f, 0.0f}, false);
    harness_->Layout();
    if (picture == RacePicture::RaceChosen) {
        std::vector<Engine::UI::Button*> buttons;
        CollectWidgets(page_->Widgets(), buttons);
        buttons.at(1)->Activate(false);
        harness_->Layout();
    }
    harness_->Update();
    ready_ = true;
}

RacePictureScene::~RacePictureScene() {
    harness_.reset();
    page_.reset();
    Engine::UI::ClearTextureCache();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Engine::Profiles::RaceSession() = session_;
    Engine::Profiles::ChariotRacesAvailable = races_;
    Engine::Multiplayer::ResetRaceState();
    Engine::Profiles::MultiplayerMapsPresent = maps_;
}

void RacePictureScene::Draw(Engine::Render::UIFrame& frame) {
    frame = harness_->Draw();
}

void RacePictureScene::Expect(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const {
    const Rect viewport = CanvasViewport(width_, height_);
    const auto pixel = [&](float cx, float cy) {
        const float x = (viewport.x + viewport.w * cx) * static_cast<float>(width_);
        const float y = (viewport.y + viewport.h * cy) * static_cast<float>(height_);
        return at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    };
    if (picture_ == RacePicture::Races || picture_ == RacePicture::RaceChosen) {
        std::vector<Engine::UI::Button*> buttons;
        CollectWidgets(page_->Widgets(), buttons);
        std::erase_if(buttons, [](const Engine::UI::Button* button) { return !button->IsImageButton(); });
        for (std::size_t race = 0; race < 3; ++race) {
            SCOPED_TRACE(race);
            const Engine::UI::Point centre = Engine::UI::RectCentre(*buttons.at(race)->Bounds());
            const std::uint32_t c = RaceColours[race];
            int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF),
                b = static_cast<int>(c & 0xFF);
            // The chosen race's picture is drawn highlighted: tinted 0xFFFFFFB4.
            if (picture_ == RacePicture::RaceChosen && race == 1)
                b = static_cast<int>(std::lround(b * 0xB4 / 255.0));
            ExpectColour(pixel(centre.x, centre.y), r, g, b, "the race picture");
        }
        return;
    }
    // The panel: white tinted 0x80282828 over black; nothing outside it.
    const int panel = Blend(0x28, 0, 0x80);
    ExpectColour(pixel(0.165f, 0.5f), panel, panel, panel, "the panel's margin");
    ExpectColour(pixel(0.07f, 0.5f), 0, 0, 0, "outside the panel");
    // The texts: the brightest pixel of the first (the heading, or the outcome) is its colour, 0xFFFFF4D6,
    // and a table row's name is white, where the glyphs' strokes cover whole pixels (a canvas at least 480
    // pixels high).
    const bool fullSize = viewport.h * static_cast<float>(height_) >= 480.0f;
    std::vector<Engine::UI::Text*> texts;
    CollectWidgets(page_->Widgets(), texts);
    const auto brightestIn = [&](Engine::UI::Text& text) {
        // The ink as the text was last arranged: laid out at its scale, placed at its origin.
        Rect ink = text.Layout(text.WrapWidth(), text.Scale());
        ink.x += text.Origin().x;
        ink.y += text.Origin().y;
        const std::optional<Rect> bounds = ink.w > 0.0f ? std::optional<Rect>(ink) : std::nullopt;
        std::uint32_t brightest = 0;
        if (!bounds)
            return brightest;
        const auto x0 = static_cast<std::uint32_t>((viewport.x + viewport.w * bounds->x) * width_);
        const auto x1 =
            static_cast<std::uint32_t>((viewport.x + viewport.w * (bounds->x + bounds->w)) * width_);
        const auto y0 = static_cast<std::uint32_t>((viewport.y + viewport.h * bounds->y) * height_);
        const auto y1 =
            static_cast<std::uint32_t>((viewport.y + viewport.h * (bounds->y + bounds->h)) * height_);
        for (std::uint32_t y = y0; y < y1 && y < height_; ++y)
            for (std::uint32_t x = x0; x < x1 && x < width_; ++x) {
                const std::uint32_t p = at(x, y);
                const auto sum = [](std::uint32_t c) {
                    return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
                };
                if (sum(p) > sum(brightest))
                    brightest = p;
            }
        return brightest;
    };
    ASSERT_FALSE(texts.empty());
    if (fullSize)
        ExpectColour(brightestIn(*texts[0]), 0xFF, 0xF4, 0xD6, "the first line");
    if (picture_ == RacePicture::NetworkedResult) {
        ASSERT_EQ(texts.size(), 11u);
        EXPECT_EQ(texts[0]->Label(), "Victory");
        EXPECT_EQ(texts[5]->Label(), "Bo") << "the local row first";
        if (fullSize) {
            ExpectColour(brightestIn(*texts[5]), 0xFF, 0xFF, 0xFF, "the local player's name");
            ExpectColour(brightestIn(*texts[3]), 0xFF, 0xDD, 0x8F, "the table's header");
        }
    }
    // The separators: white tinted 0xB4DDB460 (not after a solo race), then 0x64DDB460, over the panel;
    // the one row that holds a line of 1/480 of the canvas is searched around its centre.
    std::vector<Engine::UI::Texture*> lines;
    CollectWidgets(page_->Widgets(), lines);
    ASSERT_EQ(lines.size(), picture_ == RacePicture::SoloResult ? 1u : 2u);
    // A line thinner than a pixel may fall between pixel centres: it is looked for only where the canvas
    // is at least 480 pixels high.
    if (!fullSize)
        return;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect& line = lines[i]->rect;
        const float cx = line.x + line.w * 0.5f;
        const float cy = line.y + line.h * 0.5f;
        std::uint32_t brightest = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            const std::uint32_t p =
                pixel(cx, cy + static_cast<float>(dy) / static_cast<float>(height_) / viewport.h);
            if ((p >> 16 & 0xFF) > (brightest >> 16 & 0xFF))
                brightest = p;
        }
        const auto alpha = static_cast<int>(lines[i]->colour >> 24);
        ExpectColour(brightest, Blend(0xDD, panel, alpha), Blend(0xB4, panel, alpha),
                     Blend(0x60, panel, alpha), "the separator");
    }
}

} // namespace Karnwick::Testing
