// The host worker on its thread with its race server on the loopback (127.0.0.1, port 0) and, for games
// through the relay server, a scripted relay server: start failures, the LAN host's readiness, the room
// request and its code, guests bridged, dropped and replaced, relay faults and time-outs on the race
// clock, the state after the worker ends and after a stop; and LAN games end to end with a guest on a
// second session record.
#include "multiplayer/Session.h"

#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/Networking.h"
#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RaceStubServer;
using Karnwick::Testing::WaitUntil;

mp::SessionIdentity PlayerIdentity(std::string name) {
    mp::SessionIdentity identity;
    identity.playerName = std::move(name);
    return identity;
}

mp::HostConfig LoopbackHostConfig() {
    mp::HostConfig config;
    config.bindAddress = "127.0.0.1";
    config.gamePort = 0;
    config.discoveryEnabled = false;
    return config;
}

mp::RelayData GuestFrame(std::uint64_t guestId, const mp::Message& message) {
    return mp::RelayData{guestId, mp::EncodeFrame(message)};
}

// The messages that the relay server got wrapped for a guest, unwrapped.
std::vector<mp::Message> ForGuest(const RaceStubServer& relay, std::uint64_t guestId) {
    std::vector<mp::Message> messages;
    for (const mp::RelayData& data : relay.ReceivedOf<mp::RelayData>()) {
        mp::Message inner;
        std::string error;
        if (data.guestId == guestId && mp::UnwrapRelayData(data, true, inner, error))
            messages.push_back(std::move(inner));
    }
    return messages;
}

bool BothPresent(const mp::SessionSnapshot& snapshot) {
    return snapshot.players[0].present && snapshot.players[1].present;
}

class RaceHostThreaded : public ::testing::Test {
protected:
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    RaceClockScope clock{1000000};
    mp::Session session;
    RaceStubServer relay;
    std::string error;

    mp::HostView View() {
        mp::HostView view;
        session.host.GetState(view);
        return view;
    }
    bool StartLan() {
        return session.host.Start(session, PlayerIdentity("Ann"), LoopbackHostConfig(), std::nullopt, error);
    }
    // A relay game with its room created under the code "AB3DE".
    void StartRelay() {
        ASSERT_TRUE(session.host.Start(session, PlayerIdentity("Ann"), mp::HostConfig{}, relay.Address(), error))
            << error;
        ASSERT_TRUE(relay.Accept());
        ASSERT_NE(relay.WaitFor<mp::RoomCreate>(), nullptr);
        relay.Send(mp::RoomCreated{"AB3DE"});
        ASSERT_TRUE(WaitUntil([&] { return View().ready; }));
    }
    // Announces a guest and plays its Hello through the relay server, until its welcome comes back.
    void BridgeGuest(std::uint64_t guestId) {
        relay.Send(mp::RoomGuest{guestId});
        relay.Send(GuestFrame(guestId, PlayerIdentity("Bob")));
        ASSERT_TRUE(relay.PumpUntil([&] {
            for (const mp::Message& message : ForGuest(relay, guestId))
                if (std::holds_alternative<mp::ServerWelcome>(message))
                    return true;
            return false;
        }));
    }
    void ExpectEnded(const std::string& text) {
        ASSERT_TRUE(WaitUntil([&] { return !View().running; }));
        const mp::HostView view = View();
        EXPECT_FALSE(view.ready);
        EXPECT_EQ(view.inviteCode, "");
        EXPECT_EQ(view.error, text);
    }
};

TEST_F(RaceHostThreaded, RefusedStarts) {
    // The server takes the player's name as its session name: an empty one is refused.
    EXPECT_FALSE(session.host.Start(session, PlayerIdentity(""), LoopbackHostConfig(), std::nullopt, error));
    EXPECT_EQ(error, "Invalid server configuration");
    EXPECT_FALSE(View().running);
    EXPECT_EQ(session.host.ServerPort(), 0);

    // A name the server takes but the join refuses (49 bytes: too long for a player).
    EXPECT_FALSE(session.host.Start(session, PlayerIdentity(std::string(33, 'a')), LoopbackHostConfig(), std::nullopt,
                                    error));
    EXPECT_EQ(error, "Invalid player name or course identity");
    EXPECT_FALSE(View().running);
    mp::ClientView client;
    session.client.GetState(client);
    EXPECT_FALSE(client.connecting);
}

TEST_F(RaceHostThreaded, LanHostIsReadyOnceItsClientIsConnected) {
    ASSERT_TRUE(StartLan()) << error;
    EXPECT_TRUE(View().running);
    ASSERT_TRUE(WaitUntil([&] { return View().ready; }));
    mp::ClientView client;
    session.client.GetState(client);
    EXPECT_EQ(client.slot, 0);
    EXPECT_EQ(client.snapshot.players[0].name, "Ann");

    session.host.Stop();
    const mp::HostView view = View();
    EXPECT_FALSE(view.running || view.ready);
    EXPECT_EQ(view.error, "");
    session.client.GetState(client);
    EXPECT_EQ(client.slot, mp::NoPlayerSlot) << "the host's stop stops its client";
}

TEST_F(RaceHostThreaded, LanGameEndToEnd) {
    ASSERT_TRUE(StartLan()) << error;
    ASSERT_TRUE(WaitUntil([&] { return View().ready; }));
    mp::Session guest;
    ASSERT_TRUE(mp::JoinSession(guest, {"127.0.0.1", session.host.ServerPort()}, PlayerIdentity("Bob"), error))
        << error;
    mp::ClientView view;
    ASSERT_TRUE(WaitUntil([&] {
        guest.client.GetState(view);
        return view.connected && BothPresent(view.snapshot);
    }));
    EXPECT_EQ(view.slot, 1);
    // Commands carry the race id of the snapshot their client saw last: both must have seen the join.
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(view);
        return BothPresent(view.snapshot);
    }));

    mp::ClientCommand choice;
    choice.courseId = "dv-sprint-1";
    ASSERT_TRUE(session.client.PostCommand(choice));
    choice.courseId = "dv-sprint-2";
    ASSERT_TRUE(guest.client.PostCommand(choice));
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(view);
        return view.snapshot.players[0].selectedCourse == "dv-sprint-1" &&
               view.snapshot.players[1].selectedCourse == "dv-sprint-2";
    }));

    // The host's end closes the guest with the server's notice.
    session.host.Stop();
    ASSERT_TRUE(WaitUntil([&] {
        guest.client.GetState(view);
        return !view.connected;
    }));
    EXPECT_EQ(view.error, "Server stopped");
}

TEST_F(RaceHostThreaded, RelayRoomAndGuest) {
    ASSERT_TRUE(session.host.Start(session, PlayerIdentity("Ann"), mp::HostConfig{}, relay.Address(), error)) << error;
    EXPECT_NE(session.host.ServerPort(), 27030) << "a relay game listens on a free port";
    ASSERT_TRUE(relay.Accept());
    ASSERT_NE(relay.WaitFor<mp::RoomCreate>(), nullptr);
    mp::ClientView client;
    session.client.GetState(client);
    EXPECT_TRUE(client.connected) << "the room is asked for once the host's client is connected";
    EXPECT_FALSE(View().ready);

    relay.Send(mp::RoomCreated{"AB3DE"});
    ASSERT_TRUE(WaitUntil([&] { return View().ready; }));
    EXPECT_EQ(View().inviteCode, "AB3DE");
    ASSERT_NE(relay.WaitFor<mp::Heartbeat>(), nullptr) << "heartbeats once the room exists";

    BridgeGuest(7);
    mp::ClientCommand choice;
    choice.courseId = "dv-sprint-2";
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(client);
        return BothPresent(client.snapshot);
    }));
    choice.raceId = client.snapshot.raceId;
    relay.Send(GuestFrame(7, choice));
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(client);
        return BothPresent(client.snapshot) && client.snapshot.players[1].selectedCourse == "dv-sprint-2";
    })) << "a relayed command acts as a direct one";

    // Unknown guest ids change nothing.
    relay.Send(mp::GuestLeft{8});
    relay.Send(GuestFrame(8, mp::Heartbeat{1}));
    relay.Pump(20);
    session.client.GetState(client);
    EXPECT_TRUE(BothPresent(client.snapshot));

    // The guest leaves; the next one is bridged.
    relay.Send(mp::GuestLeft{7});
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(client);
        return !client.snapshot.players[1].present;
    }));
    relay.ClearReceived();
    BridgeGuest(11);
    EXPECT_TRUE(View().running);
}

TEST_F(RaceHostThreaded, GuestWithABadFrameIsDroppedAndHostingGoesOn) {
    StartRelay();
    BridgeGuest(7);
    relay.ClearReceived();
    mp::SessionSnapshot snapshot;
    relay.Send(GuestFrame(7, snapshot)); // a message toward a guest, sent by the guest
    ASSERT_TRUE(relay.PumpUntil([&] {
        for (const mp::Message& message : ForGuest(relay, 7))
            if (const auto* notice = std::get_if<mp::Notice>(&message))
                return notice->closing && notice->text == "Host game connection closed";
        return false;
    }));
    mp::ClientView client;
    ASSERT_TRUE(WaitUntil([&] {
        session.client.GetState(client);
        return !client.snapshot.players[1].present;
    }));
    EXPECT_TRUE(View().running);
    BridgeGuest(8);
}

TEST_F(RaceHostThreaded, ServerDroppingTheGuestTellsTheGuestAlone) {
    StartRelay();
    BridgeGuest(7);
    relay.ClearReceived();
    relay.Send(GuestFrame(7, PlayerIdentity("Bob"))); // a second Hello: the server closes the guest
    ASSERT_TRUE(relay.PumpUntil([&] {
        const std::vector<mp::Message> messages = ForGuest(relay, 7);
        return !messages.empty() && std::holds_alternative<mp::Notice>(messages.back()) &&
               std::get<mp::Notice>(messages.back()).text == "Host game connection closed";
    }));
    EXPECT_TRUE(View().running);
    EXPECT_EQ(View().error, "");
}

TEST_F(RaceHostThreaded, RelayFaultsEndTheHost) {
    struct Case {
        const char* name;
        std::vector<mp::Message> script;
        const char* error;
    };
    const Case cases[] = {
        {"second room", {mp::RoomCreated{"ABCDE"}}, "Unexpected room creation"},
        {"second guest", {mp::RoomGuest{7}, mp::RoomGuest{8}}, "Unexpected room guest"},
        {"notice without closing", {mp::Notice{false, "Maintenance soon"}}, "Maintenance soon"},
        {"closing notice", {mp::Notice{true, "Room closed"}}, "Room closed"},
        {"other message", {mp::RoomWelcome{3}}, "Unexpected relay message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceStubServer stub;
        ASSERT_TRUE(session.host.Start(session, PlayerIdentity("Ann"), mp::HostConfig{}, stub.Address(), error));
        ASSERT_TRUE(stub.Accept());
        ASSERT_NE(stub.WaitFor<mp::RoomCreate>(), nullptr);
        stub.Send(mp::RoomCreated{"AB3DE"});
        ASSERT_TRUE(WaitUntil([&] { return View().ready; }));
        for (const mp::Message& message : c.script)
            stub.Send(message);
        ExpectEnded(c.error);
        mp::ClientView client;
        ASSERT_TRUE(WaitUntil([&] {
            session.client.GetState(client);
            return !client.connected && !client.connecting;
        })) << "the server stopped with the host, and its client ended";
    }
}

TEST_F(RaceHostThreaded, NoRoomWithin5000Ms) {
    ASSERT_TRUE(session.host.Start(session, PlayerIdentity("Ann"), mp::HostConfig{}, relay.Address(), error));
    ASSERT_TRUE(relay.Accept());
    ASSERT_NE(relay.WaitFor<mp::RoomCreate>(), nullptr);
    clock.Advance(4999);
    relay.Pump(20);
    EXPECT_TRUE(View().running);
    clock.Advance(1);
    ExpectEnded("Global server connection timed out");
}

TEST_F(RaceHostThreaded, SilenceOfTheRelayServer) {
    StartRelay();
    clock.Advance(9999);
    // The host's own player hears its embedded server at the new time, so only the relay server's
    // silence can end the game when the last millisecond passes.
    ASSERT_TRUE(WaitUntil([&] {
        mp::ClientView client;
        session.client.GetState(client);
        return client.lastSnapshotMs >= 1000000 + 9999;
    }));
    relay.Pump(20);
    EXPECT_TRUE(View().ready);
    clock.Advance(1);
    ExpectEnded("Global server connection timed out");
}

TEST_F(RaceHostThreaded, UnresolvableRelayServer) {
    mp::NetworkHooks failing = Karnwick::Testing::LoopbackInterfaceHooks();
    failing.lookup = [](const std::string&, std::uint16_t) {
        return mp::LookupResult{{}, "Name or service not known"};
    };
    NetworkHooksScope scope(failing);
    // The name goes to the resolver thread, which this test stops again.
    struct ResolverStop {
        ~ResolverStop() { mp::ShutdownNetworking(); }
    } resolverStop;
    ASSERT_TRUE(session.host.Start(session, PlayerIdentity("Ann"), mp::HostConfig{}, mp::ServerAddress{"relay.invalid", 27032},
                                   error));
    ExpectEnded("Resolve server: Name or service not known");
}

TEST_F(RaceHostThreaded, StopJoinsWithinAPass) {
    StartRelay();
    BridgeGuest(7);
    const auto before = std::chrono::steady_clock::now();
    session.host.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    const mp::HostView view = View();
    EXPECT_FALSE(view.running || view.ready);
    EXPECT_EQ(view.inviteCode, "");
    EXPECT_EQ(view.error, "");
}

TEST_F(RaceHostThreaded, SessionDestructionJoinsEveryWorker) {
    auto owned = std::make_unique<mp::Session>();
    mp::Session& hosted = *owned;
    ASSERT_TRUE(hosted.host.Start(hosted, PlayerIdentity("Ann"), LoopbackHostConfig(), std::nullopt, error)) << error;
    ASSERT_TRUE(WaitUntil([&] {
        mp::HostView view;
        hosted.host.GetState(view);
        return view.ready;
    }));
    owned.reset(); // joins the host worker, then the client worker
    SUCCEED();
}

} // namespace
