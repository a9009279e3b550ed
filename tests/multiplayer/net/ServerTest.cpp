// The race server on the loopback with raw peers, one tick at a time on the race clock: configuration
// checks, the connection bound, time-outs, the rate limit, Hello checks, message handling, trap relaying,
// snapshot pacing, discovery answers, the closing flush and Stop. A reply queued by one tick goes out with
// the next tick's pump, so the tests tick twice before they read.
#include "multiplayer/net/Server.h"

#include "multiplayer/net/SocketHandle.h"
#include "support/ProcessCounts.h"
#include "support/RaceFrameWriter.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RacePeer;

// Bounds TickUntil, so a condition that never holds fails its test after 200 ticks instead of
// hanging it.
constexpr int ServerRounds = 200;

// Port 0 lets the system pick free ports, so tests ask ListenPort() and DiscoveryPort() for the
// real ones and no fixed port can be busy. The time-outs and rules keep their defaults.
mp::HostConfig LoopbackConfig() {
    mp::HostConfig config;
    config.sessionName = "Ann's race";
    config.bindAddress = "127.0.0.1";
    config.gamePort = 0;
    config.discoveryPort = 0;
    return config;
}

// ReceivedOf lists snapshots in order of arrival, so the last one is the newest. The result is
// empty before the first snapshot and again after ClearReceived.
std::optional<mp::SessionSnapshot> LatestSnapshot(const RacePeer& peer) {
    const std::vector<mp::SessionSnapshot> snapshots = peer.ReceivedOf<mp::SessionSnapshot>();
    if (snapshots.empty())
        return std::nullopt;
    return snapshots.back();
}

// The hooks and the clock are declared before the server, so they are in place when it is built
// and are removed only after it is destroyed. The clock stands at 1000000 until a test moves it;
// ticking passes no race time.
struct RaceServer : ::testing::Test {
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    RaceClockScope clock{1000000};
    // The injected function returns 7 on every call, so whatever the server takes from it is the
    // same in each run.
    mp::Server server{[] { return 7u; }};
    std::string error;

    // A failed assertion here makes GoogleTest skip the test body, so no test runs on a server
    // that never opened.
    void SetUp() override { Configure(LoopbackConfig()); }
    // Tests may call this again on the running server to replace its configuration. They do so
    // before any peer connects, because port 0 can yield a different port. A failed ASSERT leaves
    // only this helper, not the calling test.
    void Configure(const mp::HostConfig& config) { ASSERT_TRUE(server.Configure(config, error)) << error; }

    void Tick(int ticks = 1) {
        for (int tick = 0; tick < ticks; ++tick)
            ASSERT_TRUE(server.Tick(error)) << error;
    }
    // Ticks twice (the second tick's pump sends what the first queued) and reads what the peers got.
    void Exchange(std::initializer_list<RacePeer*> peers) {
        Tick(2);
        for (RacePeer* peer : peers)
            peer->Read(5);
    }
    // Ticks until `done` holds, reading the peers between ticks.
    bool TickUntil(const std::function<bool()>& done, std::initializer_list<RacePeer*> peers = {}) {
        // The condition is looked at before each tick, so one that already holds costs no tick. A
        // failed tick ends the wait at once, with its text left in `error`.
        for (int round = 0; round < ServerRounds; ++round) {
            if (done())
                return true;
            if (!server.Tick(error))
                return false;
            for (RacePeer* peer : peers)
                peer->Read(1);
            // With no peer to read from, the loop would spin through its 200 rounds before the
            // loopback delivers a connection or a close; the sleep gives it time.
            if (peers.size() == 0)
                RacePeer::Sleep(1);
        }
        // A last look counts what the final round's tick and reads brought in.
        return done();
    }
    // A peer connected and accepted.
    RacePeer Connect(RacePeer::Options options = {}) {
        // Growth past this count marks the accept, for instance from 1 to 2 when a second peer
        // comes. It holds only while no other connection is dropped during the wait.
        const std::size_t before = server.Connections().size();
        RacePeer peer(server.ListenPort(), options);
        EXPECT_TRUE(peer.Connected());
        EXPECT_TRUE(TickUntil([&] { return server.Connections().size() > before; }));
        return peer;
    }
    // A peer that sent its Hello and got its ServerWelcome.
    RacePeer Join(const char* name, RacePeer::Options options = {}) {
        RacePeer peer = Connect(options);
        // EXPECT is used because ASSERT needs a function that returns void. The content id and
        // revision 2 are the ones the server accepts; AWrongFirstMessageIsAnsweredByAClosingNotice
        // changes each in turn.
        EXPECT_TRUE(peer.Write(mp::Hello{name, "dv-multiplayer", 2}));
        EXPECT_TRUE(TickUntil([&] { return !peer.ReceivedOf<mp::ServerWelcome>().empty(); }, {&peer}));
        // The welcome alone is not enough for RaceId and Command, which need a snapshot. The
        // joining tick ends with one, and this exchange brings it to the peer.
        Exchange({&peer});
        return peer;
    }
    // Gives 0 when the peer holds no snapshot.
    std::uint32_t RaceId(const RacePeer& peer) {
        const std::optional<mp::SessionSnapshot> snapshot = LatestSnapshot(peer);
        return snapshot ? snapshot->raceId : 0;
    }
    // The command is taken by value, so a test can send the same one for several peers. Its race
    // id comes from the peer's own latest snapshot, not from the server, so a peer that has not
    // read the current round sends a stale command and gets only a notice.
    void Command(RacePeer& peer, mp::ClientCommand command) {
        command.raceId = RaceId(peer);
        EXPECT_TRUE(peer.Write(command));
    }
    // Snapshots every 100 ms until the first guest's window is full and the server's bytes stay unsent
    // (at most 9500 ms, short of the idle time-out).
    void FillWindow() {
        // The loop also ends when its 95 steps run out, so callers check IsFlushed again before
        // they rely on a full window. Nothing reads from the guest here; a read would open the
        // window again.
        for (int step = 0; step < 95 && server.Connections().at(0).stream.IsFlushed(); ++step) {
            // One step equals the snapshot interval, so each tick has a new snapshot to queue. The
            // clock must move before the tick, or that tick would find none due.
            clock.Advance(100);
            Tick();
        }
    }
    // Both peers choose the first sprint; with no countdown the race loads at once.
    void StartLoading(RacePeer& a, RacePeer& b) {
        Exchange({&a, &b}); // both hold the snapshot of the round their commands name
        // The kind keeps its default, which serves as the course choice here.
        mp::ClientCommand select;
        select.courseId = "dv-sprint-1";
        Command(a, select);
        Command(b, select);
        // This needs a server configured with NoCountdown before the peers joined.
        ASSERT_TRUE(TickUntil([&] { return server.Race().Snapshot().phase == mp::RacePhase::Loading; }, {&a, &b}));
        // Later commands take their race id from the peers' latest snapshot, so both read on after
        // the phase change.
        Exchange({&a, &b});
    }
};

// The race clock stands while the tests tick, so a countdown above 0 would never run out and the
// wait for Loading would use up its rounds.
mp::HostConfig NoCountdown() {
    mp::HostConfig config = LoopbackConfig();
    config.rules.countdownMs = 0;
    return config;
}

TEST_F(RaceServer, AnInvalidConfigurationLeavesNothingOpen) {
    // Closes what SetUp opened, so that the descriptor count taken below includes no socket of the
    // server.
    server.Stop();
    struct Case {
        const char* name;
        mp::HostConfig config;
        const char* error;
    };
    std::vector<Case> cases;
    // Starts from the valid loopback configuration and lets the case change one field, so a
    // refusal can come only from that field.
    auto with = [&](const char* name, auto change, const char* text) {
        mp::HostConfig config = LoopbackConfig();
        change(config);
        cases.push_back({name, config, text});
    };
    with("a 49-byte name", [](mp::HostConfig& c) { c.sessionName = std::string(49, 'n'); }, "Invalid server configuration");
    with("an empty name", [](mp::HostConfig& c) { c.sessionName.clear(); }, "Invalid server configuration");
    with("a control byte", [](mp::HostConfig& c) { c.sessionName = "Ann\n"; }, "Invalid server configuration");
    with("no hello time", [](mp::HostConfig& c) { c.helloTimeoutMs = 0; }, "Invalid server configuration");
    with("no idle time", [](mp::HostConfig& c) { c.idleTimeoutMs = 0; }, "Invalid server configuration");
    // The rules are refused with a text of their own, unlike the host's name and time-outs.
    with("revision 3", [](mp::HostConfig& c) { c.rules.contentRevision = 3; }, "Invalid race rules");
    with("unknown course", [](mp::HostConfig& c) { c.rules.courseId = "dv-sprint-9"; }, "Invalid race rules");
    // The address belongs to a block reserved for documentation, so no local interface should hold
    // it. It passes the server's own checks and fails only when the system is asked to bind it,
    // hence the Linux error text.
    with("unresolvable", [](mp::HostConfig& c) { c.bindAddress = "192.0.2.1"; },
         "Listen: Cannot assign requested address");
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    for (const Case& c : cases) {
        // Each case starts from a running server, so the refused configuration must also shut down
        // the one before it. Without this line the checks below would only show that a stopped
        // server stays stopped.
        ASSERT_TRUE(server.Configure(LoopbackConfig(), error)) << error;
        EXPECT_FALSE(server.Configure(c.config, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(server.IsRunning()) << c.name;
        EXPECT_EQ(server.ListenPort(), 0) << c.name;
        EXPECT_EQ(server.DiscoveryPort(), 0) << c.name;
        // Equal counts show that neither the sockets of the valid configuration nor any opened
        // before the failure are left behind.
        EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors) << c.name;
    }
}

// Needs no fixture, since the server is built but never configured and opens nothing.
// LoopbackConfig leaves the two time-outs alone, so the time-out tests below depend on the 5000
// and 10000 ms pinned here.
TEST(RaceServerDefaults, AHostConfigAndAServerAddressStartWithTheirDefaults) {
    const mp::HostConfig config;
    EXPECT_EQ(config.sessionName, "Karnwick LAN");
    EXPECT_EQ(config.bindAddress, "0.0.0.0");
    EXPECT_EQ(config.gamePort, 27030);
    EXPECT_TRUE(config.discoveryEnabled);
    EXPECT_EQ(config.discoveryPort, 27031);
    EXPECT_EQ(config.rules, mp::RaceRules{});
    EXPECT_EQ(config.helloTimeoutMs, 5000u);
    EXPECT_EQ(config.idleTimeoutMs, 10000u);
    EXPECT_EQ(mp::ServerAddress{}, (mp::ServerAddress{"127.0.0.1", 27030}));
    mp::Server server;
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.Race().Snapshot().rules, mp::RaceRules{});
    EXPECT_EQ(server.Race().Mode(), mp::RaceMode::Networked);
}

// A busy discovery port (held without reuse) fails the configuration after the listener was opened:
// it is closed again.
TEST_F(RaceServer, ABusyDiscoveryPortClosesTheListenerAgain) {
    mp::DatagramSocket holder;
    ASSERT_TRUE(holder.Open({"127.0.0.1", 0}, {}, error)) << error;
    server.Stop();
    // The holder stays open throughout, so it is part of this count; only the server's sockets
    // could make a difference.
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    mp::HostConfig config = LoopbackConfig();
    config.discoveryPort = holder.Port();
    // The game port is 0 and always finds a free port, so the busy discovery port is the only
    // thing that can fail.
    EXPECT_FALSE(server.Configure(config, error));
    EXPECT_EQ(error, "Open datagram socket: Address already in use");
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors);
    // Another host's discovery socket, opened with reuse, shares the port.
    mp::DatagramOptions reuse;
    reuse.reuseAddress = true;
    reuse.broadcast = true;
    mp::DatagramSocket otherHost;
    ASSERT_TRUE(otherHost.Open({"127.0.0.1", 0}, reuse, error)) << error;
    // Sharing works only when both sockets ask for reuse. The holder above did not, and the same
    // configuration failed on its port.
    config.discoveryPort = otherHost.Port();
    EXPECT_TRUE(server.Configure(config, error)) << error;
    EXPECT_EQ(server.DiscoveryPort(), otherHost.Port());
}

TEST_F(RaceServer, TheNinthConnectionIsClosedAtOnce) {
    std::vector<RacePeer> peers;
    for (int i = 0; i < 9; ++i) {
        peers.emplace_back(server.ListenPort());
        // No tick has run yet: the system completes the connections in the listener's queue, and
        // the server accepts them later in the order they came. That makes peers[8] the ninth.
        ASSERT_TRUE(peers.back().Connected());
    }
    EXPECT_TRUE(TickUntil([&] {
        // The read sits in the condition because the close can be seen only by reading.
        peers[8].Read(1);
        return peers[8].ClosedByServer();
    }));
    EXPECT_TRUE(peers[8].Received().empty()) << "closed without a notice";
    // Further ticks would show a late accept of the ninth or a wrong close of one of the eight.
    Tick(3);
    EXPECT_EQ(server.Connections().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        peers[static_cast<std::size_t>(i)].Read(1);
        EXPECT_FALSE(peers[static_cast<std::size_t>(i)].ClosedByServer()) << i;
    }
}

TEST_F(RaceServer, ASilentConnectionTimesOutAfter5000Ms) {
    RacePeer peer = Connect();
    // The clock stood during Connect, so this is exactly the time of the accept.
    const std::uint64_t accepted = clock.Now();
    // The limit is inclusive: after 4999 ms the connection stays, after 5000 ms it is closed. The
    // empty list below also shows that a guest gets nothing, not even a snapshot, before its
    // Hello.
    clock.Set(accepted + 4999);
    Exchange({&peer});
    EXPECT_TRUE(peer.Received().empty());
    clock.Set(accepted + 5000);
    Exchange({&peer});
    EXPECT_EQ(peer.ClosingNotice(), "Connection timed out");
    // The connection leaves the server's list once the notice has gone out, and only then does the
    // peer see the close.
    EXPECT_TRUE(TickUntil([&] { return server.Connections().empty(); }));
    EXPECT_TRUE(TickUntil([&] { return peer.ClosedByServer(); }, {&peer}));
}

TEST_F(RaceServer, AJoinedPlayerThatSendsNothingTimesOutAfter10000Ms) {
    RacePeer peer = Join("Ann");
    // The Hello was the last thing the peer sent, and the clock has not moved since. Snapshots
    // sent to the peer do not extend its time; at 9999 ms it is still there, at 10000 ms it is
    // closed.
    const std::uint64_t joined = clock.Now();
    clock.Set(joined + 9999);
    Exchange({&peer});
    EXPECT_EQ(peer.ClosingNotice(), "");
    clock.Set(joined + 10000);
    Exchange({&peer});
    EXPECT_EQ(peer.ClosingNotice(), "Connection timed out");
}

// In a fresh one-second window 140 heartbeats arrive at once: 128 are echoed, the 129th closes the
// connection and the rest of that read is not handled.
TEST_F(RaceServer, The129thMessageOfASecondClosesTheConnection) {
    RacePeer peer = Join("Ann");
    // Opens a new window, so the Hello sent by Join does not use up one of the 128 messages.
    clock.Advance(1000);
    peer.ClearReceived();
    std::vector<std::uint8_t> heartbeats;
    // The values number the heartbeats, so the echoes tell which ones were handled: the first must
    // be 1 and the last 128. The clock stands, so all 140 fall in one window however many reads
    // they take.
    for (std::uint64_t value = 1; value <= 140; ++value) {
        const std::vector<std::uint8_t> frame = Karnwick::Testing::RaceFrameBytes(mp::Heartbeat{value});
        heartbeats.insert(heartbeats.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(peer.Write(heartbeats));
    ASSERT_TRUE(TickUntil([&] { return !peer.ClosingNotice().empty(); }, {&peer}));
    EXPECT_EQ(peer.ClosingNotice(), "Message rate limit exceeded");
    const std::vector<mp::Heartbeat> echoes = peer.ReceivedOf<mp::Heartbeat>();
    // The echoes were queued before the notice, so all of them have arrived by the time the wait
    // for the notice ends.
    ASSERT_EQ(echoes.size(), 128u);
    EXPECT_EQ(echoes.front().value, 1u);
    EXPECT_EQ(echoes.back().value, 128u);
}

TEST_F(RaceServer, AWrongFirstMessageIsAnsweredByAClosingNotice) {
    // A wrong revision, a wrong content id and a message that is no Hello all get the same text.
    const mp::Message firsts[] = {
        mp::Hello{"Ann", "dv-multiplayer", 3},
        mp::Hello{"Ann", "dv-other", 2},
        mp::Heartbeat{1},
    };
    for (const mp::Message& first : firsts) {
        // Each case needs a new connection, since the server closes the one before.
        RacePeer peer = Connect();
        ASSERT_TRUE(peer.Write(first));
        ASSERT_TRUE(TickUntil([&] { return !peer.ClosingNotice().empty(); }, {&peer}));
        // index() tells which kind of message the variant holds, so both Hello cases print the
        // same number.
        EXPECT_EQ(peer.ClosingNotice(), "Expected matching course and content revision") << first.index();
        EXPECT_TRUE(peer.ReceivedOf<mp::ServerWelcome>().empty());
        EXPECT_TRUE(TickUntil([&] { return peer.ClosedByServer(); }, {&peer}));
    }
}

TEST_F(RaceServer, AThirdHelloOrOneDuringLoadingFindsTheServerFull) {
    Configure(NoCountdown());
    RacePeer ann = Join("Ann");
    RacePeer bob = Join("Bob");
    // Slots are given in the order of joining, which StartLoading and the trap test build on.
    EXPECT_EQ(ann.ReceivedOf<mp::ServerWelcome>().at(0).slot, 0);
    EXPECT_EQ(bob.ReceivedOf<mp::ServerWelcome>().at(0).slot, 1);
    // The first round meets a full lobby, the second a race that is loading; one text serves both.
    // Ann and Bob stay joined through both rounds, because the clock stands and neither times out.
    for (const bool loading : {false, true}) {
        if (loading)
            StartLoading(ann, bob);
        RacePeer third = Connect();
        ASSERT_TRUE(third.Write(mp::Hello{"Cat", "dv-multiplayer", 2}));
        ASSERT_TRUE(TickUntil([&] { return !third.ClosingNotice().empty(); }, {&third}));
        EXPECT_EQ(third.ClosingNotice(), "Server is full or a race is in progress");
    }
}

TEST_F(RaceServer, AJoinedGuestsRelayMessageIsUnexpected) {
    RacePeer peer = Join("Ann");
    // RoomJoin belongs to the talk with a relay server. From a joined guest it ends the
    // connection, whereas a stale command only earns a notice.
    ASSERT_TRUE(peer.Write(mp::RoomJoin{"AB3DE"}));
    ASSERT_TRUE(TickUntil([&] { return !peer.ClosingNotice().empty(); }, {&peer}));
    EXPECT_EQ(peer.ClosingNotice(), "Unexpected client message");
}

TEST_F(RaceServer, AStaleCommandGetsANoticeAndTheConnectionStays) {
    RacePeer peer = Join("Ann");
    mp::ClientCommand select;
    select.courseId = "dv-sprint-1";
    // Written by hand because Command would put the current race id in. If no snapshot had
    // arrived, 0 - 1 would wrap to the largest 32-bit value, which is just as stale.
    select.raceId = RaceId(peer) - 1;
    ASSERT_TRUE(peer.Write(select));
    ASSERT_TRUE(TickUntil([&] { return !peer.ReceivedOf<mp::Notice>().empty(); }, {&peer}));
    // The `false` marks a notice that does not close the connection.
    EXPECT_EQ(peer.ReceivedOf<mp::Notice>().at(0), (mp::Notice{false, "Unknown player or stale round"}));
    // An echo proves that the server still handles this guest's messages, which an open socket
    // alone would not.
    ASSERT_TRUE(peer.Write(mp::Heartbeat{12345}));
    ASSERT_TRUE(TickUntil([&] { return !peer.ReceivedOf<mp::Heartbeat>().empty(); }, {&peer}));
    EXPECT_EQ(peer.ReceivedOf<mp::Heartbeat>().at(0).value, 12345u) << "a heartbeat is echoed unchanged";
    EXPECT_EQ(server.Connections().size(), 1u);
    EXPECT_FALSE(peer.ClosedByServer());
}

// In a race, slot 0's trap goes to slot 1 only, and slot 1's acknowledgement back to slot 0 only.
TEST_F(RaceServer, ATrapGoesToItsTargetAndItsAcknowledgementToItsSource) {
    Configure(NoCountdown());
    RacePeer ann = Join("Ann");
    RacePeer bob = Join("Bob");
    StartLoading(ann, bob);
    // Both guests report Loaded before the race is expected to start.
    mp::ClientCommand loaded;
    loaded.kind = mp::CommandKind::Loaded;
    Command(ann, loaded);
    Command(bob, loaded);
    ASSERT_TRUE(TickUntil([&] { return server.Race().Snapshot().phase == mp::RacePhase::Racing; }, {&ann, &bob}));
    const std::uint32_t raceId = server.Race().Snapshot().raceId;
    mp::ClientCommand trap;
    trap.kind = mp::CommandKind::TriggerTrap;
    // The trap id is only a mark that must come back in the delivery and in the acknowledgement.
    trap.trapId = 77;
    Command(ann, trap);
    ASSERT_TRUE(TickUntil([&] { return !bob.ReceivedOf<mp::TrapDelivery>().empty(); }, {&ann, &bob}));
    // The fields are race id, event id, trap id, source slot and target slot: the first event of
    // the race, from slot 0 to slot 1.
    EXPECT_EQ(bob.ReceivedOf<mp::TrapDelivery>(), (std::vector<mp::TrapDelivery>{{raceId, 1, 77, 0, 1}}));
    mp::ClientCommand acknowledge;
    acknowledge.kind = mp::CommandKind::AcknowledgeTrap;
    // Names the event id that the delivery carried.
    acknowledge.eventId = 1;
    Command(bob, acknowledge);
    ASSERT_TRUE(TickUntil([&] { return !ann.ReceivedOf<mp::TrapAcknowledgement>().empty(); }, {&ann, &bob}));
    // One more exchange lets a second copy or a message to the wrong guest arrive, so that the
    // checks below would catch it.
    Exchange({&ann, &bob});
    EXPECT_EQ(ann.ReceivedOf<mp::TrapAcknowledgement>(),
              (std::vector<mp::TrapAcknowledgement>{{raceId, 1, 77, 0, 0}}));
    EXPECT_TRUE(ann.ReceivedOf<mp::TrapDelivery>().empty());
    EXPECT_TRUE(bob.ReceivedOf<mp::TrapAcknowledgement>().empty());
}

TEST_F(RaceServer, SnapshotsComeEvery100MsAndAtTheEndOfAJoiningTick) {
    RacePeer ann = Join("Ann");
    // The interval is measured from the server's last snapshot, so the times below are based on
    // that snapshot and not on the clock.
    const std::uint64_t last = server.Race().Snapshot().serverTimeMs;
    ann.ClearReceived();
    clock.Set(last + 99);
    Exchange({&ann});
    EXPECT_TRUE(ann.ReceivedOf<mp::SessionSnapshot>().empty());
    clock.Set(last + 100);
    Exchange({&ann});
    // Exchange ticks twice at the same clock reading, so a count of 1 shows that the first tick's
    // broadcast restarts the interval.
    ASSERT_EQ(ann.ReceivedOf<mp::SessionSnapshot>().size(), 1u);
    EXPECT_EQ(LatestSnapshot(ann)->serverTimeMs, last + 100);

    // Bob's Hello is handled 50 ms after that broadcast: Ann sees him in a snapshot of that tick.
    ann.ClearReceived();
    // The last broadcast was at last + 100 and the next is due at last + 200, so a snapshot
    // stamped last + 150 can come only from Bob's joining.
    clock.Set(last + 150);
    RacePeer bob = Connect();
    ASSERT_TRUE(bob.Write(mp::Hello{"Bob", "dv-multiplayer", 2}));
    ASSERT_TRUE(TickUntil([&] { return !ann.ReceivedOf<mp::SessionSnapshot>().empty(); }, {&ann, &bob}));
    const mp::SessionSnapshot joined = *LatestSnapshot(ann);
    EXPECT_EQ(joined.serverTimeMs, last + 150);
    EXPECT_TRUE(joined.players[1].present);
    EXPECT_EQ(joined.players[1].name, "Bob");
}

// A probe gets the advertisement of the room as it is; the same source address is answered again only
// 250 ms later.
TEST_F(RaceServer, AProbeIsAnsweredWithTheRoomsAdvertisement) {
    Configure(NoCountdown());
    RacePeer ann = Join("Ann");
    RacePeer bob = Join("Bob");
    // Gives the advertisement a chosen course, two players and a phase past the lobby to report.
    StartLoading(ann, bob);
    mp::DatagramSocket searcher;
    ASSERT_TRUE(searcher.Open({"127.0.0.1", 0}, {}, error)) << error;
    const mp::ServerAddress discovery{"127.0.0.1", server.DiscoveryPort()};
    ASSERT_TRUE(searcher.Send(discovery, mp::DiscoveryProbe{0xABCDEF0123ull}, error)) << error;
    mp::ServerAddress from;
    mp::Message reply;
    // Used as a polled condition: any result other than Received means that the wait goes on with
    // another tick.
    const auto answered = [&] { return searcher.Receive(from, reply) == mp::DatagramReceipt::Received; };
    ASSERT_TRUE(TickUntil(answered));
    // The probe's number comes back unchanged, which lets a searcher match an answer to its probe.
    const mp::LanAdvertisement expected{0xABCDEF0123ull, "Ann's race", "dv-sprint-1", 2,
                                        server.ListenPort(),  2,           mp::RacePhase::Loading};
    EXPECT_EQ(reply, mp::Message(expected));
    EXPECT_EQ(from, discovery);

    // A second socket has another port but the same address, so its silence shows that the limit
    // counts by address and not by socket.
    mp::DatagramSocket second;
    ASSERT_TRUE(second.Open({"127.0.0.1", 0}, {}, error)) << error;
    ASSERT_TRUE(second.Send(discovery, mp::DiscoveryProbe{2}, error)) << error;
    const auto secondAnswered = [&] { return second.Receive(from, reply) == mp::DatagramReceipt::Received; };
    // Gives a wrongly sent answer time to be sent and to arrive before the check.
    Tick(3);
    RacePeer::Sleep(5);
    EXPECT_FALSE(secondAnswered()) << "127.0.0.1 was answered less than 250 ms ago";
    clock.Advance(250);
    // The earlier probe was dropped, not put off, so a new one is needed; the answer carries
    // number 3, not 2.
    ASSERT_TRUE(second.Send(discovery, mp::DiscoveryProbe{3}, error)) << error;
    ASSERT_TRUE(TickUntil(secondAnswered));
    EXPECT_EQ(std::get<mp::LanAdvertisement>(reply).nonce, 3u);
}

// A guest that never reads: once its window is full the server's bytes stay unsent, so the closing
// Notice of its idle time-out cannot be flushed; the connection is dropped 250 ms later.
TEST_F(RaceServer, AnUnflushableClosingNoticeIsDroppedAfter250Ms) {
    RacePeer::Options options;
    // A small receive buffer lets the guest's window fill within the 95 steps of FillWindow.
    options.receiveBuffer = 2048;
    RacePeer peer = Join("Ann", options);
    const std::uint64_t joined = clock.Now();
    FillWindow();
    // With room left in the window the notice could go out, and the rest would no longer test the
    // drop.
    ASSERT_FALSE(server.Connections().at(0).stream.IsFlushed()) << "the guest's window never filled";
    // FillWindow moves the clock by at most 9500 ms, so this is always a step forward. The guest
    // last sent something at `joined`, so its idle time ends exactly here.
    clock.Set(joined + 10000);
    Tick(2);
    ASSERT_EQ(server.Connections().size(), 1u);
    // The connection is marked as closing but stays in the list while its notice waits.
    EXPECT_TRUE(server.Connections()[0].closing);
    // The flush time runs from the close at joined + 10000: after 249 ms the connection is kept,
    // after 250 ms it is gone.
    clock.Set(joined + 10249);
    Tick();
    EXPECT_EQ(server.Connections().size(), 1u);
    clock.Set(joined + 10250);
    Tick();
    EXPECT_TRUE(server.Connections().empty());
}

TEST_F(RaceServer, StopTellsEveryGuestThatTheServerStopped) {
    RacePeer ann = Join("Ann");
    // This peer sent no Hello, yet it gets the same notice as a joined guest.
    RacePeer waiting = Connect();
    // No tick follows, so Stop itself must send the notices before it closes the connections.
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(server.Connections().empty());
    for (RacePeer* peer : {&ann, &waiting}) {
        for (int round = 0; round < 50 && !peer->ClosedByServer(); ++round)
            peer->Read(5);
        EXPECT_EQ(peer->ClosingNotice(), "Server stopped");
        EXPECT_TRUE(peer->ClosedByServer());
    }
    // A second Stop on a stopped server is allowed.
    server.Stop();
}

// Stop waits for a guest that never reads at most 250 ms of the race clock, or as long in real time when
// the race clock stands.
TEST_F(RaceServer, StopGivesUpOnAGuestThatNeverReads) {
    RacePeer::Options options;
    options.receiveBuffer = 2048;
    RacePeer peer = Join("Ann", options);
    FillWindow();
    ASSERT_FALSE(server.Connections().at(0).stream.IsFlushed());
    // Real time is measured because the race clock stands here. Two seconds leave a slow machine
    // ample room over the 250 ms.
    const auto start = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(server.Connections().empty());
}

} // namespace
