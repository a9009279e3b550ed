// LAN discovery against fake servers on the loopback (the searcher bound to 127.0.0.1, probes sent to
// 127.0.0.1, the interface list {127.0.0.1}), on the race clock: the probe times, the rooms made and
// updated, nonces, the 32-room bound, the search's end; and, in a network namespace of its own, a search
// of the broadcast address that finds the race server of its machine.
#include "multiplayer/net/LanDiscovery.h"
#include "multiplayer/net/Server.h"

#include "support/OwnNetwork.h"
#include "support/ProcessCounts.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RacePeer;

// A fake race server's discovery socket: it counts the probes that reach it and answers with chosen
// advertisements.
struct FakeServer {
    mp::DatagramSocket socket;
    mp::ServerAddress searcher; // where the last probe came from
    std::uint64_t lastNonce = 0;

    FakeServer() {
        std::string error;
        socket.Open({"127.0.0.1", 0}, {}, error);
    }
    // The probes waiting (after a short pause for the loopback).
    int TakeProbes() {
        RacePeer::Sleep(5);
        int probes = 0;
        mp::ServerAddress from;
        mp::Message message;
        while (socket.Receive(from, message) == mp::DatagramReceipt::Received)
            if (const auto* probe = std::get_if<mp::DiscoveryProbe>(&message)) {
                ++probes;
                searcher = from;
                lastNonce = probe->nonce;
            }
        return probes;
    }
    void Answer(const mp::LanAdvertisement& advertisement) {
        std::string error;
        socket.Send(searcher, advertisement, error);
    }
};

mp::LanAdvertisement Advertisement(std::uint64_t nonce, std::uint16_t gamePort, std::uint8_t players = 1) {
    return {nonce, "Ann's race", "dv-sprint-2", 2, gamePort, players, mp::RacePhase::Lobby};
}

// Polls a few times with short pauses, so that datagrams sent just before have arrived.
void PollSettled(mp::LanDiscovery& discovery, int polls = 3) {
    for (int poll = 0; poll < polls; ++poll) {
        RacePeer::Sleep(2);
        discovery.Poll();
    }
}

struct RaceLanDiscovery : ::testing::Test {
    NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    RaceClockScope clock{500000};
    std::vector<std::uint64_t> nonces{0x1111222233334444ull, 0x5555666677778888ull};
    std::size_t nextNonce = 0;
    mp::LanDiscovery discovery{[this] { return nonces[nextNonce++ % nonces.size()]; }, "127.0.0.1"};
    FakeServer server;
    std::string error;

    bool Start() { return discovery.Start(server.socket.Port(), error, "127.0.0.1"); }
};

TEST_F(RaceLanDiscovery, APortOfZeroFailsAndLeavesNoSocket) {
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    EXPECT_FALSE(discovery.Start(0, error, "127.0.0.1"));
    EXPECT_EQ(error, "Discovery port must be nonzero");
    EXPECT_FALSE(discovery.IsSearching());
    EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors);
    EXPECT_EQ(discovery.Target(), (mp::ServerAddress{"127.0.0.1", 27030})) << "no search made yet";
}

TEST_F(RaceLanDiscovery, ProbesGoOutAt0And500And1000MsAndTheSearchEndsAt1500) {
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    ASSERT_TRUE(Start()) << error;
    EXPECT_TRUE(discovery.IsSearching());
    EXPECT_EQ(discovery.Target(), (mp::ServerAddress{"127.0.0.1", server.socket.Port()}));
    EXPECT_EQ(server.TakeProbes(), 1);
    EXPECT_EQ(server.lastNonce, 0x1111222233334444ull);
    const std::uint64_t start = clock.Now();
    const struct {
        std::uint64_t at;
        int probes;
    } steps[] = {{499, 0}, {500, 1}, {999, 0}, {1000, 1}, {1499, 0}};
    for (const auto& step : steps) {
        clock.Set(start + step.at);
        discovery.Poll();
        EXPECT_EQ(server.TakeProbes(), step.probes) << "at " << step.at << " ms";
        EXPECT_TRUE(discovery.IsSearching());
    }
    clock.Set(start + 1500);
    discovery.Poll();
    EXPECT_FALSE(discovery.IsSearching());
    EXPECT_EQ(server.TakeProbes(), 0);
    EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors);
}

TEST_F(RaceLanDiscovery, TwoRepliesOfOneServerGiveOneRoomUpdatedByTheSecond) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    server.Answer(Advertisement(server.lastNonce, 27030, 1));
    PollSettled(discovery);
    server.Answer(Advertisement(server.lastNonce, 27030, 2));
    PollSettled(discovery);
    ASSERT_EQ(discovery.Rooms().size(), 1u);
    const mp::LanRoom& room = discovery.Rooms()[0];
    const mp::LanRoom expected{"127.0.0.1", 27030, 0x1111222233334444ull, "Ann's race", "dv-sprint-2", 2, 27030,
                               2, mp::RacePhase::Lobby};
    EXPECT_EQ(room, expected);
}

TEST_F(RaceLanDiscovery, TwoGamePortsOnOneHostGiveTwoRooms) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    server.Answer(Advertisement(server.lastNonce, 27030));
    server.Answer(Advertisement(server.lastNonce, 50000));
    PollSettled(discovery);
    ASSERT_EQ(discovery.Rooms().size(), 2u);
    EXPECT_EQ(discovery.Rooms()[0].port, 27030);
    EXPECT_EQ(discovery.Rooms()[1].port, 50000);
    EXPECT_EQ(discovery.Rooms()[1].host, "127.0.0.1");
}

TEST_F(RaceLanDiscovery, AReplyWithAnEarlierSearchsNonceIsIgnored) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    const std::uint64_t first = server.lastNonce;
    server.Answer(Advertisement(first, 27030));
    PollSettled(discovery);
    ASSERT_EQ(discovery.Rooms().size(), 1u);
    ASSERT_TRUE(Start()) << error;
    EXPECT_TRUE(discovery.Rooms().empty()) << "a new search discards the rooms";
    ASSERT_EQ(server.TakeProbes(), 1);
    EXPECT_NE(server.lastNonce, first);
    server.Answer(Advertisement(first, 27030));
    PollSettled(discovery);
    EXPECT_TRUE(discovery.Rooms().empty());
    server.Answer(Advertisement(server.lastNonce, 27031));
    PollSettled(discovery);
    ASSERT_EQ(discovery.Rooms().size(), 1u);
    EXPECT_EQ(discovery.Rooms()[0].port, 27031);
}

TEST_F(RaceLanDiscovery, The33rdServerIsNotListed) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    for (std::uint16_t port = 1001; port <= 1033; ++port)
        server.Answer(Advertisement(server.lastNonce, port));
    PollSettled(discovery);
    ASSERT_EQ(discovery.Rooms().size(), 32u);
    EXPECT_EQ(discovery.Rooms().back().port, 1032);
}

TEST_F(RaceLanDiscovery, AReplyAfter1500MsIsNotTaken) {
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    server.Answer(Advertisement(server.lastNonce, 27030));
    RacePeer::Sleep(5);
    clock.Advance(1500);
    discovery.Poll();
    EXPECT_FALSE(discovery.IsSearching());
    EXPECT_TRUE(discovery.Rooms().empty());
    EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors) << "the socket is closed";
}

TEST_F(RaceLanDiscovery, StopEndsTheSearchAndKeepsTheRooms) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    server.Answer(Advertisement(server.lastNonce, 27030));
    PollSettled(discovery);
    discovery.Stop();
    EXPECT_FALSE(discovery.IsSearching());
    EXPECT_EQ(discovery.Rooms().size(), 1u);
    discovery.Poll();
    EXPECT_EQ(discovery.Rooms().size(), 1u);
}

// Forty datagrams that are no frame, then a reply: two polls (32 datagrams each) reach the reply.
TEST_F(RaceLanDiscovery, DatagramsThatAreNoFrameDoNotEndThePollsReading) {
    ASSERT_TRUE(Start()) << error;
    ASSERT_EQ(server.TakeProbes(), 1);
    const std::vector<std::uint8_t> garbage(30, 0xEE);
    for (int i = 0; i < 40; ++i)
        Karnwick::Testing::SendRawDatagram(server.searcher.port, garbage);
    server.Answer(Advertisement(server.lastNonce, 27030));
    RacePeer::Sleep(20);
    discovery.Poll();
    discovery.Poll();
    ASSERT_EQ(discovery.Rooms().size(), 1u);
}

// The race server with its own defaults (every address, ports 27030 and 27031) and a search of the
// broadcast address with the searcher's defaults (every address, the machine's interfaces): the search
// finds the server through its probe to 127.0.0.1. Runs in a child in a network namespace of its own,
// and is skipped where the system refuses one.
TEST(RaceLanDiscoveryNamespace, ABroadcastSearchFindsTheServerOfThisMachine) {
    constexpr const char* Marker = "KARNWICK_RACE_NAMESPACE_CHILD";
    if (std::getenv(Marker)) {
        std::string why;
        if (!Karnwick::Testing::EnterOwnNetwork(why)) {
            std::printf("%s%s\n", Karnwick::Testing::OwnNetworkRefused, why.c_str());
            GTEST_SKIP() << why;
        }
        mp::Server server;
        std::string error;
        ASSERT_TRUE(server.Configure(mp::HostConfig{}, error)) << error;
        ASSERT_EQ(server.ListenPort(), 27030);
        ASSERT_EQ(server.DiscoveryPort(), 27031);
        mp::LanDiscovery discovery;
        ASSERT_TRUE(discovery.Start(27031, error, "255.255.255.255")) << error;
        for (int round = 0; round < 200 && discovery.Rooms().empty() && discovery.IsSearching(); ++round) {
            ASSERT_TRUE(server.Tick(error)) << error;
            discovery.Poll();
            RacePeer::Sleep(2);
        }
        ASSERT_FALSE(discovery.Rooms().empty());
        const mp::LanRoom& room = discovery.Rooms()[0];
        EXPECT_EQ(room.host, "127.0.0.1");
        EXPECT_EQ(room.port, 27030);
        EXPECT_EQ(room.sessionName, "Karnwick LAN");
        EXPECT_EQ(room.playerCount, 0);
        return;
    }
    Karnwick::Testing::RunTestInOwnNetwork("RaceLanDiscoveryNamespace.ABroadcastSearchFindsTheServerOfThisMachine",
                                           Marker);
}

} // namespace
