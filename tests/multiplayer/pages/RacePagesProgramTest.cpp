// The chariot race pages opened by the menu controller from the page factory, with key events queued as
// the event pump queues them: a race and a mode chosen on page 29 start the map through the scripts'
// front-end controller and select the race; page 15 of a finished run leads back through request 0.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "menus/PageFactory.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "profiles/RaceRecords.h"
#include "support/GameConfigScope.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

namespace race_pages_program_test {

namespace Menu = Engine::Menu;
namespace Profiles = Engine::Profiles;

constexpr int Return = 40;
constexpr int Down = 81;

class RacePagesProgramTest : public Karnwick::Testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        previous_ = Menu::SetPageBuilderForTesting(nullptr);
        Engine::Core::App().gameIndex = 2;
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
        Profiles::ChariotRacesAvailable = true;
    }
    void TearDown() override {
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        Profiles::ChariotRacesAvailable = races_;
        Profiles::SelectedRace = selected_;
        Profiles::RaceSession() = session_;
        Menu::SetPageBuilderForTesting(previous_);
        MenuTest::TearDown();
    }

private:
    Karnwick::Testing::GameConfigScope config_;
    Menu::PageBuilder previous_ = nullptr;
    bool races_ = Profiles::ChariotRacesAvailable;
    Profiles::SelectedRaceRecord selected_ = Profiles::SelectedRace;
    Profiles::ChariotRaceSession session_ = Profiles::RaceSession();
};

TEST_F(RacePagesProgramTest, AshgateInHardcoreStartsMap31AndSelectsTheRace) {
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    ASSERT_TRUE(Show(29));
    const auto* page = dynamic_cast<const Engine::UI::ChariotRaces*>(Menu::Controller().page.get());
    ASSERT_NE(page, nullptr);

    PressKey(Return); // Ashgate has the first focus
    ASSERT_TRUE(page->RaceChosen());
    EXPECT_EQ(page->SelectedRace(), 0u);
    PressKey(Down);
    PressKey(Return); // Hardcore
    Ticks(1, 1.0f / 60.0f);
    ASSERT_EQ(Delivered(frontEnd), 1u);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].id, Menu::StartMapRequest);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].argument, 31u);
    EXPECT_EQ(Profiles::SelectedRace.raceKey, 0x01000D51u);
    EXPECT_EQ(Profiles::SelectedRace.variant, 1);
    EXPECT_FALSE(Menu::IsActive()) << "the menus close for the race";
}

TEST_F(RacePagesProgramTest, TheResultPageOfAFinishedRunExitsThroughRequestZero) {
    vur::ziz::GameObject& inGame = MenuController(InGameKey);
    Profiles::RaceSession().state = 2;
    Profiles::RaceSession().raceIndex = 2;
    Profiles::RaceSession().elapsedMicros = 83456789;
    ASSERT_TRUE(Show(15));
    ASSERT_NE(Menu::Controller().page, nullptr);
    PressKey(Return); // "Exit to menu" has the first focus
    Ticks(1, 1.0f / 60.0f);
    ASSERT_EQ(Delivered(inGame), 1u);
    EXPECT_EQ(inGame.resourceSlots.inbox->slots[0].id, Menu::LeaveLevelRequest);
    EXPECT_EQ(Profiles::RaceSession().state, 0) << "leaving the level ends the race";
}

} // namespace race_pages_program_test
