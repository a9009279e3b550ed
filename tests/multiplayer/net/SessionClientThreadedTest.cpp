// The client worker on its own thread against a scripted server (or relay server) on the loopback, on
// the race clock: the join's checks, the first message, the handshake and what is sent after it, the
// time-outs, every fault that ends the worker with its text, the trap lists, relay mode, and the state
// after the worker ends and after a stop.
#include "multiplayer/Session.h"

#include "multiplayer/net/FrameCodec.h"
#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RaceStubServer;
using Karnwick::Testing::WaitUntil;

// The content id and revision keep their defaults, which match the snapshots made below. The
// result also serves as a Hello message in the fault scripts.
mp::SessionIdentity Identity(std::string name = "Ann") {
    mp::SessionIdentity identity;
    identity.playerName = std::move(name);
    return identity;
}

// Only the given slot is present. A client accepts a snapshot only if its own slot is in it, so
// tests pass the slot they welcomed the client with, or another one to provoke the fault.
mp::SessionSnapshot Snapshot(std::uint8_t slot, std::uint32_t raceId = 1) {
    mp::SessionSnapshot snapshot;
    snapshot.raceId = raceId;
    snapshot.players[slot].present = true;
    snapshot.players[slot].name = "Ann";
    return snapshot;
}

// The source is the other of the two slots: target 0 gives source 1, and target 1 gives source 0.
// The trap id is always 5. The cast is needed because the subtraction yields an int.
mp::TrapDelivery Delivery(std::uint32_t raceId, std::uint32_t eventId, std::uint8_t target = 0) {
    return mp::TrapDelivery{raceId, eventId, 5, static_cast<std::uint8_t>(1 - target), target};
}

// The relay carries a whole encoded frame as its payload, next to the id of the guest it concerns.
mp::RelayData Relayed(std::uint64_t guestId, const mp::Message& message) {
    return mp::RelayData{guestId, mp::EncodeFrame(message)};
}

// The hooks and the clock are declared before the session, so they are in place before its worker
// starts and are removed only after the session is gone. The worker runs on its own thread, so
// tests poll for its effects with WaitUntil or the stub's waits instead of reading once.
class RaceClientThreaded : public ::testing::Test {
protected:
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    RaceClockScope clock{1000000};
    mp::Session session;
    RaceStubServer server;
    std::string error;

    // GetState copies the state without taking the waiting traps; only TakeState removes those.
    mp::ClientView View() {
        mp::ClientView view;
        session.client.GetState(view);
        return view;
    }
    // May be called again on a session that was joined before, without a Stop in between.
    bool Join(std::string_view code = {}, const mp::SessionIdentity& identity = Identity()) {
        return mp::JoinSession(session, server.Address(), identity, error, code);
    }
    // Joined, accepted and the first message (Hello, or RoomJoin with a code) received.
    void Start(std::string_view code = {}, const mp::SessionIdentity& identity = Identity()) {
        // JoinSession returns before the server has accepted, so this one thread can do both in
        // turn.
        ASSERT_TRUE(Join(code, identity)) << error;
        ASSERT_TRUE(server.Accept());
        if (code.empty())
            ASSERT_NE(server.WaitFor<mp::Hello>(), nullptr);
        else
            ASSERT_NE(server.WaitFor<mp::RoomJoin>(), nullptr);
    }
    // Started, welcomed in slot 0 and connected by a first snapshot.
    void Connect() {
        Start();
        server.Send(mp::ServerWelcome{0});
        server.Send(Snapshot(0));
        // The snapshot, not the welcome, makes the client connected, so this wait covers both
        // messages.
        ASSERT_TRUE(WaitUntil([&] { return View().connected; }));
    }
    // Both flags are also down on a client that never joined, so this tells something only after
    // JoinSession has succeeded.
    bool Ended() {
        return WaitUntil([&] {
            const mp::ClientView view = View();
            return !view.connecting && !view.connected;
        });
    }
    // The worker ended by itself with this text.
    void ExpectEnded(const std::string& text) {
        ASSERT_TRUE(Ended());
        // The text outlives the worker; a Stop would clear it.
        EXPECT_EQ(View().error, text);
    }
};

TEST_F(RaceClientThreaded, JoinRefusals) {
    struct Case {
        const char* code;
        mp::SessionIdentity identity;
        std::uint16_t port;
        const char* error;
    };
    mp::SessionIdentity noRevision = Identity();
    noRevision.contentRevision = 0;
    mp::SessionIdentity noContent = Identity();
    noContent.contentId = "";
    // The cases with port 1 can fail only by their code or identity; the last one has a good
    // identity and fails by port 0. The codes are five characters with a dash, then four, then
    // six. The names are too long, empty, or hold a control character, a tab or 0x7F.
    const Case cases[] = {
        {"ab-de", Identity(), 1, "Invite code must contain five letters or digits"},
        {"ab3d", Identity(), 1, "Invite code must contain five letters or digits"},
        {"ab3def", Identity(), 1, "Invite code must contain five letters or digits"},
        {"", Identity(std::string(33, 'a')), 1, "Invalid player name or course identity"},
        {"", Identity(""), 1, "Invalid player name or course identity"},
        {"", Identity("A\tB"), 1, "Invalid player name or course identity"},
        {"", Identity("A\x7F"), 1, "Invalid player name or course identity"},
        {"", noRevision, 1, "Invalid player name or course identity"},
        {"", noContent, 1, "Invalid player name or course identity"},
        {"", Identity(), 0, "Invalid server address or port"},
    };
    for (const Case& c : cases) {
        // Neighbouring cases expect the same text, so an old one left here could pass for the new
        // refusal.
        error.clear();
        EXPECT_FALSE(mp::JoinSession(session, {"127.0.0.1", c.port}, c.identity, error, c.code)) << c.error;
        EXPECT_EQ(error, c.error);
        // A refused join starts no worker.
        EXPECT_FALSE(View().connecting);
    }
}

TEST_F(RaceClientThreaded, FirstMessage) {
    // Bytes of 0x80 and above are allowed, unlike the tab and 0x7F refused in JoinRefusals. The
    // sequence is not valid UTF-8, so the name must travel as plain bytes.
    const std::string highName = "\x80\xC3\xA9\xFF";
    Start({}, Identity(highName));
    EXPECT_EQ(server.WaitFor<mp::Hello>()->playerName, highName);
    EXPECT_TRUE(View().connecting);

    RaceStubServer relay;
    // The first join is still waiting for its welcome; joining again replaces it without a Stop.
    ASSERT_TRUE(mp::JoinSession(session, relay.Address(), Identity(), error, "ab3de")) << error;
    ASSERT_TRUE(relay.Accept());
    const mp::RoomJoin* join = relay.WaitFor<mp::RoomJoin>();
    ASSERT_NE(join, nullptr);
    // The code was given in small letters and goes out in capitals.
    EXPECT_EQ(join->inviteCode, "AB3DE");
    // Gives a Hello or heartbeat sent too early time to arrive.
    relay.Pump(20);
    EXPECT_EQ(relay.Received().size(), 1u) << "nothing but the RoomJoin before the room's welcome";
}

TEST_F(RaceClientThreaded, HandshakeCommandsAndHeartbeats) {
    Start();
    server.Pump(20);
    EXPECT_EQ(server.Received().size(), 1u) << "no heartbeat before the welcome";
    // Commands are refused until the client is connected, so nothing is queued for a round it does
    // not know.
    EXPECT_FALSE(session.client.PostCommand({}));

    server.Send(mp::ServerWelcome{1});
    const mp::Heartbeat* heartbeat = server.WaitFor<mp::Heartbeat>();
    ASSERT_NE(heartbeat, nullptr);
    // The heartbeat carries the sender's race clock.
    EXPECT_EQ(heartbeat->value, clock.Now());
    // The slot is published with the welcome, while the client still counts as connecting.
    EXPECT_EQ(View().slot, 1);
    EXPECT_TRUE(View().connecting);
    EXPECT_FALSE(session.client.PostCommand({})) << "not connected before the first snapshot";

    // Race id 7 differs from the helper's default of 1 and from the 99 that the command below
    // carries, so the check can tell where the sent id came from.
    server.Send(Snapshot(1, 7));
    ASSERT_TRUE(WaitUntil([&] { return View().connected; }));
    mp::ClientView view = View();
    EXPECT_FALSE(view.connecting);
    EXPECT_EQ(view.snapshot.raceId, 7u);
    EXPECT_EQ(view.lastSnapshotMs, clock.Now());

    // A notice marked `false` is shown to the player and does not end the worker.
    server.Send(mp::Notice{false, "Unknown course"});
    ASSERT_TRUE(WaitUntil([&] { return View().notice == "Unknown course"; }));
    mp::ClientCommand command;
    command.kind = mp::CommandKind::SelectCourse;
    command.courseId = "dv-sprint-1";
    // The id set by the caller does not matter: 99 is replaced by the 7 of the latest snapshot.
    command.raceId = 99;
    ASSERT_TRUE(session.client.PostCommand(command));
    // Read without a wait, because PostCommand clears the notice itself and does not leave it to
    // the worker.
    EXPECT_EQ(View().notice, "") << "a queued command clears the notice";
    const mp::ClientCommand* sent = server.WaitFor<mp::ClientCommand>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->raceId, 7u) << "the snapshot's race id";
    EXPECT_EQ(sent->courseId, "dv-sprint-1");

    // Removes the first heartbeat, so that only a new one can satisfy the checks below.
    server.ClearReceived();
    // The clock stood since the first heartbeat, so the next is due 1000 ms after it: none at 999,
    // one at 1000.
    clock.Advance(999);
    server.Pump(20);
    EXPECT_TRUE(server.ReceivedOf<mp::Heartbeat>().empty());
    clock.Advance(1);
    ASSERT_NE(server.WaitFor<mp::Heartbeat>(), nullptr);
}

TEST_F(RaceClientThreaded, NoSnapshotWithin5000Ms) {
    Start();
    server.Send(mp::ServerWelcome{0});
    clock.Advance(4999);
    // Heartbeats from the server do not extend this limit; only a first snapshot would. The client
    // still waits at 4999 ms and gives up at 5000 ms, although another heartbeat has just been
    // sent.
    server.Send(mp::Heartbeat{1});
    server.Pump(20);
    EXPECT_TRUE(View().connecting);
    clock.Advance(1);
    server.Send(mp::Heartbeat{2});
    ExpectEnded("Server connection timed out");
}

TEST_F(RaceClientThreaded, SilenceAfterTheFirstSnapshot) {
    Connect();
    // Once connected the limit is 10000 ms of silence from the server, and it is inclusive:
    // connected at 9999, ended at 10000. The client's own heartbeats do not count.
    clock.Advance(9999);
    server.Pump(20);
    EXPECT_TRUE(View().connected);
    clock.Advance(1);
    ExpectEnded("Server connection timed out");
}

TEST_F(RaceClientThreaded, FaultsEndTheWorker) {
    struct Case {
        const char* name;
        const char* code;
        std::uint32_t revision;
        std::vector<mp::Message> script;
        const char* error;
    };
    mp::SessionSnapshot other = Snapshot(1);
    // Each script ends with the message that causes the fault; those before it must pass. A code
    // puts the client in relay mode. Examples: welcomed in slot 0, it refuses a snapshot that
    // holds only slot 1; with a snapshot of race 1, it refuses a trap of race 2; welcomed as guest
    // 9, it refuses data for guest 8. Identity() stands for a Hello, which only a guest may send.
    const Case cases[] = {
        {"second welcome", "", 2, {mp::ServerWelcome{0}, mp::ServerWelcome{1}}, "Duplicate server welcome"},
        {"snapshot before welcome", "", 2, {Snapshot(0)}, "Unexpected session snapshot"},
        {"snapshot without own player", "", 2, {mp::ServerWelcome{0}, other}, "Unexpected session snapshot"},
        {"snapshot of another revision", "", 3, {mp::ServerWelcome{0}, Snapshot(0)},
         "Unexpected session snapshot"},
        {"trap before connected", "", 2, {mp::ServerWelcome{0}, Delivery(1, 1)},
         "Invalid trap delivery or full event queue"},
        {"trap for the other slot", "", 2, {mp::ServerWelcome{0}, Snapshot(0), Delivery(1, 1, 1)},
         "Invalid trap delivery or full event queue"},
        {"trap of another race", "", 2, {mp::ServerWelcome{0}, Snapshot(0), Delivery(2, 1)},
         "Invalid trap delivery or full event queue"},
        {"acknowledgement past the route", "", 2,
         {mp::ServerWelcome{0}, Snapshot(0), mp::TrapAcknowledgement{1, 1, 1, 0, 0}},
         "Invalid trap acknowledgement or full event queue"},
        {"hello from the server", "", 2, {mp::ServerWelcome{0}, Identity()}, "Unexpected server message"},
        {"room message from a server", "", 2, {mp::RoomCreated{"ABCDE"}}, "Unexpected server message"},
        {"closing notice", "", 2, {mp::ServerWelcome{0}, mp::Notice{true, "Server stopped"}}, "Server stopped"},
        {"second room welcome", "ab3de", 2, {mp::RoomWelcome{9}, mp::RoomWelcome{9}}, "Duplicate room welcome"},
        {"relay data before the welcome", "ab3de", 2, {Relayed(9, mp::ServerWelcome{0})}, "Invalid room message"},
        {"relay data for another guest", "ab3de", 2, {mp::RoomWelcome{9}, Relayed(8, mp::ServerWelcome{0})},
         "Invalid room message"},
        {"relay data the wrong way", "ab3de", 2, {mp::RoomWelcome{9}, Relayed(9, Identity())},
         "Invalid room message"},
        {"room guest to a guest", "ab3de", 2, {mp::RoomGuest{4}}, "Unexpected relay message"},
        {"unknown room", "ab3de", 2, {mp::Notice{true, "Room not found"}}, "Room not found"},
        {"relayed second welcome", "ab3de", 2,
         {mp::RoomWelcome{9}, Relayed(9, mp::ServerWelcome{0}), Relayed(9, mp::ServerWelcome{0})},
         "Duplicate server welcome"},
    };
    for (const Case& c : cases) {
        // ExpectEnded does not know the case, so the trace adds its name to a failure.
        SCOPED_TRACE(c.name);
        // The stub is new for each case but the session is reused, so every join must also clear
        // the slot, error and snapshot that the last fault left.
        RaceStubServer stub;
        mp::SessionIdentity identity = Identity();
        identity.contentRevision = c.revision;
        ASSERT_TRUE(mp::JoinSession(session, stub.Address(), identity, error, c.code)) << error;
        ASSERT_TRUE(stub.Accept());
        // The script waits for the Hello or RoomJoin, so its messages come as answers.
        ASSERT_TRUE(stub.PumpUntil([&] { return !stub.Received().empty(); }));
        // Sent without waiting in between. The worker handles them in order, and an early fault
        // would show as a wrong text.
        for (const mp::Message& message : c.script)
            stub.Send(message);
        ExpectEnded(c.error);
        EXPECT_TRUE(stub.PumpUntil([&] { return stub.Closed(); })) << "the worker closed its connection";
    }
}

TEST_F(RaceClientThreaded, TrapLists) {
    Connect();
    // Two traps of race 1 are left untaken, so that the snapshot of race 2 has something to drop.
    server.Send(Delivery(1, 1));
    server.Send(Delivery(1, 2));
    server.Send(Snapshot(0, 2));
    server.Send(Delivery(2, 4));
    // Taking before race 2 is published could hand out the traps of race 1.
    ASSERT_TRUE(WaitUntil([&] { return View().snapshot.raceId == 2; }));
    mp::ClientView view;
    ASSERT_TRUE(WaitUntil([&] {
        // Each take empties the client's lists, so the results of all polls are added up;
        // otherwise a trap taken in an early poll would be lost.
        mp::ClientView taken;
        session.client.TakeState(taken);
        view.deliveries.insert(view.deliveries.end(), taken.deliveries.begin(), taken.deliveries.end());
        view.acknowledgements.insert(view.acknowledgements.end(), taken.acknowledgements.begin(),
                                     taken.acknowledgements.end());
        return !view.deliveries.empty();
    }));
    ASSERT_EQ(view.deliveries.size(), 1u) << "the new race id dropped the untaken traps";
    EXPECT_EQ(view.deliveries[0].eventId, 4u);

    // Nothing is taken from here on, so these 128 fill the queue. Event id 4 comes a second time
    // and still takes a place.
    for (std::uint32_t event = 1; event <= 128; ++event)
        server.Send(Delivery(2, event));
    server.Pump(30);
    EXPECT_TRUE(View().connected) << "128 waiting deliveries are taken";
    // The 129th finds the queue full. That ends the worker with the same text as an invalid trap,
    // rather than dropping the event in silence.
    server.Send(Delivery(2, 129));
    ExpectEnded("Invalid trap delivery or full event queue");
}

TEST_F(RaceClientThreaded, RelayModeWrapsEverythingForTheHost) {
    Start("ab3de");
    server.Send(mp::RoomWelcome{9});
    // The client holds back its Hello until the room's welcome, then sends it wrapped under the
    // guest id 9 that the welcome gave.
    const mp::RelayData* hello = server.WaitFor<mp::RelayData>();
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->guestId, 9u);
    mp::Message inner;
    ASSERT_TRUE(mp::UnwrapRelayData(*hello, false, inner, error)) << error;
    EXPECT_EQ(std::get<mp::Hello>(inner).playerName, "Ann");

    // With the Hello removed, the two messages awaited below are the two heartbeats.
    server.ClearReceived();
    server.Send(Relayed(9, mp::ServerWelcome{0}));
    ASSERT_TRUE(server.PumpUntil([&] { return server.Received().size() >= 2; }));
    // The heartbeat goes to the host wrapped, and to the relay server itself.
    ASSERT_EQ(server.ReceivedOf<mp::Heartbeat>().size(), 1u);
    const std::vector<mp::RelayData> wrapped = server.ReceivedOf<mp::RelayData>();
    ASSERT_EQ(wrapped.size(), 1u);
    ASSERT_TRUE(mp::UnwrapRelayData(wrapped[0], false, inner, error)) << error;
    EXPECT_TRUE(std::holds_alternative<mp::Heartbeat>(inner));

    // The host's snapshot must come wrapped to count, while the relay server speaks to the guest
    // unwrapped.
    server.Send(Relayed(9, Snapshot(0)));
    server.Send(mp::Heartbeat{5}); // the relay server's own
    ASSERT_TRUE(WaitUntil([&] { return View().connected; }));
    // The relay server's own closing notice ends the worker just as one from a game server does.
    server.Send(mp::Notice{true, "Host left room"});
    ExpectEnded("Host left room");
}

TEST_F(RaceClientThreaded, StateAfterTheEndAndAfterStop) {
    Connect();
    server.Send(mp::Notice{true, "Server stopped"});
    ExpectEnded("Server stopped");
    mp::ClientView view = View();
    EXPECT_EQ(view.slot, 0) << "the slot and snapshot stay until the stop";
    EXPECT_TRUE(view.snapshot.players[0].present);
    // The slot is still set, but commands depend on being connected.
    EXPECT_FALSE(session.client.PostCommand({}));

    // Stop resets the whole view, the error included, so a caller who wants to show why the
    // session ended must read it first.
    session.client.Stop();
    view = View();
    EXPECT_EQ(view.slot, mp::NoPlayerSlot);
    EXPECT_EQ(view.error, "");
    EXPECT_FALSE(view.snapshot.players[0].present);
}

// A view is copied again only when the published state changed: a connection, a notice, a stop. Traps
// waiting to be taken and a command leave it; a view of another client never passes for this one's.
TEST_F(RaceClientThreaded, StateRevisionFollowsThePublishedState) {
    mp::ClientView view;
    // A new view matches no published state, so the first call copies even from an idle client;
    // the second finds nothing new.
    EXPECT_TRUE(session.client.GetStateIfChanged(view));
    EXPECT_FALSE(session.client.GetStateIfChanged(view));
    mp::Session other;
    mp::ClientView otherView;
    EXPECT_TRUE(other.client.GetStateIfChanged(otherView));
    // otherView is up to date with the other client. It must still be refreshed here, so a view
    // has to tell whose state it holds and not just how often that state changed.
    EXPECT_TRUE(session.client.GetStateIfChanged(otherView)) << "two idle clients differ";

    Connect();
    // Connecting published several changes, but one call catches up with all of them.
    EXPECT_TRUE(session.client.GetStateIfChanged(view));
    EXPECT_TRUE(view.connected);
    EXPECT_EQ(view.slot, 0);
    EXPECT_FALSE(session.client.GetStateIfChanged(view));

    server.Send(Delivery(1, 3));
    mp::ClientView taken;
    ASSERT_TRUE(WaitUntil([&] {
        // The trap goes to `taken`, so `view` keeps its mark and the check below stays meaningful.
        session.client.TakeState(taken);
        return !taken.deliveries.empty();
    }));
    // No notice is showing, so this command has nothing to clear. The one posted after "Course
    // locked" does, and for that reason alone it publishes a change.
    EXPECT_TRUE(session.client.PostCommand({}));
    EXPECT_FALSE(session.client.GetStateIfChanged(view)) << "a trap and a command publish nothing";

    server.Send(mp::Notice{false, "Course locked"});
    // The call that returns true has also filled `view`, so the notice can be read from it
    // directly.
    ASSERT_TRUE(WaitUntil([&] { return session.client.GetStateIfChanged(view); }));
    EXPECT_EQ(view.notice, "Course locked");
    EXPECT_TRUE(session.client.PostCommand({}));
    EXPECT_TRUE(session.client.GetStateIfChanged(view)) << "the command cleared the notice";
    EXPECT_EQ(view.notice, "");

    session.client.Stop();
    EXPECT_TRUE(session.client.GetStateIfChanged(view));
    EXPECT_FALSE(view.connected);
    EXPECT_EQ(view.slot, mp::NoPlayerSlot);
}

TEST_F(RaceClientThreaded, StopJoinsWithinAPass) {
    Connect();
    const auto before = std::chrono::steady_clock::now();
    session.client.Stop();
    // Measured in real time, since the race clock stands: the worker must notice the stop by
    // itself, without waiting for race time to pass.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    mp::ClientView view = View();
    EXPECT_FALSE(view.connected);
    EXPECT_EQ(view.error, "") << "a requested stop is no failure";
    // The connection is closed as well, so the server sees the guest leave at once and not by a
    // time-out.
    EXPECT_TRUE(server.PumpUntil([&] { return server.Closed(); }));
}

TEST(RaceWorkerThreaded, JoiningItselfRaisesResourceDeadlock) {
    std::thread worker;
    std::promise<void> started;
    std::shared_future<void> go = started.get_future().share();
    std::error_code code;
    worker = std::thread([&] {
        // The thread can start before the assignment to `worker` is done. Waiting here keeps it
        // from joining an object that is still empty or being written.
        go.wait();
        try {
            // A thread that joins itself gets a std::system_error from the standard library, and
            // JoinWorker must let it through.
            mp::JoinWorker(worker);
        } catch (const std::system_error& failure) {
            // The error is kept for the main thread, because an exception that leaves a thread's
            // function ends the program.
            code = failure.code();
        }
    });
    started.set_value();
    // The failed join left the thread joinable, so this one is still needed. It also orders the
    // write of `code` before the read below.
    worker.join();
    EXPECT_EQ(code, std::make_error_code(std::errc::resource_deadlock_would_occur));
}

} // namespace
