// Race games through the reference relay server on the loopback, end to end: a host through the relay
// and a guest by invite code play in one room; an unknown code, the host leaving and the guest leaving
// reach the other side as the multiplayer pages expect them.
#include "multiplayer/Session.h"

#include "support/RaceNetScopes.h"
#include "support/RaceRelay.h"
#include "support/RaceStubServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceRelay;
using Karnwick::Testing::WaitUntil;

// Only the name differs between players; content id and revision keep their defaults, so both
// sides of a room agree on them.
mp::SessionIdentity RelayPlayer(std::string name) {
    mp::SessionIdentity identity;
    identity.playerName = std::move(name);
    return identity;
}

class RaceRelayThreaded : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: both sessions go before the relay they talk to, and
    // the hooks outlast them all.
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    // A constant code lets the tests name the room in advance; each test hosts one room, so it
    // never has to differ.
    RaceRelay relay{[] { return std::string("AB3DE"); }};
    mp::Session host;
    mp::Session guest;
    std::string error;

    void SetUp() override { ASSERT_TRUE(relay.Listening()); }

    void HostRoom() {
        ASSERT_TRUE(host.host.Start(host, RelayPlayer("Ann"), mp::HostConfig{},
                                    mp::ServerAddress{"127.0.0.1", relay.Port()}, error))
            << error;
        // Start returns before the relay has made the room; the invite code is read only once the
        // view says ready.
        ASSERT_TRUE(WaitUntil([&] {
            mp::HostView view;
            host.host.GetState(view);
            return view.ready;
        }));
        mp::HostView view;
        host.host.GetState(view);
        EXPECT_EQ(view.inviteCode, "AB3DE");
    }
    mp::ClientView GuestView() {
        mp::ClientView view;
        guest.client.GetState(view);
        return view;
    }
    // The host plays as well: this is the view of its own client, which sits in slot 0.
    mp::ClientView HostView() {
        mp::ClientView view;
        host.client.GetState(view);
        return view;
    }
    // True means only that the join has begun. A refusal by the relay comes later, through the
    // client's view, as GuestEnded expects.
    bool JoinGuest(const char* code) {
        return mp::JoinSession(guest, {"127.0.0.1", relay.Port()}, RelayPlayer("Bob"), error, code);
    }
    void GuestEnded(const std::string& text) {
        // Both flags must be down: while the join is still under way, connected alone is already
        // false.
        ASSERT_TRUE(WaitUntil([&] {
            const mp::ClientView view = GuestView();
            return !view.connecting && !view.connected;
        }));
        EXPECT_EQ(GuestView().error, text);
    }
};

bool BothIn(const mp::ClientView& view) {
    return view.connected && view.snapshot.players[0].present && view.snapshot.players[1].present;
}

TEST_F(RaceRelayThreaded, HostAndGuestPlayInOneRoom) {
    HostRoom();
    ASSERT_TRUE(JoinGuest("ab3de")) << error;
    ASSERT_TRUE(WaitUntil([&] { return BothIn(GuestView()); }));
    EXPECT_EQ(GuestView().slot, 1);
    EXPECT_EQ(GuestView().snapshot.players[0].name, "Ann");
    // Commands carry the race id of the snapshot their client saw last: both must have seen the join.
    ASSERT_TRUE(WaitUntil([&] { return BothIn(HostView()); }));

    mp::ClientCommand choice;
    choice.courseId = "dv-sprint-1";
    // The command names no slot, so one object serves both clients; the course lands with the
    // player whose client posted it.
    ASSERT_TRUE(host.client.PostCommand(choice));
    choice.courseId = "dv-marathon-1";
    ASSERT_TRUE(guest.client.PostCommand(choice));
    ASSERT_TRUE(WaitUntil([&] {
        const mp::ClientView view = GuestView();
        return view.snapshot.players[0].selectedCourse == "dv-sprint-1" &&
               view.snapshot.players[1].selectedCourse == "dv-marathon-1";
    }));
    // Shows that the race's traffic really passed through the relay.
    EXPECT_GT(relay.Forwarded(), 0u);
}

TEST_F(RaceRelayThreaded, UnknownAndFullRooms) {
    // A well-formed code, so it gets as far as the relay, which has no room at all yet.
    ASSERT_TRUE(JoinGuest("zzzzz")) << error;
    GuestEnded("Room not found");

    HostRoom();
    ASSERT_TRUE(JoinGuest("AB3DE")) << error;
    ASSERT_TRUE(WaitUntil([&] { return BothIn(GuestView()); }));
    mp::Session third;
    ASSERT_TRUE(mp::JoinSession(third, {"127.0.0.1", relay.Port()}, RelayPlayer("Cid"), error, "AB3DE"));
    mp::ClientView view;
    ASSERT_TRUE(WaitUntil([&] {
        third.client.GetState(view);
        return !view.connecting && !view.connected;
    }));
    EXPECT_EQ(view.error, "Room is full");
    // One refusal for the unknown code and one for the full room; the guest's successful join adds
    // none.
    EXPECT_EQ(relay.RefusedJoins(), 2u);
}

TEST_F(RaceRelayThreaded, HostLeavingClosesTheGuest) {
    HostRoom();
    ASSERT_TRUE(JoinGuest("AB3DE")) << error;
    ASSERT_TRUE(WaitUntil([&] { return BothIn(GuestView()); }));
    host.host.Stop();
    GuestEnded("Host left room");
    EXPECT_TRUE(WaitUntil([&] { return relay.Rooms() == 0; }));
}

TEST_F(RaceRelayThreaded, GuestLeavingLetsANewGuestIn) {
    HostRoom();
    ASSERT_TRUE(JoinGuest("AB3DE")) << error;
    // The host must have seen the guest arrive first, or the wait below for its absence could pass
    // before the join.
    ASSERT_TRUE(WaitUntil([&] { return BothIn(HostView()); }));
    guest.client.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !HostView().snapshot.players[1].present; }));
    mp::HostView view;
    host.host.GetState(view);
    EXPECT_TRUE(view.running);

    // The same session joins again with the same code: the room outlived its guest.
    ASSERT_TRUE(JoinGuest("AB3DE")) << error;
    ASSERT_TRUE(WaitUntil([&] { return BothIn(GuestView()); }));
}

} // namespace
