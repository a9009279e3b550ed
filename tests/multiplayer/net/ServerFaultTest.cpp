// Hostile peers against a race server that runs on a host thread, as the host worker runs it: each row of
// the fault table does its harm while a joined guest keeps playing, and names the server's reaction. After
// every row the guest is still served, the server holds only the guest's connection, the process holds
// the descriptors it held before, and no connection's queues passed their 64 KiB bounds.
#include "multiplayer/net/Server.h"

#include "support/ProcessCounts.h"
#include "support/RaceFrameWriter.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RaceFrameBytes;
using Karnwick::Testing::RaceFrameWriter;
using Karnwick::Testing::RacePeer;
using Bytes = std::vector<std::uint8_t>;

// What the host thread saw after its last tick.
struct HostView {
    std::uint64_t ticks = 0;
    std::size_t connections = 0;
    std::size_t joined = 0;
    std::size_t largestBuffered = 0; // unread received bytes of any connection, ever
    std::size_t largestQueued = 0;   // send queue of any connection, ever
    std::string failure;             // a failed tick's error
};

// Ticks the server about every millisecond until stopped.
class HostThread {
public:
    explicit HostThread(mp::Server& server) : server_(server), thread_([this] { Run(); }) {}
    ~HostThread() {
        stop_ = true;
        thread_.join();
    }
    HostView View() {
        std::lock_guard lock(mutex_);
        return view_;
    }
    // Waits (at most five seconds) until the view satisfies `done`.
    bool WaitFor(const std::function<bool(const HostView&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(View()))
                return true;
            RacePeer::Sleep(1);
        }
        return done(View());
    }
    // Waits for `count` more ticks.
    bool WaitTicks(std::uint64_t count) {
        const std::uint64_t target = View().ticks + count;
        return WaitFor([&](const HostView& view) { return view.ticks >= target; });
    }

private:
    void Run() {
        std::string error;
        while (!stop_) {
            const bool ticked = server_.Tick(error);
            {
                std::lock_guard lock(mutex_);
                ++view_.ticks;
                if (!ticked)
                    view_.failure = error;
                view_.connections = server_.Connections().size();
                view_.joined = 0;
                for (const mp::ServerConnection& connection : server_.Connections()) {
                    view_.joined += connection.slot != mp::NoSlot;
                    view_.largestBuffered = std::max(view_.largestBuffered, connection.stream.BufferedBytes());
                    view_.largestQueued = std::max(view_.largestQueued, connection.stream.QueuedBytes());
                }
            }
            RacePeer::Sleep(1);
        }
    }

    mp::Server& server_;
    std::mutex mutex_;
    HostView view_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads until `done` holds or the peer was closed, at most five seconds.
bool ReadUntil(RacePeer& peer, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && !peer.ClosedByServer() && std::chrono::steady_clock::now() < deadline)
        peer.Read(5);
    return done();
}

bool ReadUntilClosed(RacePeer& peer) {
    return ReadUntil(peer, [&] { return peer.ClosedByServer(); });
}

struct FaultBench {
    RaceClockScope& clock;
    HostThread& host;
    RacePeer& ann;
    std::uint16_t gamePort;
    std::uint16_t discoveryPort;
    std::uint64_t nextBeat = 1;

    // Ann's heartbeat comes back: she is still served.
    bool AnnIsServed() {
        const std::uint64_t beat = nextBeat++;
        if (!ann.Write(mp::Heartbeat{beat}))
            return false;
        return ReadUntil(ann, [&] {
            const std::vector<mp::Heartbeat> echoes = ann.ReceivedOf<mp::Heartbeat>();
            return !echoes.empty() && echoes.back().value == beat;
        });
    }
    // Moves the race clock on after Ann spoke, so that she never times out.
    void Advance(std::uint64_t ms) {
        EXPECT_TRUE(AnnIsServed());
        clock.Advance(ms);
    }
    // A hostile peer, connected and accepted.
    RacePeer Connect(RacePeer::Options options = {}) {
        const std::size_t before = host.View().connections;
        RacePeer peer(gamePort, options);
        EXPECT_TRUE(peer.Connected());
        EXPECT_TRUE(host.WaitFor([&](const HostView& view) { return view.connections > before; }));
        return peer;
    }
};

struct FaultRow {
    const char* name;
    const char* reaction;
    std::function<void(FaultBench&)> harm;
};

void DroppedWithoutNotice(FaultBench& bench, const Bytes& bytes) {
    RacePeer peer = bench.Connect();
    peer.Write(bytes); // the server may close before it has read them all
    EXPECT_TRUE(ReadUntilClosed(peer));
    EXPECT_TRUE(peer.Received().empty());
}

void TimedOut(FaultBench& bench, RacePeer& peer, std::uint64_t steps, std::uint64_t stepMs,
              const std::function<void(std::uint64_t)>& eachStep) {
    for (std::uint64_t step = 0; step < steps && peer.ClosingNotice().empty(); ++step) {
        eachStep(step);
        bench.Advance(stepMs);
        bench.host.WaitTicks(2);
        peer.Read(1);
    }
    EXPECT_TRUE(ReadUntilClosed(peer));
    EXPECT_EQ(peer.ClosingNotice(), "Connection timed out");
}

const FaultRow FaultRows[] = {
    {"truncated header", "closed with \"Connection timed out\" 5000 ms after it was accepted",
     [](FaultBench& bench) {
         RacePeer peer = bench.Connect();
         const Bytes frame = RaceFrameBytes(mp::Hello{"Eve", "dv-multiplayer", 2});
         peer.Write(std::span(frame).first(7));
         TimedOut(bench, peer, 2, 2500, [](std::uint64_t) {});
     }},
    {"wrong magic", "dropped at once without a notice",
     [](FaultBench& bench) { DroppedWithoutNotice(bench, RaceFrameWriter(8).U64(1).Magic(0x5A524D00).Frame()); }},
    {"wrong version", "dropped at once without a notice",
     [](FaultBench& bench) { DroppedWithoutNotice(bench, RaceFrameWriter(8).U64(1).Version(8).Frame()); }},
    {"payload of 2049 bytes", "dropped at once without a notice",
     [](FaultBench& bench) {
         DroppedWithoutNotice(bench, RaceFrameWriter(8).Bytes(Bytes(2049, 0)).Frame());
     }},
    {"slow-loris Hello, a byte per 200 ms", "closed with \"Connection timed out\" before the Hello completes",
     [](FaultBench& bench) {
         RacePeer peer = bench.Connect();
         const Bytes frame = RaceFrameBytes(mp::Hello{"Slow", "dv-multiplayer", 2});
         ASSERT_GT(frame.size(), 25u);
         TimedOut(bench, peer, frame.size(), 200,
                  [&](std::uint64_t step) { peer.Write(std::span(frame).subspan(step, 1)); });
         EXPECT_TRUE(peer.ReceivedOf<mp::ServerWelcome>().empty());
     }},
    {"64 KiB of garbage", "dropped at once without a notice",
     [](FaultBench& bench) { DroppedWithoutNotice(bench, Bytes(65536, 0xEE)); }},
    {"a joined guest that never reads", "dropped once its replies would pass 64 KiB; its player leaves",
     [](FaultBench& bench) {
         RacePeer::Options options;
         options.receiveBuffer = 2048;
         RacePeer bob = bench.Connect(options);
         ASSERT_TRUE(bob.Write(mp::Hello{"Bob", "dv-multiplayer", 2}));
         ASSERT_TRUE(bench.host.WaitFor([](const HostView& view) { return view.joined == 2; }));
         // Stale commands, each refused with a 43-byte Notice, 120 a second.
         mp::ClientCommand stale;
         Bytes batch;
         for (int i = 0; i < 120; ++i) {
             const Bytes frame = RaceFrameBytes(stale);
             batch.insert(batch.end(), frame.begin(), frame.end());
         }
         for (int second = 0; second < 40 && bench.host.View().joined == 2; ++second) {
             bob.Write(batch);
             bench.host.WaitTicks(3);
             bench.Advance(1000);
         }
         EXPECT_TRUE(bench.host.WaitFor([](const HostView& view) { return view.joined == 1; }));
         EXPECT_TRUE(ReadUntil(bench.ann, [&] {
             const auto snapshots = bench.ann.ReceivedOf<mp::SessionSnapshot>();
             return !snapshots.empty() && !snapshots.back().players[1].present;
         }));
     }},
    {"1000 connect and close cycles", "each dropped as its stream ends",
     [](FaultBench& bench) {
         for (int cycle = 0; cycle < 1000; ++cycle) {
             RacePeer peer(bench.gamePort);
             if (cycle % 2)
                 peer.Reset();
         }
     }},
    {"a flood of garbage datagrams on the discovery port", "dropped; a probe behind them is still answered",
     [](FaultBench& bench) {
         for (int i = 0; i < 300; ++i)
             Karnwick::Testing::SendRawDatagram(bench.discoveryPort, Bytes(64, static_cast<std::uint8_t>(i)));
         mp::DatagramSocket searcher;
         std::string error;
         ASSERT_TRUE(searcher.Open({"127.0.0.1", 0}, {}, error)) << error;
         mp::ServerAddress from;
         mp::Message reply;
         bool answered = false;
         for (int probe = 0; probe < 200 && !answered; ++probe) {
             searcher.Send({"127.0.0.1", bench.discoveryPort}, mp::DiscoveryProbe{42}, error);
             bench.host.WaitTicks(1);
             answered = searcher.Receive(from, reply) == mp::DatagramReceipt::Received;
         }
         EXPECT_TRUE(answered);
     }},
};

TEST(RaceServerFaultsThreaded, HostilePeersAreDroppedAndTheGuestStaysServed) {
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    RaceClockScope clock{2000000};
    mp::Server server([] { return 7u; });
    mp::HostConfig config;
    config.bindAddress = "127.0.0.1";
    config.gamePort = 0;
    config.discoveryPort = 0;
    std::string error;
    ASSERT_TRUE(server.Configure(config, error)) << error;
    const std::uint16_t gamePort = server.ListenPort();
    const std::uint16_t discoveryPort = server.DiscoveryPort();
    {
        HostThread host(server);
        RacePeer ann(gamePort);
        ASSERT_TRUE(ann.Write(mp::Hello{"Ann", "dv-multiplayer", 2}));
        ASSERT_TRUE(ReadUntil(ann, [&] { return !ann.ReceivedOf<mp::ServerWelcome>().empty(); }));
        FaultBench bench{clock, host, ann, gamePort, discoveryPort};
        ASSERT_TRUE(bench.AnnIsServed());
        const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
        for (const FaultRow& row : FaultRows) {
            SCOPED_TRACE(std::string(row.name) + ": " + row.reaction);
            row.harm(bench);
            EXPECT_TRUE(host.WaitFor([](const HostView& view) { return view.connections == 1; }));
            EXPECT_TRUE(bench.AnnIsServed());
            EXPECT_FALSE(ann.ClosedByServer());
            // The host closes what it dropped on its next passes; a loaded machine may hold its thread back
            // for a while, so the wait is bounded by time, not by a count of rounds.
            EXPECT_EQ(Karnwick::Testing::DescriptorCountOnceAt(descriptors), descriptors);
            const HostView view = host.View();
            EXPECT_EQ(view.failure, "");
            EXPECT_LE(view.largestBuffered, mp::FrameAssembler::MaxUnreadBytes);
            EXPECT_LE(view.largestQueued, mp::StreamConnection::MaxPendingSendBytes);
        }
    }
    server.Stop();
}

} // namespace
