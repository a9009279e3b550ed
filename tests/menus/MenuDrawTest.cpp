// The menus' draw without a page: the Chariot Races timer in the demo's menu font.
#include "menus/MenuDraw.h"

#include "core/AppState.h"
#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "support/DemoMenuFontScope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace Menu = Engine::Menu;

class MenuDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::move(Menu::Controller());
        Menu::Controller() = Menu::ControllerState{};
        Menu::Controller().menuLoader = &loader_;
        savedRace_ = Engine::Profiles::RaceSession();
    }
    void TearDown() override {
        Engine::Profiles::RaceSession() = savedRace_;
        Engine::Core::App().loadingActive = false;
        Menu::Controller() = std::move(saved_);
    }

    Karnwick::Testing::DemoMenuFontScope font_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Menu::ControllerState saved_;
    Engine::Profiles::ChariotRaceSession savedRace_;
};

// With no page, a running Chariot Races event with its timer counting shows the time centred at
// (0.5, 0.05) of the canvas: 62,345 ms is "01:02.345", red-orange in the hard mode, else the game's colour.
TEST_F(MenuDrawTest, TheRaceTimerShowsWithoutAPageOutsideChangesAndLoads) {
    ASSERT_TRUE(font_.installed);
    Engine::Profiles::ChariotRaceSession& race = Engine::Profiles::RaceSession();
    race.state = 1;
    race.counting = true;
    race.elapsedMicros = 62'345'000;
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    const auto countColour = [&frame](std::uint32_t colour) {
        return std::count_if(frame.vertices.begin(), frame.vertices.end(),
                             [colour](const auto& v) { return v.colour == colour; });
    };
    struct Case {
        int game;
        std::int32_t mode;
        std::uint32_t colour;
    };
    for (const Case c : {Case{1, 1, 0xFFFF8470u}, Case{1, 0, 0xFFEBEBEBu}, Case{0, 2, 0xFFBCA07Au}}) {
        SCOPED_TRACE(c.mode);
        Engine::Core::App().gameIndex = c.game;
        race.variant = c.mode;
        frame.vertices.clear();
        frame.batches.clear();
        Menu::Draw(frame);
        // Seven glyphs of the demo font (it has no ':' or '.'), each with its shadow.
        EXPECT_EQ(countColour(c.colour), 7 * 6);
        EXPECT_EQ(countColour(0xFF000000u), 7 * 6);
        float minX = 1.0f, maxX = 0.0f, minY = 1.0f;
        for (const auto& v : frame.vertices)
            if (v.colour == c.colour) {
                minX = std::min(minX, v.x);
                maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y);
            }
        EXPECT_NEAR((minX + maxX) * 0.5f, 0.5f, 0.01f) << "centred";
        EXPECT_NEAR(minY, 0.05f, 0.01f);
    }
    Engine::Core::App().gameIndex = 1;
    Engine::Core::App().loadingActive = true;
    frame.vertices.clear();
    Menu::Draw(frame);
    EXPECT_TRUE(frame.vertices.empty()) << "not while loading";
    Engine::Core::App().loadingActive = false;
    Menu::Controller().state = Menu::TransitionState::Opening;
    Menu::Draw(frame);
    EXPECT_TRUE(frame.vertices.empty()) << "not during a change";
    Menu::Controller().state = Menu::TransitionState::Idle;
    race.counting = false;
    Menu::Draw(frame);
    EXPECT_TRUE(frame.vertices.empty()) << "not without its timer";
}

} // namespace
