// The Game options page: the rows each game shows, the insert frequency slider and its texts, the
// messages to the scripts' menu controller, the HUD layout and the defaults.
#include "menus/PageFixture.h"

#include "ai/objects/MessageInbox.h"
#include "core/config/GameSettings.h"
#include "menus/options/GameOptionsPage.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace UI = Engine::UI;
using Karnwick::Testing::FindButton;
using Karnwick::Testing::MenuPageTest;
using Karnwick::Testing::RowLabels;
using Karnwick::Testing::Widgets;

// The tests operate the page's widgets and read what it sent from the inbox of the front end's
// game object. Messages pile up there, so a test that wants only the latest ones clears the inbox
// first.
class GameOptionsPageTest : public MenuPageTest {
protected:
    // The (message, argument) pairs the front end's controller received.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Messages(const vur::ziz::GameObject& object) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const Engine::AI::MessageInbox& inbox = *object.resourceSlots.inbox;
        // At most five entries are read, even if the count is larger, so a test should not expect
        // more than five messages between two clearings.
        for (std::uint32_t i = 0; i < inbox.count && i < 5; ++i)
            out.emplace_back(inbox.slots[i].id, inbox.slots[i].argument);
        return out;
    }
    // Only the count goes back to 0. The old slots keep their contents, but Messages stops at the
    // count and no longer sees them.
    static void Clear(vur::ziz::GameObject& object) { object.resourceSlots.inbox->count = 0; }
};

TEST_F(GameOptionsPageTest, TheFirstGameShowsTheCutsceneRowTheOthersBlood) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        UseGame(game);
        UI::GameOptions page;
        // Only the third row depends on the game: the cutscene row in game 0, the blood row in
        // games 1 and 2.
        const std::string third = game == 0 ? "Tovrin combat end cutscene" : "P_GameOptions.Blood";
        EXPECT_EQ(RowLabels(page.Widgets()),
                  (std::vector<std::string>{"P_GameOptions.InsertFrequency", "P_GameOptions.Tutorials", third,
                                            "HUD Layout"}));
        EXPECT_EQ(FindButton(page.Widgets(), "P_GameOptions.BloodOn") != nullptr, game != 0);
        // The second flag goes with the blood row and the third with the cutscene row, so just one
        // of the two is set in a given game; the first is set in all three.
        EXPECT_EQ(page.Snapshot().toggles, (std::array<bool, 3>{true, game != 0, game == 0}));
    }
}

TEST_F(GameOptionsPageTest, TheFrequencyTextsAndTheSliderStoreAndAnnounceTheValue) {
    struct Case {
        int value;
        const char* text;
    };
    UseGame(1);
    // Values outside 0 to 3 take the text of the nearest end: -1 reads as 0 and 9 as 3.
    for (const Case c :
         {Case{-1, "P_GameOptions.IF_0"}, Case{0, "P_GameOptions.IF_0"}, Case{1, "P_GameOptions.IF_1"},
          Case{2, "P_GameOptions.IF_2"}, Case{3, "P_GameOptions.IF_3"}, Case{9, "P_GameOptions.IF_3"}})
        EXPECT_EQ(UI::InsertFrequencyText(c.value), c.text) << c.value;

    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    // Starting at 1 leaves one step down and then three up, so the value runs through 0, 1, 2 and
    // 3. That makes four messages, within the five that Messages reads.
    Engine::Config::CurrentSettings().game.slowMotionCameraFrequency = 1;
    UI::GameOptions page;
    UI::Slider* slider = Widgets<UI::Slider>(page.Widgets()).at(0);
    EXPECT_EQ(slider->Value(), 1);
    EXPECT_EQ(slider->Maximum(), 3);
    slider->Step(-1);
    EXPECT_EQ(Engine::Config::CurrentSettings().game.slowMotionCameraFrequency, 0);
    // The text widgets are gathered once and their labels read again at each call, so the later
    // checks rely on the page changing its labels in place.
    const auto texts = Widgets<UI::Text>(page.Widgets());
    const auto shows = [&](const char* label) {
        for (const UI::Text* text : texts)
            if (text->Label() == label)
                return true;
        return false;
    };
    EXPECT_TRUE(shows("P_GameOptions.IF_0"));
    slider->Step(1);
    slider->Step(1);
    slider->Step(1);
    EXPECT_EQ(Engine::Config::CurrentSettings().game.slowMotionCameraFrequency, 3);
    EXPECT_TRUE(shows("P_GameOptions.IF_3"));
    EXPECT_EQ(Messages(frontEnd), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                      {2002, 0}, {2002, 1}, {2002, 2}, {2002, 3}}));
}

TEST_F(GameOptionsPageTest, RestoringAnnouncesTheFrequencyAndTheToggles) {
    struct Case {
        int game;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> messages;
    };
    // The 3002 message belongs to the games with a blood row; in game 0 the cutscene toggle adds
    // no message of its own. The argument of 3002 is 0 here, as it also is when blood is switched
    // off in the next test.
    const std::vector<Case> cases{
        {0, {{2002, 2}, {2006, 1}}},
        {1, {{2002, 2}, {2006, 1}, {3002, 0}}},
        {2, {{2002, 2}, {2006, 1}, {3002, 0}}},
    };
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        UseGame(c.game);
        UI::GameOptions page;
        // The same inbox serves all the cases. Without the clearing, the second case would still
        // find the first one's two pairs in front of its own three.
        Clear(frontEnd);
        page.ApplySnapshot();
        EXPECT_EQ(Messages(frontEnd), c.messages) << "nothing changed, all the same announced";
    }
}

TEST_F(GameOptionsPageTest, TogglesAnnounceTheirChangeAndTheLayoutNothing) {
    UseGame(2);
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    UI::GameOptions page;
    UI::Button* console = FindButton(page.Widgets(), "Console");
    UI::Button* pc = FindButton(page.Widgets(), "PC");
    ASSERT_NE(console, nullptr);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->selected, 1);
    console->Activate(false);
    EXPECT_EQ(Engine::Config::CurrentSettings().game.hudLayout, 1);
    EXPECT_EQ(console->selected, 1);
    EXPECT_EQ(pc->selected, 0);
    // Checked before the toggles are touched, so that the list compared further down can hold only
    // the messages of tutorials and blood.
    EXPECT_TRUE(Messages(frontEnd).empty());

    UI::Button* tutorialsOff = FindButton(page.Widgets(), "P_GameOptions.TutorialsOff");
    UI::Button* bloodOff = FindButton(page.Widgets(), "P_GameOptions.BloodOff");
    tutorialsOff->Activate(false);
    bloodOff->Activate(false);
    EXPECT_FALSE(Engine::Config::TutorialsEnabled());
    EXPECT_FALSE(Engine::Config::BloodEnabled());
    EXPECT_EQ(tutorialsOff->selected, 1);
    EXPECT_EQ(bloodOff->selected, 1);
    EXPECT_EQ(Messages(frontEnd),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2006, 0}, {3002, 0}}));
    // Leaving with changes opens the question first. Answering No closes the popup, then goes
    // back, and the snapshot returns both toggles and the layout, although the layout was never
    // announced.
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup GameOptionsBackConfrim.Text"}));
    Press("GameOptionsBackConfrim.No");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_TRUE(Engine::Config::TutorialsEnabled());
    EXPECT_TRUE(Engine::Config::BloodEnabled());
    EXPECT_EQ(Engine::Config::CurrentSettings().game.hudLayout, 0);
}

TEST_F(GameOptionsPageTest, DefaultsTurnTheShownTogglesOnWithNormalFrequencyAndPcLayoutAndSave) {
    UseGame(0);
    Engine::Config::Settings& settings = Engine::Config::CurrentSettings();
    // These values differ from the defaults expected below, so a check can pass only if the
    // defaults were really written. Blood is the exception: it must stay false, because game 0
    // does not show its row.
    settings.game.hudLayout = 1;
    settings.game.slowMotionCameraFrequency = 0;
    settings.game.tutorialsEnabled = false;
    settings.game.tovrinCombatEndCutsceneEnabled = false;
    settings.game.bloodEnabled = false;
    UI::GameOptions page;
    page.ConfirmDefaults();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup GameOptionsDefaultConfirm.Text"}));
    Press("GameOptionsDefaultConfirm.Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close"}));
    EXPECT_EQ(settings.game.hudLayout, 0);
    EXPECT_EQ(settings.game.slowMotionCameraFrequency, 2);
    EXPECT_TRUE(settings.game.tutorialsEnabled);
    EXPECT_TRUE(settings.game.tovrinCombatEndCutsceneEnabled);
    EXPECT_FALSE(settings.game.bloodEnabled) << "the first game shows no blood row";
    // The settings file holds words instead of the numbers: layout 0 is written as pc and
    // frequency 2 as normal.
    EXPECT_EQ(Saved("game", "hud_layout"), "pc");
    EXPECT_EQ(Saved("game", "slow_motion_camera_frequency"), "normal");
    EXPECT_EQ(Saved("game", "tutorials_enabled"), "true");
    EXPECT_EQ(Saved("game", "tovrin_combat_end_cutscene_enabled"), "true");
    EXPECT_EQ(Widgets<UI::Slider>(page.Widgets()).at(0)->Value(), 2);
    // Confirming the defaults has already saved them, so leaving asks nothing.
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
}

} // namespace
