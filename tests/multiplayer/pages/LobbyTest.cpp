// The lobby (menu id 9) as the menu controller's open page, its session's client connected to a scripted
// race server (or hosting through the reference relay server): both players' columns, the status and its
// countdown, course choices and their cancelling, the course frames, the invite code and its copy, the
// race start, a lost connection, and the page changes that keep or stop the session.
#include "multiplayer/pages/MultiplayerMenu.h"

#include "multiplayer/CourseTable.h"
#include "multiplayer/RaceHud.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/CourseSelectionFrame.h"
#include "multiplayer/pages/MultiplayerPagesFixture.h"
#include "support/RaceSnapshots.h"
#include "support/RaceStubServer.h"
#include "text/EngineText.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/LayoutRevision.h"

#include <gtest/gtest.h>

namespace lobby_test {

using namespace Karnwick::Testing;
namespace mp = Engine::Multiplayer;
using Engine::Menu::CommandKind;
using Engine::Menu::MenuAction;
using Engine::UI::MultiplayerMenu;

// Posted() gives commands as rows of integers, so the kinds and actions are kept as integers too.
constexpr std::int64_t Action = static_cast<std::int64_t>(CommandKind::Action);
constexpr std::int64_t ShowPopup = static_cast<std::int64_t>(CommandKind::ShowPopup);
constexpr std::int64_t GoBack = static_cast<std::int64_t>(MenuAction::GoBack);
constexpr std::int64_t StartRace = static_cast<std::int64_t>(MenuAction::StartRace);

// An empty course means that the player has not chosen yet. A slot left as a default PlayerRecord
// is an empty one, so tests fill only the slots that are taken.
mp::PlayerRecord Player(std::string name, std::uint32_t wins, std::uint32_t losses, std::string course = "") {
    mp::PlayerRecord player;
    player.name = std::move(name);
    player.present = true;
    player.wins = wins;
    player.losses = losses;
    player.selectedCourse = std::move(course);
    return player;
}

// The index is the position in the course table, the same one that FrameAt and FirstCourseSlot + i
// use. It is not checked against the table's size.
std::string CourseId(std::size_t i) {
    return std::string(mp::CourseTable()[i].id);
}

class LobbyTest : public MultiplayerPagesTest {
protected:
    // The session's client joined to the scripted server, welcomed in `slot`, with the snapshot.
    void Connect(std::uint8_t slot, const mp::RaceSnapshot& snapshot) {
        // The order follows the handshake: the client joins, the server accepts and waits for its
        // Hello, and only then answers with the slot and the first snapshot. A fatal assertion in
        // here ends this helper but not the calling test.
        ASSERT_TRUE(mp::CreateSession());
        std::string error;
        ASSERT_TRUE(mp::JoinSession(*mp::ActiveSession(), server.Address(), mp::MakeLocalIdentity(), error))
            << error;
        ASSERT_TRUE(server.Accept());
        ASSERT_NE(server.WaitFor<mp::Hello>(), nullptr);
        ASSERT_TRUE(server.Send(mp::ServerWelcome{slot}));
        Send(snapshot);
        ASSERT_TRUE(ClientState().connected);
    }
    void Send(const mp::RaceSnapshot& snapshot) {
        ASSERT_TRUE(server.Send(snapshot));
        // Waits until the client holds this very snapshot, so the next Update works on it. Sending
        // one equal to the current state is no wait at all, because the condition is already true.
        ASSERT_TRUE(WaitUntil([&] { return ClientState().snapshot == snapshot; }));
    }
    // The course choices the server received, in order.
    std::vector<std::string> Choices() {
        // Pumps once more before reading, so a choice that was sent by mistake has a chance to
        // arrive and spoil the expected list.
        server.Pump(20);
        std::vector<std::string> choices;
        // Other client commands are left out. A cancelled choice appears as an empty course id.
        for (const mp::ClientCommand& command : server.ReceivedOf<mp::ClientCommand>())
            if (command.kind == mp::CommandKind::SelectCourse)
                choices.push_back(command.courseId);
        return choices;
    }
    std::vector<std::string> Column(const MultiplayerMenu& lobby, std::size_t slot) {
        std::vector<std::string> texts;
        // Four lines per column: the heading, the name, the wins and losses, and the course.
        for (const Engine::UI::Text* text : lobby.PlayerTexts()[slot])
            texts.push_back(text->Label());
        return texts;
    }

    RaceStubServer server;
};

TEST_F(LobbyTest, AnEmptySlotIsNotConnectedAndASecondPlayerTurnsWaitingIntoChoosing) {
    mp::RaceSnapshot snapshot;
    // Only slot 0 is filled, so slot 1 has to show as not connected.
    snapshot.players[0] = Player("Tovrin", 3, 1);
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    EXPECT_EQ(Column(lobby, 0), (std::vector<std::string>{"You", "Tovrin", "Wins: 3 / Losses: 1", "Choosing a map..."}));
    EXPECT_EQ(Column(lobby, 1), (std::vector<std::string>{"Opponent", "Not connected", "Wins: - / Losses: -", ""}));
    // Colours belong to the slot, not to "You": slot 0 is drawn in this one and slot 1 in
    // 0xff64aaff once somebody is there. An empty slot keeps the plain text colour.
    EXPECT_EQ(lobby.PlayerTexts()[0][1]->Style().colour, 0xfff04b4bu);
    EXPECT_EQ(lobby.PlayerTexts()[1][1]->Style().colour, 0xFFEBEBEBu);
    EXPECT_EQ(lobby.Status()->Label(), "Waiting for another player...");
    EXPECT_FALSE(lobby.CodeRow()->IsVisible()) << "no invite code in a LAN game";
    EXPECT_EQ(lobby.CodeButton()->enabled, 0);

    // A peer's name keeps its bytes: placeholder bytes stay characters, never gamepad icons.
    snapshot.players[1] = Player("B\xB3\xBE", 0, 2, CourseId(2));
    Send(snapshot);
    Update();
    EXPECT_EQ(Column(lobby, 1),
              (std::vector<std::string>{"Opponent", "B\xB3\xBE", "Wins: 0 / Losses: 2",
                                        Engine::Text::LookupEngineText(mp::CourseTable()[2].textKey)}));
    // With game glyphs off, the bytes of the name are drawn as characters.
    EXPECT_EQ(lobby.PlayerTexts()[1][1]->Style().gameGlyphs, 0);
    EXPECT_EQ(lobby.PlayerTexts()[1][1]->Style().colour, 0xff64aaffu);
    // Bo has a course and the other player none, which is still not the same one.
    EXPECT_EQ(lobby.Status()->Label(), "Choose the same map to start");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(LobbyTest, PressingTheChosenCourseCancelsTheChoiceAndBackCancelsBeforeLeaving) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 0, 0, CourseId(1));
    snapshot.players[1] = Player("Bo", 0, 0);
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    // The chosen course's button stays enabled, since pressing it again is how the choice is
    // cancelled.
    ASSERT_EQ(lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 1)->enabled, 1);
    EXPECT_EQ(lobby.ButtonAt(MultiplayerMenu::BackSlot)->Label(), "Cancel selection");

    // The server sends no new snapshot here, so to the page course 1 remains the choice
    // throughout. Pressing it sends an empty id, pressing course 4 sends that id.
    lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 1)->Activate(false);
    lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 4)->Activate(false);
    ASSERT_TRUE(server.PumpUntil([&] { return server.ReceivedOf<mp::ClientCommand>().size() == 2; }));
    EXPECT_EQ(Choices(), (std::vector<std::string>{"", CourseId(4)}));

    // The snapshot still shows a choice, so Back cancels it and posts nothing.
    lobby.Back();
    ASSERT_TRUE(server.PumpUntil([&] { return server.ReceivedOf<mp::ClientCommand>().size() == 3; }));
    EXPECT_EQ(Choices(), (std::vector<std::string>{"", CourseId(4), ""}));
    EXPECT_TRUE(Commands().empty()) << "the lobby stays";

    // The choice ends for the page only when the server's snapshot says so. Back then gets its
    // usual label and leaves the lobby.
    snapshot.players[0].selectedCourse.clear();
    Send(snapshot);
    Update();
    EXPECT_EQ(lobby.ButtonAt(MultiplayerMenu::BackSlot)->Label(), "Back");
    lobby.Back();
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, GoBack, 0}}));
    // Still three: leaving does not send another cancel.
    EXPECT_EQ(Choices().size(), 3u);
}

TEST_F(LobbyTest, TheCountdownRoundsUpAndNeverShowsLessThanOne) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 0, 0, CourseId(0));
    snapshot.players[1] = Player("Bo", 0, 0, CourseId(0));
    snapshot.phase = mp::RacePhase::Countdown;
    // 72500 - 70000 = 2500 ms are left, which rounds up to 3. No further snapshot follows, so from
    // here the test clock alone does the counting.
    snapshot.serverTimeMs = 70000;
    snapshot.countdownEndMs = 72500;
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 3");
    EXPECT_EQ(lobby.Status()->Style().colour, 0xFFFFFFB4u);
    clock.Advance(1501); // 999 ms left: rounds up to 1
    Update();
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 1");
    // The end passed about four seconds ago, but the server has not announced the next phase, so
    // the text stays at 1 and shows neither 0 nor a negative number.
    clock.Advance(5000); // past the end
    Update();
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 1");
}

// Frames without a new session state, countdown second or copy note leave every lobby widget as it is:
// the layout revision stays. A player joining, a course choice and the next countdown second change it.
TEST_F(LobbyTest, AnUnchangedSessionStateLeavesTheWidgetsAloneAndChangesRefreshThem) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 2, 1);
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    // A second update before the baseline, so that changes from the first filling of the page are
    // not counted.
    Update();
    const auto revision = [] { return Engine::UI::CurrentLayoutStamp().revision; };
    const std::uint64_t settled = revision();
    // 1200 ms pass without a countdown, so time alone must not touch a widget. Setting even the
    // same text again would show if it raised the revision.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(400);
        Update();
    }
    EXPECT_EQ(revision(), settled);
    EXPECT_EQ(lobby.Status()->Label(), "Waiting for another player...");

    snapshot.players[1] = Player("Bo", 0, 4);
    Send(snapshot);
    Update();
    EXPECT_GT(revision(), settled);
    EXPECT_EQ(Column(lobby, 1), (std::vector<std::string>{"Opponent", "Bo", "Wins: 0 / Losses: 4", "Choosing a map..."}));
    EXPECT_EQ(lobby.Status()->Label(), "Choose the same map to start");
    const std::uint64_t joined = revision();
    // Nothing arrived since the last update, so a state already applied must not be applied again.
    Update();
    EXPECT_EQ(revision(), joined);

    snapshot.players[1].selectedCourse = CourseId(3);
    Send(snapshot);
    Update();
    EXPECT_GT(revision(), joined);
    EXPECT_EQ(lobby.PlayerTexts()[1][3]->Label(), Engine::Text::LookupEngineText(mp::CourseTable()[3].textKey));
    EXPECT_EQ(lobby.FrameAt(3)->selectingSlots, (std::vector<std::uint64_t>{1}));

    // 2000 ms left when the snapshot arrives: "2" until 1000 ms have passed, then "1".
    snapshot.players[0].selectedCourse = CourseId(3);
    snapshot.phase = mp::RacePhase::Countdown;
    // 12000 - 10000 = 2000 ms. After 999 ms there are 1001 left, which still rounds up to 2; one
    // more makes it exactly 1000 and the text changes to 1.
    snapshot.serverTimeMs = 10000;
    snapshot.countdownEndMs = 12000;
    Send(snapshot);
    Update();
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 2");
    const std::uint64_t counting = revision();
    clock.Advance(999);
    Update();
    EXPECT_EQ(revision(), counting);
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 2");
    clock.Advance(1);
    Update();
    EXPECT_GT(revision(), counting);
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 1");
}

TEST_F(LobbyTest, TheFramesFollowTheChoosingSlotsInTheOrderTheyChose) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 0, 0);
    snapshot.players[1] = Player("Bo", 0, 0, CourseId(5));
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    Engine::UI::CourseSelectionFrame* frame = lobby.FrameAt(5);
    EXPECT_EQ(frame->selectingSlots, (std::vector<std::uint64_t>{1}));
    // A course that somebody chose has its picture at full brightness, the others are dimmed.
    EXPECT_EQ(lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 5)->normalColour, 0xFFFFFFFFu);
    EXPECT_EQ(lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 4)->normalColour, 0xFFAAAAAAu);

    snapshot.players[0].selectedCourse = CourseId(5);
    Send(snapshot);
    Update();
    // Slot 0 chose later and goes last although its number is lower. The list is carried from
    // update to update and not rebuilt in slot order.
    EXPECT_EQ(frame->selectingSlots, (std::vector<std::uint64_t>{1, 0}));
    snapshot.players[1].selectedCourse = CourseId(2);
    Send(snapshot);
    Update();
    // Slot 1 moved to another course, so it leaves this list and slot 0 closes up.
    EXPECT_EQ(frame->selectingSlots, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(lobby.FrameAt(2)->selectingSlots, (std::vector<std::uint64_t>{1}));
}

TEST(CourseSelectionFrame, BarsByStateAndSelectingSlots) {
    Engine::UI::ChildList list;
    Engine::UI::Button* button = Engine::UI::AddImageButton(list, {12, 1});
    // The right edge is 0.25 + 0.125 = 0.375 and the bottom edge 0.5 + 0.25 = 0.75. The expected
    // bars below are measured from these.
    button->arranged = {0.25f, 0.5f, 0.125f, 0.25f};
    Engine::UI::CourseSelectionFrame frame(button);
    std::vector<Engine::UI::FrameBar> bars;

    // Hovered: 3 px in 0xFFFFDD8F (bars 3/480 high and 3/640 wide, inside the rectangle).
    Engine::UI::FrameState state;
    state.pointer = {0.3f, 0.6f};
    state.pointerActive = true;
    // Update decides whether the pointer is inside the button; Bars then draws from that. The
    // pointer has to be active as well as inside.
    frame.Update(state);
    ASSERT_TRUE(frame.hovered);
    frame.Bars(bars);
    ASSERT_EQ(bars.size(), 4u);
    // The bars come as top, bottom, left and right. The lower and right ones start one thickness
    // inside the edge, so the frame never grows beyond the button.
    EXPECT_FLOAT_EQ(bars[0].rect.h, 3.0f / 480.0f);
    EXPECT_FLOAT_EQ(bars[1].rect.y, 0.75f - 3.0f / 480.0f);
    EXPECT_FLOAT_EQ(bars[2].rect.w, 3.0f / 640.0f);
    EXPECT_FLOAT_EQ(bars[3].rect.x, 0.375f - 3.0f / 640.0f);
    for (const Engine::UI::FrameBar& bar : bars)
        EXPECT_EQ(bar.colour, 0xFFFFDD8Fu);

    state.pointerActive = false; // enabled, not hovered: 1 px
    frame.Update(state);
    frame.Bars(bars);
    EXPECT_FLOAT_EQ(bars[0].rect.h, 1.0f / 480.0f);
    EXPECT_EQ(bars[0].colour, 0xB4B7935Bu);
    button->enabled = 0;
    // No Update in between: Bars reads the button's enabled state itself.
    frame.Bars(bars);
    EXPECT_EQ(bars[0].colour, 0x80696969u);

    // Two selecting slots: slot 1 on the rectangle, slot 0 inset by 4 px on each side.
    frame.selectingSlots = {1, 0};
    frame.Bars(bars);
    // Four bars per slot. The vector has been passed in several times before, so eight also shows
    // that Bars replaces its contents.
    ASSERT_EQ(bars.size(), 8u);
    EXPECT_EQ(bars[0].colour, 0xff64aaffu);
    EXPECT_FLOAT_EQ(bars[0].rect.x, 0.25f);
    // 0.00625 is 3/480 and 0.0046875 is 3/640, so selection frames are 3 px thick.
    EXPECT_FLOAT_EQ(bars[0].rect.h, 0.00625f);
    EXPECT_FLOAT_EQ(bars[2].rect.w, 0.0046875f);
    EXPECT_EQ(bars[4].colour, 0xfff04b4bu);
    EXPECT_FLOAT_EQ(bars[4].rect.x, 0.25f + 4.0f / 640.0f);
    EXPECT_FLOAT_EQ(bars[4].rect.y, 0.5f + 4.0f / 480.0f);
    // Inset by 4 px on both sides, the width loses 8 px.
    EXPECT_FLOAT_EQ(bars[4].rect.w, 0.125f - 8.0f / 640.0f);
}

TEST_F(LobbyTest, LoadingWithoutARacePostsStartRaceOnce) {
    const mp::RaceSnapshot snapshot = LoadingRaceSnapshot(CourseId(0).c_str());
    ASSERT_EQ(snapshot.phase, mp::RacePhase::Loading);
    Connect(1, snapshot);
    Open(9);
    Update();
    // The phase is still Loading in the second update, and the page must remember that it has
    // already asked for the race.
    Update();
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, StartRace, 0}}));
}

TEST_F(LobbyTest, ALostConnectionShowsItsErrorOnceAndGoesBackOnClosing) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 0, 0);
    Connect(0, snapshot);
    MultiplayerMenu& lobby = Open(9);
    Update();
    server.Close();
    // The client notices the closed socket only while it is being updated, so frames run until the
    // page has posted something.
    ASSERT_TRUE(UpdateUntil([] { return !Commands().empty(); }));
    // One frame more, with the connection still lost, to show that the error is not raised again.
    Update();
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{ShowPopup, 0, 0}}));
    EXPECT_EQ(PopupMessages(), (std::vector<std::string>{"Cannot connect to the game server"}));
    EXPECT_EQ(lobby.Status()->Label(), "");
    // Without a connection a choice has nowhere to go, so the courses can no longer be pressed.
    EXPECT_EQ(lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot)->enabled, 0);

    // The posted command carries the popup, so its button can be found and pressed without the
    // controller showing it.
    const VisibleWidgets popup(*Commands()[0].popup->Children());
    ASSERT_EQ(popup.buttons.size(), 1u);
    EXPECT_EQ(popup.buttons[0]->Label(), "Back");
    popup.buttons[0]->Activate(false);
    // The commands were not cleared, so the first row is still the popup. Closing it comes before
    // going back, so the popup is not left over the previous page.
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{
                            {ShowPopup, 0, 0}, {Action, static_cast<std::int64_t>(MenuAction::ClosePopup), 0},
                            {Action, GoBack, 0}}));
}

TEST_F(LobbyTest, TheInviteCodeIsShownAndCopiedAndASecondPlayerArrivesThroughTheRelay) {
    std::string error;
    ASSERT_TRUE(mp::HostSession(true, mp::MakeLocalIdentity(), error)) << error;
    // Two waits in one: the relay has given the room its code, and the host's own client has
    // joined the room.
    ASSERT_TRUE(WaitUntil([] { return mp::GetHostView().ready && ClientState().connected; }));
    MultiplayerMenu& lobby = Open(9);
    Update();
    EXPECT_EQ(lobby.CodeButton()->Label(), "Invite code: AB3DE (Click to copy)");
    EXPECT_TRUE(lobby.CodeRow()->IsVisible());
    EXPECT_EQ(lobby.CodeButton()->enabled, 1);
    EXPECT_EQ(lobby.Status()->Label(), "Waiting for another player...");

    clipboard.SetRefusing(true);
    // The clipboard refuses the text, so the label must not claim a copy.
    lobby.CodeButton()->Activate(false);
    Update();
    EXPECT_EQ(lobby.CopiedSeconds(), 0.0f);
    EXPECT_EQ(lobby.CodeButton()->Label(), "Invite code: AB3DE (Click to copy)");
    clipboard.SetRefusing(false);
    lobby.CodeButton()->Activate(false);
    EXPECT_EQ(clipboard.Copies(), (std::vector<std::string>{"AB3DE"}));
    // The note lasts about two seconds: it is still there after 1.9 and gone after 2.1.
    Update(1.9f);
    EXPECT_EQ(lobby.CodeButton()->Label(), "Invite code: AB3DE (Copied)");
    Update(0.2f);
    EXPECT_EQ(lobby.CodeButton()->Label(), "Invite code: AB3DE (Click to copy)");

    // A second session beside the active one, so the guest runs in the same process without
    // touching the lobby's state.
    mp::Session guest;
    mp::SessionIdentity bo;
    bo.playerName = "Bo";
    // The guest is given the relay's port and the code, not the host's address.
    ASSERT_TRUE(mp::JoinSession(guest, {"127.0.0.1", relay.Port()}, bo, error, "AB3DE")) << error;
    ASSERT_TRUE(UpdateUntil([&] { return lobby.Status()->Label() == "Choose the same map to start"; }));
    EXPECT_EQ(Column(lobby, 1)[1], "Bo");
}

// The controller builds the new page before the old one is destroyed.
void Replace(int id) {
    auto next = std::make_unique<MultiplayerMenu>(id);
    // The assignment destroys the old page, while currentId still names it.
    Engine::Menu::Controller().page = std::move(next);
    Engine::Menu::Controller().currentId = id;
}

TEST_F(LobbyTest, LeavingTheLobbyStopsTheSessionOnceAndTheRootEndsIt) {
    mp::RaceSnapshot snapshot;
    snapshot.players[0] = Player("Tovrin", 0, 0);
    Connect(0, snapshot);
    Open(9);
    Update();
    // Points the room list's search at the local machine instead of the network.
    Engine::UI::SetLanSearchTargetForTesting({27031, "127.0.0.1"});
    Replace(8); // 9 -> 8: the lobby's session stops; the room list searches afterwards
    EXPECT_FALSE(ClientState().connected);
    // Leaving for the room list ends the connection but keeps the session, whose discovery the
    // room list uses next.
    ASSERT_NE(mp::ActiveSession(), nullptr);
    Update();
    EXPECT_TRUE(mp::ActiveSession()->discovery.IsSearching());

    Connect(0, snapshot);
    Replace(9);
    Update();
    // The lobby is destroyed when no session exists any more, so its own cleanup has to cope with
    // that.
    Replace(3); // 9 -> 3: the root ends the session before the lobby goes
    EXPECT_EQ(mp::ActiveSession(), nullptr);
    EXPECT_FALSE(mp::NetworkingInitialized());
}

TEST_F(LobbyTest, AJoinReachingTheLobbyKeepsTheSessionWhenTheCodePageGoes) {
    Engine::Multiplayer::Session host;
    // A fatal failure inside the helper would only end the helper, so the macro stops the test
    // here.
    ASSERT_NO_FATAL_FAILURE(HostRelayRoom(host, "Ann"));
    MultiplayerMenu& code = Open(7);
    // Typed in lower case, it still finds the room AB3DE.
    code.JoinByCode("ab3de");
    ASSERT_TRUE(UpdateUntil([] { return !Commands().empty(); }));
    // The code page goes while its join has just succeeded. Unlike leaving the lobby, this must
    // not stop the session.
    Replace(9); // 7 -> 9
    EXPECT_TRUE(ClientState().connected);
    Update();
    EXPECT_EQ(Current().Status()->Label(), "Choose the same map to start");
    // The host has slot 0 here and this player slot 1, so "You" heads the second column. Current()
    // is needed because code refers to a page that is gone.
    EXPECT_EQ(Column(Current(), 0)[1], "Ann");
    EXPECT_EQ(Column(Current(), 1), (std::vector<std::string>{"You", "Tovrin", "Wins: 0 / Losses: 0", "Choosing a map..."}));
}

} // namespace lobby_test
