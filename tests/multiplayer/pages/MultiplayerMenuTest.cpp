// The multiplayer pages 3 to 8 as the menu controller's open page with a real race session: the root
// ending the session, the solo cells, the invite code field and a join through the reference relay
// server, the connecting popup's delay and cancel, the unconfigured relay server, input while an attempt
// is followed, the LAN room list from real discovery, the error texts and the local identity.
#include "multiplayer/pages/MultiplayerMenu.h"

#include "menus/PageFactory.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/net/DatagramSocket.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/MultiplayerPagesFixture.h"
#include "support/EventScript.h"
#include "support/PageHarness.h"
#include "support/RacePeer.h"
#include "text/EngineText.h"
#include "ui/widgets/TextInput.h"

#include <gtest/gtest.h>

namespace multiplayer_menu_test {

using namespace Karnwick::Testing;
namespace mp = Engine::Multiplayer;
using Engine::Menu::CommandKind;
using Engine::Menu::MenuAction;
using Engine::UI::MultiplayerMenu;

// The command kinds as 64-bit integers, so that they can stand in the rows compared with Posted().
// A row is the kind followed by the command's numbers: {OpenPage, 4, 0} opens page 4.
constexpr std::int64_t OpenPage = static_cast<std::int64_t>(CommandKind::OpenPage);
constexpr std::int64_t Action = static_cast<std::int64_t>(CommandKind::Action);
constexpr std::int64_t ShowPopup = static_cast<std::int64_t>(CommandKind::ShowPopup);

using MultiplayerMenuTest = MultiplayerPagesTest;

TEST(MultiplayerErrorKey, OnlyTheRelayServersExactNoticesHaveTheirOwnText) {
    // The last three rows hold the rule: the match is exact, so one trailing space or a lower-case
    // first letter already gives the general server text.
    const struct {
        const char* error;
        const char* key;
    } cases[] = {
        {"Room not found", "Multiplayer.RoomNotFound"},
        {"Room is full", "Multiplayer.RoomFull"},
        {"Host left room", "Multiplayer.HostLeft"},
        {"", "Multiplayer.ServerUnavailable"},
        {"Room not found ", "Multiplayer.ServerUnavailable"},
        {"room not found", "Multiplayer.ServerUnavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Engine::UI::MultiplayerErrorKey(c.error), c.key) << '"' << c.error << '"';
}

TEST_F(MultiplayerMenuTest, TheFactoryBuildsThePagesWithTheMapsAndTheLastTwoWithASession) {
    // Page 9 is built by the same factory and must give the same page type. Only ids 8 and 9 are
    // expected to leave a session behind them.
    for (int id = 3; id <= 9; ++id) {
        Engine::Menu::Controller().currentId = id;
        std::unique_ptr<Engine::UI::Page> built = Engine::Menu::BuildPage();
        const auto* page = dynamic_cast<const MultiplayerMenu*>(built.get());
        ASSERT_NE(page, nullptr) << id;
        EXPECT_EQ(page->MenuId(), id);
        EXPECT_EQ(mp::ActiveSession() != nullptr, id >= 8) << id;
        // The page goes before the session ends, and the session ends in each pass. Without that,
        // the session made for page 8 would still be there for page 9 and its check would prove
        // nothing.
        built.reset();
        mp::EndMultiplayer();
    }
    Engine::Profiles::MultiplayerMapsPresent = false;
    // The loop above left no session, so the null check after this one shows that a refused build
    // of page 8 or 9 does not create one either.
    for (int id = 3; id <= 9; ++id) {
        Engine::Menu::Controller().currentId = id;
        EXPECT_EQ(Engine::Menu::BuildPage(), nullptr) << id;
    }
    EXPECT_EQ(mp::ActiveSession(), nullptr);
}

TEST_F(MultiplayerMenuTest, TheLocalIdentityIsTovrinWithoutAProfile) {
    const mp::SessionIdentity identity = mp::MakeLocalIdentity();
    EXPECT_EQ(identity.playerName, "Tovrin");
    EXPECT_EQ(identity.contentId, "dv-multiplayer");
    // The same revision that Room() below advertises by default. A room with another revision
    // cannot be joined from the list.
    EXPECT_EQ(identity.contentRevision, 2u);
}

TEST_F(MultiplayerMenuTest, TheRootEndsTheSessionAndItsButtonsOpenTheirPages) {
    // The session is made first so that opening page 3 has something to end; without it the null
    // check below would pass on its own.
    ASSERT_TRUE(mp::CreateSession());
    MultiplayerMenu& root = Open(3);
    EXPECT_EQ(mp::ActiveSession(), nullptr);
    EXPECT_FALSE(mp::NetworkingInitialized());
    const VisibleWidgets visible(root.Widgets());
    std::vector<std::string> labels;
    for (Engine::UI::Button* button : visible.buttons)
        labels.push_back(button->Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Solo", "Host game", "Join game", "Back"}));
    // Only the first three of the four buttons are pressed. Back is left out so that Posted()
    // holds just the three page openings, in button order.
    for (std::size_t i = 0; i < 3; ++i)
        visible.buttons[i]->Activate(false);
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{OpenPage, 4, 0}, {OpenPage, 5, 0}, {OpenPage, 6, 0}}));
    EXPECT_NE(visible.Find("Multiplayer Maps"), nullptr);
}

TEST_F(MultiplayerMenuTest, ASoloCellStartsASoloRaceOnItsCourseAsTovrin) {
    MultiplayerMenu& solo = Open(4);
    EXPECT_NE(VisibleWidgets(solo.Widgets()).Find("Multiplayer Maps - Solo"), nullptr);
    const auto courses = mp::CourseTable();
    // A fatal check, because the test then presses one of these cells and reads the first command
    // it posts.
    for (std::size_t i = 0; i < courses.size(); ++i)
        ASSERT_EQ(solo.ButtonAt(MultiplayerMenu::FirstCourseSlot + i)->enabled, 1) << i;
    // The cell's offset and the course table's index must agree: the cell at FirstCourseSlot + 3
    // has to post the id of courses[3]. A change in the order of the cells alone would break this.
    solo.ButtonAt(MultiplayerMenu::FirstCourseSlot + 3)->Activate(false);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].kind, CommandKind::SoloRace);
    EXPECT_EQ(Commands()[0].text, courses[3].id);
    EXPECT_EQ(Commands()[0].text2, "Tovrin");
}

TEST_F(MultiplayerMenuTest, WithoutTheMapsTheSoloCellsAreDisabledAndSaySo) {
    Engine::Profiles::MultiplayerMapsPresent = false;
    MultiplayerMenu& solo = Open(4);
    EXPECT_EQ(solo.ButtonAt(MultiplayerMenu::FirstCourseSlot)->enabled, 0);
    EXPECT_NE(VisibleWidgets(solo.Widgets()).Find("Install the Duskvane multiplayer courses to play."), nullptr);
    // The button is activated directly, past any pointer handling, so the disabled state has to
    // hold in the activation itself.
    solo.ButtonAt(MultiplayerMenu::FirstCourseSlot)->Activate(false);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MultiplayerMenuTest, TheCodeFieldTakesFiveLettersOrDigitsAndJoinsWithTheCodeFolded) {
    // The host is a session of its own, apart from the one the page joins with. It is declared at
    // the top of the test so that the room stays hosted until the join has been checked.
    mp::Session host;
    // A fatal failure inside a helper only returns from the helper. This wrapper stops the test as
    // well, so that it doesn't go on to join a room that was never hosted.
    ASSERT_NO_FATAL_FAILURE(HostRelayRoom(host, "Ann"));

    MultiplayerMenu& code = Open(7);
    PageHarness harness(code);
    // The layout has to run before the field's bounds are read. The second one follows the
    // pointer's move onto the field's centre, so the typed text is sent with the pointer already
    // resting there; no click is made.
    harness.Layout();
    const Engine::UI::Rect field = *code.CodeField()->Bounds();
    harness.SetPointer({field.x + field.w / 2, field.y + field.h / 2});
    harness.Layout();
    EventScript script;
    script.TextInput("ab-3de7");
    harness.Send(script);
    // The text also stays in lower case: the folding belongs to the join, not to the field.
    EXPECT_EQ(code.CodeField()->text, "ab3de") << "'-' is not accepted and a sixth character is refused";

    // Join with the field's text: the attempt is followed, and reaches the lobby.
    VisibleWidgets(code.Widgets()).buttons.at(0)->Activate(false);
    ASSERT_NE(code.PendingConnection(), nullptr);
    ASSERT_TRUE(UpdateUntil([&] { return !Commands().empty(); }));
    // The exact comparison allows one command only, so no connecting popup may come before the
    // lobby page on a join that succeeds quickly.
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{OpenPage, 9, 0}}));
    EXPECT_EQ(code.PendingConnection(), nullptr);
    const mp::ClientView view = ClientState();
    EXPECT_TRUE(view.connected);
    // The joining player gets slot 1, which is also the index of its entry in the snapshot's
    // players.
    EXPECT_EQ(view.slot, 1);
    EXPECT_EQ(view.snapshot.players[1].name, "Tovrin");
    EXPECT_EQ(relay.RefusedJoins(), 0u);
}

TEST_F(MultiplayerMenuTest, AnInvalidCodeShowsRoomNotFoundAndStartsNothing) {
    MultiplayerMenu& code = Open(7);
    // Four characters, one short of a full code. The relay's connection count staying at 0 shows
    // that the code is refused before anything is sent.
    code.JoinByCode("AB3D");
    EXPECT_EQ(PopupMessages(), (std::vector<std::string>{"Room not found. Check the invite code."}));
    EXPECT_EQ(code.PendingConnection(), nullptr);
    EXPECT_EQ(relay.Connections(), 0u);
}

TEST_F(MultiplayerMenuTest, ASilentRelayAttemptShowsTheConnectingPopupAfterOneSecondAndItsCancelStopsIt) {
    relay.SetSilent(true);
    MultiplayerMenu& join = Open(7);
    join.JoinByCode("ab3de");
    ASSERT_NE(join.PendingConnection(), nullptr);
    // Waits until the relay has really seen the connection, so that the checks of the delay are
    // about a running attempt.
    ASSERT_TRUE(WaitUntil([this] { return relay.Connections() == 1; }));
    Update();
    // The test moves the clock by hand, so the limit can be checked to the millisecond: 999 shows
    // nothing, and 1 more makes 1000 and brings the popup.
    clock.Advance(999);
    Update();
    EXPECT_EQ(PopupMessages(), std::vector<std::string>{}) << "999 ms: still followed by the page alone, shown at 1000 ms";
    ASSERT_NE(join.PendingConnection(), nullptr);
    clock.Advance(1);
    Update();
    ASSERT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{ShowPopup, 0, 0}}));
    EXPECT_EQ(PopupMessages(), (std::vector<std::string>{"Connecting..."}));
    EXPECT_EQ(join.PendingConnection(), nullptr) << "the menus hold it now";
    EXPECT_TRUE(ClientState().connecting);

    // The cast is unchecked and relies on the assertion above that the only command is a
    // ShowPopup. The pointer is borrowed from that command, so the command list must not be
    // cleared while the popup is in use.
    auto* popup = static_cast<Engine::UI::MultiplayerConnectionPopup*>(Commands()[0].popup.get());
    EXPECT_TRUE(popup->shown);
    const VisibleWidgets inside(*popup->Children());
    ASSERT_EQ(inside.buttons.size(), 1u);
    EXPECT_EQ(inside.buttons[0]->Label(), "Cancel");
    // Cancel has three effects: the popup becomes inactive, the client stops connecting without
    // being connected, and a ClosePopup action is posted. That action is at index 1 because the
    // ShowPopup command is still in the list.
    inside.buttons[0]->Activate(false);
    EXPECT_FALSE(popup->active);
    EXPECT_FALSE(ClientState().connecting);
    EXPECT_FALSE(ClientState().connected);
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[1].kind, CommandKind::Action);
    EXPECT_EQ(Commands()[1].first, static_cast<std::int64_t>(MenuAction::ClosePopup));
}

TEST_F(MultiplayerMenuTest, ANewAttemptReplacingAFollowedOneKeepsRunning) {
    relay.SetSilent(true);
    MultiplayerMenu& join = Open(7);
    join.JoinByCode("AB3DE");
    // The second join starts while the first is still followed. Dropping an attempt normally stops
    // the client's connecting, so the replaced one must not do that to its successor, which uses
    // the same client.
    join.JoinByCode("AB3DE");
    ASSERT_NE(join.PendingConnection(), nullptr);
    EXPECT_TRUE(join.PendingConnection()->active);
    EXPECT_TRUE(ClientState().connecting) << "dropping the first attempt does not stop the second";
}

TEST_F(MultiplayerMenuTest, ARelayAttemptFailingWithinTheFirstSecondShowsOnlyTheError) {
    UseRelay("127.0.0.1", 1); // nothing listens there: the connection is refused at once
    MultiplayerMenu& join = Open(7);
    join.JoinByCode("AB3DE");
    ASSERT_NE(join.PendingConnection(), nullptr);
    ASSERT_TRUE(UpdateUntil([] { return !Commands().empty(); }));
    EXPECT_EQ(PopupMessages(), (std::vector<std::string>{"Cannot connect to the game server"}));
    EXPECT_EQ(join.PendingConnection(), nullptr);
    // Well past the 1000 ms at which a followed attempt would show its popup. The command count
    // staying at 1 shows that the failed attempt is no longer followed.
    clock.Advance(2000);
    Update();
    EXPECT_EQ(Commands().size(), 1u) << "no connecting popup afterwards";
}

TEST_F(MultiplayerMenuTest, InternetWithoutARelayServerSaysSoAndStopsNothing) {
    UseRelay("", 27032);
    ASSERT_TRUE(mp::CreateSession());
    std::string error;
    // A LAN search is started beforehand so that the IsSearching() check below has something to
    // lose if a refused Internet choice stopped it.
    ASSERT_TRUE(mp::ActiveSession()->discovery.Start(27031, error, "127.0.0.1")) << error;
    // Pages 5 and 6 are the ones the root's Host game and Join game buttons open. On both, the
    // first visible button is the Internet choice.
    for (const int id : {5, 6}) {
        MultiplayerMenu& page = Open(id);
        VisibleWidgets(page.Widgets()).buttons.at(0)->Activate(false);
        EXPECT_EQ(PopupMessages(), (std::vector<std::string>{"Internet play is not configured."})) << id;
        EXPECT_TRUE(mp::ActiveSession()->discovery.IsSearching()) << id;
        EXPECT_EQ(page.PendingConnection(), nullptr);
        // Emptied so that the second page's message is compared alone.
        Commands().clear();
    }
}

TEST_F(MultiplayerMenuTest, WhileAnAttemptIsFollowedOnlyCancelAndTheFooterBackAct) {
    relay.SetSilent(true);
    MultiplayerMenu& join = Open(7);
    PageHarness harness(join);
    // The buttons have no usable bounds for the clicks below until a layout has run.
    harness.Layout();
    join.JoinByCode("AB3DE");
    ASSERT_NE(join.PendingConnection(), nullptr);
    ASSERT_TRUE(WaitUntil([this] { return relay.Connections() == 1; }));

    // The Join button and the field take nothing now.
    const Engine::UI::Button* joinButton = VisibleWidgets(join.Widgets()).buttons.at(0);
    const Engine::UI::Rect joinRect = *joinButton->Bounds();
    // Bounds are in the page's layout coordinates while click events carry window coordinates, so
    // the button's centre has to be converted.
    const Engine::UI::Point joinAt = harness.ToWindow({joinRect.x + joinRect.w / 2, joinRect.y + joinRect.h / 2});
    EventScript clicks;
    // Three ways in at once: a click on Join, the Return key and typed text. None may post a
    // command, end the attempt or open a second connection.
    clicks.Click(1, joinAt.x, joinAt.y).Key(Scancode::Return).TextInput("ZZ");
    harness.Send(clicks);
    EXPECT_TRUE(Commands().empty());
    EXPECT_NE(join.PendingConnection(), nullptr);
    EXPECT_EQ(relay.Connections(), 1u) << "no second join";

    // The footer Back button: a click drops the attempt (stopping it) and goes back.
    Engine::UI::Button* back = join.ButtonAt(MultiplayerMenu::BackSlot);
    const Engine::UI::Rect backRect = *back->Bounds();
    const Engine::UI::Point backAt = harness.ToWindow({backRect.x + backRect.w / 2, backRect.y + backRect.h / 2});
    EventScript backClick;
    backClick.Click(1, backAt.x, backAt.y);
    harness.Send(backClick);
    EXPECT_EQ(join.PendingConnection(), nullptr);
    EXPECT_FALSE(ClientState().connecting);
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, 0, 0}}));

    // Escape does the same.
    Commands().clear();
    // The click on Back dropped the earlier attempt, so Escape needs a new one to stop. The relay
    // is still silent, which keeps it pending, and the emptied list lets Escape's single action be
    // compared alone.
    join.JoinByCode("AB3DE");
    ASSERT_NE(join.PendingConnection(), nullptr);
    EventScript escape;
    escape.Key(Scancode::Escape);
    harness.Send(escape);
    EXPECT_EQ(join.PendingConnection(), nullptr);
    EXPECT_FALSE(ClientState().connecting);
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, 0, 0}}));
}

// A fake race server's discovery socket on the loopback that answers every probe with chosen rooms.
struct FakeRooms {
    mp::DatagramSocket socket;
    FakeRooms() {
        std::string error;
        // Port 0 lets the system pick a free port. The tests read it back with socket.Port() and
        // point the LAN search at it.
        socket.Open({"127.0.0.1", 0}, {}, error);
    }
    // Answers the probes waiting with the advertisements (the probe's nonce copied in).
    int Answer(std::vector<mp::LanAdvertisement> rooms) {
        int probes = 0;
        mp::ServerAddress from;
        mp::Message message;
        // Reads until Receive reports anything but a received message, so one call deals with
        // whatever is waiting. The tests call it again on each pass of UpdateUntil to catch later
        // probes.
        while (socket.Receive(from, message) == mp::DatagramReceipt::Received) {
            const auto* probe = std::get_if<mp::DiscoveryProbe>(&message);
            if (!probe)
                continue;
            ++probes;
            // Each room is taken by value, so the nonce is written to a copy, and each goes out as
            // its own message to the probe's sender. Two waiting probes and five rooms make ten
            // sends and a result of 2.
            for (mp::LanAdvertisement room : rooms) {
                room.nonce = probe->nonce;
                std::string error;
                socket.Send(from, room, error);
            }
        }
        return probes;
    }
};

mp::LanAdvertisement Room(std::string name, std::uint16_t port, std::uint8_t players = 1,
                          mp::RacePhase phase = mp::RacePhase::Lobby, std::uint32_t revision = 2,
                          std::string course = "") {
    // The defaults describe a room that can be joined: one player, in the lobby, with the local
    // revision 2. The leading 0 is the nonce, which Answer() fills in for each probe.
    return {0, std::move(name), std::move(course), revision, port, players, phase};
}

TEST_F(MultiplayerMenuTest, TheRoomListShowsFourRoomsAPageAndDisablesThoseThatCannotBeJoined) {
    FakeRooms server;
    // Set before the page starts its search, so that the probes go to the fake server's port on
    // the loopback.
    Engine::UI::SetLanSearchTargetForTesting({server.socket.Port(), "127.0.0.1"});
    ASSERT_TRUE(mp::CreateSession());
    MultiplayerMenu& list = Open(8);
    Update(); // starts the search
    EXPECT_EQ(list.Status()->Label(), "Searching LAN...");
    const std::string sprint(mp::CourseTable()[0].id);
    // Each room tests one case: Ann can be joined, Bob is full with 2 of 2, Cid is already in its
    // countdown, and Dee advertises revision 3 against the local 2. Eve's race is finished and
    // nobody is in it, yet it can be joined.
    const std::vector<mp::LanAdvertisement> rooms = {
        Room("Ann", 40001, 1, mp::RacePhase::Lobby, 2, sprint),
        Room("Bob", 40002, 2),
        Room("Cid", 40003, 1, mp::RacePhase::Countdown),
        Room("Dee", 40004, 0, mp::RacePhase::Aborted, 3),
        Room("Eve", 40005, 0, mp::RacePhase::Finished),
    };
    ASSERT_TRUE(UpdateUntil([&] {
        // Answering inside the condition means that probes sent by earlier updates get their reply
        // before the rooms are counted.
        server.Answer(rooms);
        return mp::ActiveSession()->discovery.Rooms().size() == 5;
    }));
    clock.Advance(1500);
    Update();
    EXPECT_EQ(list.Status()->Label(), "Select a game");

    // The course name is looked up by its key, so the expected label follows the text table. It is
    // put before the host's name only for the room that was given a course.
    const std::string sprintName = Engine::Text::LookupEngineText(mp::CourseTable()[0].textKey);
    const std::string labels[4] = {sprintName + " - Ann (1/2)", "Bob (2/2)", "Cid (1/2)", "Dee (0/2)"};
    const std::uint8_t enabled[4] = {1, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.ButtonAt(i)->Label(), labels[i]) << i;
        EXPECT_EQ(list.ButtonAt(i)->enabled, enabled[i]) << i;
    }
    EXPECT_EQ(list.ButtonAt(MultiplayerMenu::PreviousSlot)->enabled, 0);
    EXPECT_EQ(list.ButtonAt(MultiplayerMenu::NextSlot)->enabled, 1);

    list.ButtonAt(MultiplayerMenu::NextSlot)->Activate(false);
    // Next moves by a whole page of four, from room 0 to room 4. Of five rooms only Eve is left,
    // in the first slot; the other three are blank and disabled, and Next is disabled because no
    // room 8 exists.
    EXPECT_EQ(list.FirstRoom(), 4u);
    EXPECT_EQ(list.ButtonAt(0)->Label(), "Eve (0/2)");
    EXPECT_EQ(list.ButtonAt(0)->enabled, 1);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(list.ButtonAt(i)->Label(), "") << i;
        EXPECT_EQ(list.ButtonAt(i)->enabled, 0) << i;
    }
    EXPECT_EQ(list.ButtonAt(MultiplayerMenu::PreviousSlot)->enabled, 1);
    EXPECT_EQ(list.ButtonAt(MultiplayerMenu::NextSlot)->enabled, 0);

    list.ButtonAt(MultiplayerMenu::PreviousSlot)->Activate(false);
    EXPECT_EQ(list.FirstRoom(), 0u);
    // The button is disabled here but is activated directly. The index is compared as unsigned,
    // and taking 4 from 0 would wrap to a huge value, so it must stay at 0.
    list.ButtonAt(MultiplayerMenu::PreviousSlot)->Activate(false);
    EXPECT_EQ(list.FirstRoom(), 0u) << "Previous from the first page stays at 0";
    // Turning pages happens inside the page and posts no commands.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MultiplayerMenuTest, PeerNamesAreDrawnAsTheCharactersTheyHold) {
    FakeRooms server;
    Engine::UI::SetLanSearchTargetForTesting({server.socket.Port(), "127.0.0.1"});
    ASSERT_TRUE(mp::CreateSession());
    MultiplayerMenu& list = Open(8);
    Update();
    // A plain letter followed by three bytes above 0x7F. The label must carry them unchanged, with
    // only the player count added.
    const std::string name = "A\xB3\xB8\xBE";
    ASSERT_TRUE(UpdateUntil([&] {
        server.Answer({Room(name, 40001)});
        return !mp::ActiveSession()->discovery.Rooms().empty();
    }));
    // One more update lets the page put the newly found room on its buttons before the label is
    // read.
    Update();
    EXPECT_EQ(list.ButtonAt(0)->Label(), name + " (1/2)");
    // A room button's label is drawn without action placeholders: the bytes stay characters of the font.
    PageHarness harness(list);
    harness.Layout();
    harness.Draw();
    EXPECT_GT(harness.UiFrame().vertices.size(), 0u);
}

} // namespace multiplayer_menu_test
