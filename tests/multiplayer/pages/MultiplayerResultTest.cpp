// The multiplayer result page over a race tracker set up in-process: the outcome of each way a race ends,
// the players' table with the local row first and its tallies kept current, the solo form, and the way
// back by the button or Escape.
#include "multiplayer/pages/MultiplayerResult.h"

#include "core/AppState.h"
#include "menus/PageFactory.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/pages/RacePagesFixture.h"
#include "support/EventScript.h"
#include "support/MenuSoundRecorder.h"
#include "support/PageHarness.h"
#include "support/RaceSnapshots.h"
#include "support/VirtualGamepad.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Texture.h"

#include <functional>

namespace multiplayer_result_test {

using namespace Karnwick::Testing;
namespace mp = Engine::Multiplayer;
using Strings = std::vector<std::string>;

// Posted() gives each command as plain integers, so the kind is cast once here for comparison.
constexpr std::int64_t Action = static_cast<std::int64_t>(Engine::Menu::CommandKind::Action);
// The action number expected from each of the page's ways back.
constexpr std::int64_t ReturnToMaps = 10;

// The race tracker is shared by the whole process, so each test must leave it reset. The maps flag
// is saved when the fixture is constructed, before SetUp changes it.
class MultiplayerResultTest : public RacePagesTest {
protected:
    void SetUp() override {
        // The base goes first so that the two values set below are the ones the test runs with.
        RacePagesTest::SetUp();
        Engine::Core::App().gameIndex = 2;
        Engine::Profiles::MultiplayerMapsPresent = true;
    }
    void TearDown() override {
        mp::ResetRaceState();
        Engine::Profiles::MultiplayerMapsPresent = maps_;
        RacePagesTest::TearDown();
    }

    // The tracker follows a networked sprint of "Ana" (slot 0) and "Bo" (slot 1) as the slot's player,
    // then mirrors the race changed as asked.
    static void Networked(std::uint8_t slot, const std::function<void(mp::RaceSnapshot&)>& change) {
        const mp::RaceSnapshot loading = LoadingRaceSnapshot("dv-sprint-1");
        // A failure here returns from this helper only; the calling test goes on and then fails at
        // its own checks.
        ASSERT_TRUE(mp::CurrentRaceTracker().Begin(loading, slot));
        Mirror(change);
    }
    static void Mirror(const std::function<void(mp::RaceSnapshot&)>& change) {
        // Works on a copy of the tracker's current snapshot, so successive calls build on each
        // other: fields the change leaves alone keep their earlier values.
        mp::RaceSnapshot snapshot = mp::CurrentRaceTracker().Snapshot();
        change(snapshot);
        // No race events go along, so the page can only react to the state itself.
        mp::RaceEvents none;
        mp::CurrentRaceTracker().ApplySnapshot(snapshot, true, none, false);
    }
    // The winner counts from one: 1 is slot 0, 2 is slot 1, and 0 is used where nobody won.
    static void Ended(mp::RaceSnapshot& s, mp::RacePhase phase, std::uint8_t winner,
                      mp::RaceEndReason reason) {
        s.phase = phase;
        s.winner = winner;
        s.endReason = reason;
    }
    // Covers the text widgets only. Button labels are not among them and are checked through the
    // visible buttons.
    static Strings Labels(const Engine::UI::Page& page) { return VisibleWidgets(page.Widgets()).Labels(); }

private:
    bool maps_ = Engine::Profiles::MultiplayerMapsPresent;
};

TEST_F(MultiplayerResultTest, SlotOneWinsAndEachSideSeesItsOwnRowFirst) {
    // The tallies deliberately disagree with the outcome: slot 1 wins with 0 wins and 3 losses.
    // The table must show the numbers as sent, not work them out from the result.
    const auto won = [](mp::RaceSnapshot& s) {
        Ended(s, mp::RacePhase::Finished, 2, mp::RaceEndReason::Finished);
        s.players[0].wins = 2;
        s.players[0].losses = 1;
        s.players[1].wins = 0;
        s.players[1].losses = 3;
    };
    struct Case {
        std::uint8_t slot;
        Strings labels;
    };
    // The order is outcome, course, then three column headings, the first of them blank above the
    // names. Each player's row adds name, wins and losses, which makes 5 + 2 * 3 = 11 labels.
    const Case cases[] = {
        {1, {"Victory", "Cavern - Cathedral", "", "Wins", "Losses", "Bo", "0", "3", "Ana", "2", "1"}},
        {0, {"Defeat", "Cavern - Cathedral", "", "Wins", "Losses", "Ana", "2", "1", "Bo", "0", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // The tracker still holds the previous case's race, so it is reset before another one
        // begins.
        mp::ResetRaceState();
        Networked(c.slot, won);
        const Engine::UI::MultiplayerResult page;
        EXPECT_EQ(Labels(page), c.labels);
        const VisibleWidgets visible(page.Widgets());
        ASSERT_EQ(visible.buttons.size(), 1u);
        EXPECT_EQ(visible.buttons[0]->Label(), "Return to lobby");
    }
}

TEST_F(MultiplayerResultTest, TheOutcomeOfEachWayARaceEnds) {
    struct Case {
        const char* name;
        mp::RacePhase phase;
        std::uint8_t winner;
        mp::RaceEndReason reason;
        const char* outcome;
    };
    // The local player is slot 0, so winner 1 means victory and 2 defeat, but only for a race that
    // ended by finishing. The end reason decides first: a time limit with winner 1 still reads
    // "Race timed out", and a forfeit with winner 1 reads "Opponent left".
    const Case cases[] = {
        {"time limit, though Aborted", mp::RacePhase::Aborted, 0, mp::RaceEndReason::TimeLimit,
         "Race timed out"},
        {"time limit while Finished", mp::RacePhase::Finished, 1, mp::RaceEndReason::TimeLimit,
         "Race timed out"},
        {"opponent left", mp::RacePhase::Aborted, 1, mp::RaceEndReason::PlayerLeft, "Opponent left"},
        {"loading timed out", mp::RacePhase::Aborted, 0, mp::RaceEndReason::LoadingTimedOut, "Opponent left"},
        {"opponent forfeited", mp::RacePhase::Aborted, 1, mp::RaceEndReason::Forfeited, "Opponent left"},
        {"won", mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished, "Victory"},
        {"lost", mp::RacePhase::Finished, 2, mp::RaceEndReason::Finished, "Defeat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp::ResetRaceState();
        Networked(0, [&](mp::RaceSnapshot& s) { Ended(s, c.phase, c.winner, c.reason); });
        const Engine::UI::MultiplayerResult page;
        const VisibleWidgets visible(page.Widgets());
        ASSERT_FALSE(visible.texts.empty());
        EXPECT_EQ(visible.texts[0]->Label(), c.outcome);
        // The headline keeps one colour and size for every outcome, so only its words tell a win
        // from a loss.
        EXPECT_EQ(visible.texts[0]->Style().colour, 0xFFFFF4D6u);
        EXPECT_NEAR(visible.texts[0]->Style().size, 0.0541667f, 1e-6f);
    }
}

// Which players get a row is settled when the page is built; the tallies and the outcome are read
// again at each frame.
TEST_F(MultiplayerResultTest, TheTableKeepsTheTalliesCurrentButGivesALateSlotNoRow) {
    Networked(0, [](mp::RaceSnapshot& s) {
        s.players[1].present = false;
        Ended(s, mp::RacePhase::Aborted, 0, mp::RaceEndReason::PlayerLeft);
    });
    // Built while slot 1 is absent, so the table has a single row, for Ana.
    Engine::UI::MultiplayerResult page;
    PageHarness harness(page);
    harness.Frame();
    EXPECT_EQ(Labels(page),
              (Strings{"Opponent left", "Cavern - Cathedral", "", "Wins", "Losses", "Ana", "0", "0"}));

    // Slot 1 appears with 4 wins but must not gain a row. Ana's tallies and the headline do
    // change, from "Opponent left" to "Victory".
    Mirror([](mp::RaceSnapshot& s) {
        s.players[1].present = true;
        s.players[1].wins = 4;
        s.players[0].wins = 1;
        s.players[0].losses = 12;
        Ended(s, mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished);
    });
    harness.Frame();
    EXPECT_EQ(Labels(page),
              (Strings{"Victory", "Cavern - Cathedral", "", "Wins", "Losses", "Ana", "1", "12"}));

    // A player who leaves keeps the tallies shown last.
    Mirror([](mp::RaceSnapshot& s) {
        s.players[0].present = false;
        s.players[0].wins = 9;
    });
    harness.Frame();
    // Label 6 is Ana's wins, after the five leading labels and her name. It stays at the 1 shown
    // before, not the 9 that came with her absence.
    EXPECT_EQ(Labels(page)[6], "1");
}

TEST_F(MultiplayerResultTest, TheTableSizesAndColoursAndNamesStayCharacters) {
    Networked(0, [](mp::RaceSnapshot& s) {
        s.players[1].name = "\xB3\xB4";
        Ended(s, mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished);
    });
    const Engine::UI::MultiplayerResult page;
    const VisibleWidgets visible(page.Widgets());
    // One outcome, one course name, three headings and two rows of three cells. The index ranges
    // below rely on this order.
    ASSERT_EQ(visible.texts.size(), 11u);
    const Engine::UI::Text& course = *visible.texts[1];
    EXPECT_NEAR(course.Style().size, 0.04375f, 1e-6f);
    EXPECT_EQ(course.Style().colour, 0xFFE8E1D1u);
    EXPECT_EQ(course.Style().alignment, 1);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_NEAR(visible.texts[i]->Style().size, 0.0375f, 1e-6f);
        EXPECT_EQ(visible.texts[i]->Style().colour, 0xFFFFDD8Fu);
    }
    for (std::size_t i = 5; i < 11; ++i) {
        EXPECT_NEAR(visible.texts[i]->Style().size, 0.05f, 1e-6f);
        EXPECT_EQ(visible.texts[i]->Style().colour, 0xFFFFFFFFu);
        EXPECT_EQ(visible.texts[i]->Style().gameGlyphs, 0) << "no gamepad icons in a row";
    }
    // The second row starts at 5 + 3 = 8, so this is slot 1's name, with its bytes unchanged.
    EXPECT_EQ(visible.texts[8]->Label(), "\xB3\xB4");
    // The name and tally cells of one row differ in alignment: 0 for the name, 1 for the number.
    EXPECT_EQ(visible.texts[5]->Style().alignment, 0);
    EXPECT_EQ(visible.texts[6]->Style().alignment, 1);

    const auto* root = dynamic_cast<const Engine::UI::Container*>(page.Widgets()[0]);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->drawPanel, 1);
    EXPECT_EQ(root->verticalAlignment, 1u);
    EXPECT_NEAR(root->placement.x, 0.14375f, 1e-6f);
    EXPECT_NEAR(root->placement.h, 0.85f, 1e-6f);
    EXPECT_NEAR(root->spacing, 0.0416667f, 1e-6f);
    std::vector<std::uint32_t> tints;
    // Gathers the separator lines from among the container's children, in order. Both share the
    // colour DDB460 and differ in the leading alpha byte: 0xB4 for the first, the fainter 0x64 for
    // the second.
    for (std::size_t i = 0; i < root->OwnChildren().size(); ++i)
        if (const auto* line = dynamic_cast<const Engine::UI::Texture*>(root->OwnChildren()[i]))
            tints.push_back(line->colour);
    EXPECT_EQ(tints, (std::vector<std::uint32_t>{0xB4DDB460u, 0x64DDB460u}));
}

TEST_F(MultiplayerResultTest, ASoloRaceShowsTheOutcomeOneSeparatorAndTheWayToTheMaps) {
    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    // Winner 1 is slot 0, the solo player, so the same finish would read "Victory" in a networked
    // race.
    Mirror([](mp::RaceSnapshot& s) { Ended(s, mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished); });
    Engine::UI::MultiplayerResult page;
    const auto* root = dynamic_cast<const Engine::UI::Container*>(page.Widgets()[0]);
    ASSERT_NE(root, nullptr);
    // The solo form leaves out the course name, the table and the stronger separator; the line
    // that remains is the fainter one.
    ASSERT_EQ(root->OwnChildren().size(), 3u) << "the outcome, one separator, the button";
    const auto* line = dynamic_cast<const Engine::UI::Texture*>(root->OwnChildren()[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour, 0x64DDB460u);
    const VisibleWidgets visible(page.Widgets());
    EXPECT_EQ(Labels(page), (Strings{"Course complete!"}));
    ASSERT_EQ(visible.buttons.size(), 1u);
    EXPECT_EQ(visible.buttons[0]->Label(), "Return to map selection");

    // The solo race state is read at each update: without it the same finish is the local player's win.
    mp::StopSoloRace();
    PageHarness harness(page);
    // Only the headline follows the change. The page keeps the widgets it was built with, so no
    // course name or table appears.
    harness.Frame();
    EXPECT_EQ(Labels(page), (Strings{"Victory"}));
}

TEST_F(MultiplayerResultTest, EscapeTheEastButtonAndTheButtonAllReturnToTheMaps) {
    Networked(0,
              [](mp::RaceSnapshot& s) { Ended(s, mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished); });
    Engine::UI::MultiplayerResult page;
    PageHarness harness(page);
    // The pointer starts in the corner, so finding it over the button later shows that the page's
    // first focus moved it there.
    harness.SetPointer({0.0f, 0.0f}, false);
    // The button needs its bounds before a frame can put the focus on it.
    harness.Layout();
    harness.Frame();
    Engine::UI::Button* back = VisibleWidgets(page.Widgets()).buttons.at(0);
    ASSERT_TRUE(back->Bounds());
    EXPECT_TRUE(Engine::UI::RectContains(*back->Bounds(), harness.Pointer())) << "the first focus";
    EXPECT_EQ(back->normalColour, 0xFFE8E1D1u);
    EXPECT_EQ(back->highlightColour, 0xFFFFF4D6u);
    EXPECT_EQ(back->pulse, 0);

    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    // The pad has to be open before the script runs, or its press would not reach the page as
    // input.
    OpenPad(pad.Id());
    EventScript script;
    // Return works as the button's own press because the focus already rests on it; Escape and
    // East go back without needing the focus.
    script.Key(Scancode::Escape).PadPress(pad, PadButtons::East).Key(Scancode::Return);
    harness.Send(script);
    // Exactly three equal commands, one for each input, so no press is dropped or posted twice.
    // The commands are only recorded here, so the page stays open between them.
    const std::vector<std::int64_t> back10 = {Action, ReturnToMaps, 0};
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{back10, back10, back10}));
}

TEST_F(MultiplayerResultTest, BackPlaysTheActivateSoundInTheFirstTwoGamesOnly) {
    const MenuSoundRecorder sounds;
    // The sound depends on the game index, so each pass sets it, clears the recorder and builds a
    // new page. Back is called directly, with no race running.
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        Engine::Core::App().gameIndex = game;
        sounds.Clear();
        Engine::UI::MultiplayerResult page;
        page.Back();
        if (game == 2)
            EXPECT_TRUE(sounds.Sounds().empty());
        else
            EXPECT_EQ(sounds.Sounds(), (std::vector<MenuSoundRecorder::Played>{{0xF00E0005u, 2, false}}));
    }
}

TEST_F(MultiplayerResultTest, TheFactoryBuildsTheResultPageForId16) {
    Networked(0,
              [](mp::RaceSnapshot& s) { Ended(s, mp::RacePhase::Finished, 1, mp::RaceEndReason::Finished); });
    // Null selects the factory's own builder in place of a test's; the call returns the one it
    // replaced, which is put back below.
    const Engine::Menu::PageBuilder previous = Engine::Menu::SetPageBuilderForTesting(nullptr);
    // BuildPage takes no argument and goes by the controller's current id, so that is set to 16
    // just for the call.
    const int id = Engine::Menu::Controller().currentId;
    Engine::Menu::Controller().currentId = 16;
    const std::unique_ptr<Engine::UI::Page> page = Engine::Menu::BuildPage();
    // Both values are restored before the assertion, since a failure there returns at once and
    // would leave them changed for later tests.
    Engine::Menu::Controller().currentId = id;
    Engine::Menu::SetPageBuilderForTesting(previous);
    // Stops the test on a null or different page, before the next line dereferences it.
    ASSERT_NE(dynamic_cast<Engine::UI::MultiplayerResult*>(page.get()), nullptr);
    EXPECT_EQ(Labels(*page).front(), "Victory");
}

} // namespace multiplayer_result_test
