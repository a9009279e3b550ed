// The multiplayer result page in the menus: the race frame hook opens menu 16 when a solo race is over,
// the factory builds the result page for it, and Escape there leaves the level for the solo page.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "menus/PageFactory.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/pages/MultiplayerResult.h"
#include "multiplayer/pages/RacePagesFixture.h"
#include "profiles/RaceRecords.h"

namespace multiplayer_result_menus_test {

namespace mp = Engine::Multiplayer;
namespace Menu = Engine::Menu;

class MultiplayerResultMenusTest : public Karnwick::Testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Engine::Profiles::MultiplayerMapsPresent = true;
        Engine::Core::App().gameIndex = 2;
        mp::SetNowMsForTesting(5000);
        counting_ = Menu::SetPageBuilderForTesting(nullptr);
    }
    void TearDown() override {
        Menu::CloseMenus();
        Menu::SetPageBuilderForTesting(counting_);
        mp::ResetRaceState();
        mp::SetNowMsForTesting(std::nullopt);
        Engine::Core::App().gameIndex = game_;
        Engine::Profiles::MultiplayerMapsPresent = maps_;
        MenuTest::TearDown();
    }

private:
    bool maps_ = Engine::Profiles::MultiplayerMapsPresent;
    int game_ = Engine::Core::App().gameIndex;
    Menu::PageBuilder counting_ = nullptr;
};

TEST_F(MultiplayerResultMenusTest, TheFinishedSoloRaceOpensTheResultAndEscapeLeavesForTheSoloPage) {
    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    mp::RaceLevelStartedHook();
    mp::SendRaceCommands();
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    for (const auto& [position, progress] : {std::pair{0u, 90u}, {1u, 0u}, {1u, 90u}}) {
        tracker.HandleRaceEvent(mp::SectionTable()[tracker.Route()[position]].currentWorldKey,
                                mp::ProgressCode | progress);
        mp::SendRaceCommands();
    }
    ASSERT_TRUE(tracker.IsOver());

    mp::RaceFrameHook();
    Ticks(5);
    ASSERT_EQ(Menu::Controller().currentId, 16);
    auto* page = dynamic_cast<Engine::UI::MultiplayerResult*>(Menu::Controller().page.get());
    ASSERT_NE(page, nullptr);
    const Karnwick::Testing::VisibleWidgets visible(page->Widgets());
    EXPECT_EQ(visible.Labels(), (std::vector<std::string>{"Course complete!"}));
    ASSERT_EQ(visible.buttons.size(), 1u);
    EXPECT_EQ(visible.buttons[0]->Label(), "Return to map selection");

    // Escape runs the return: the level is left through the scripts' in-game controller, and that
    // request ends the race and keeps the return to the solo page pending.
    const vur::ziz::GameObject& inGame = MenuController(InGameKey);
    Engine::Platform::Event escape;
    escape.kind = Engine::Platform::EventKind::KeyDown;
    escape.scancode = 41; // Escape
    Menu::QueueInputEvent(escape);
    Ticks(1);
    EXPECT_EQ(Delivered(inGame), 1u);
    EXPECT_FALSE(tracker.Active());
    EXPECT_FALSE(mp::SoloRaceActive());
    EXPECT_TRUE(mp::PendingReturn().pending);
    EXPECT_EQ(mp::PendingReturn().solo, 1);
}

} // namespace multiplayer_result_menus_test
