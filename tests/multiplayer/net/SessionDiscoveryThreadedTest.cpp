// LAN games end to end through discovery: a host started on the loopback is found by a search of
// 127.0.0.1 and joined by a guest on a second session record; and, in a network namespace of its own,
// HostSession with its defaults (every address, ports 27030 and 27031) is found by a search of the
// broadcast address.
#include "multiplayer/Session.h"

#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"
#include "support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::WaitUntil;

mp::SessionIdentity Named(std::string name) {
    mp::SessionIdentity identity;
    identity.playerName = std::move(name);
    return identity;
}

// Searches until a room shows up or the search ends.
std::optional<mp::LanRoom> Search(mp::LanDiscovery& discovery, std::uint16_t port, const char* target) {
    std::string error;
    if (!discovery.Start(port, error, target))
        return std::nullopt;
    WaitUntil([&] {
        discovery.Poll();
        return !discovery.Rooms().empty() || !discovery.IsSearching();
    });
    if (discovery.Rooms().empty())
        return std::nullopt;
    return discovery.Rooms()[0];
}

// The guest joins the room and sees both players.
void JoinAndPlay(const mp::LanRoom& room) {
    mp::Session guest;
    std::string error;
    ASSERT_TRUE(mp::JoinSession(guest, {room.host, room.port}, Named("Bob"), error)) << error;
    mp::ClientView view;
    ASSERT_TRUE(WaitUntil([&] {
        guest.client.GetState(view);
        return view.connected && view.snapshot.players[0].present && view.snapshot.players[1].present;
    }));
    EXPECT_EQ(view.snapshot.players[0].name, "Ann");
    EXPECT_EQ(view.slot, 1);
}

TEST(RaceSessionDiscoveryThreaded, AGuestFindsAndJoinsALoopbackHost) {
    Karnwick::Testing::NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    mp::Session host;
    mp::HostConfig config;
    config.bindAddress = "127.0.0.1";
    config.gamePort = 0;
    config.discoveryPort = 0;
    std::string error;
    ASSERT_TRUE(host.host.Start(host, Named("Ann"), config, std::nullopt, error)) << error;
    ASSERT_NE(host.host.DiscoveryPort(), 0);
    // The host's own client takes the first slot once it is connected; a guest that came first on a
    // loaded machine would take it instead.
    ASSERT_TRUE(WaitUntil([&] {
        mp::HostView view;
        host.host.GetState(view);
        return view.ready;
    }));

    mp::LanDiscovery discovery(mp::RandomDeviceNonce, "127.0.0.1");
    const std::optional<mp::LanRoom> room = Search(discovery, host.host.DiscoveryPort(), "127.0.0.1");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->sessionName, "Ann");
    EXPECT_EQ(room->port, host.host.ServerPort());
    JoinAndPlay(*room);
}

TEST(RaceSessionDiscoveryThreaded, HostSessionDefaultsAreFoundByABroadcastSearch) {
    constexpr const char* Marker = "KARNWICK_RACE_SESSION_NAMESPACE_CHILD";
    if (std::getenv(Marker)) {
        std::string why;
        if (!Karnwick::Testing::EnterOwnNetwork(why)) {
            std::printf("%s%s\n", Karnwick::Testing::OwnNetworkRefused, why.c_str());
            GTEST_SKIP() << why;
        }
        std::string error;
        ASSERT_TRUE(mp::HostSession(false, Named("Ann"), error)) << error;
        EXPECT_EQ(mp::ActiveSession()->host.ServerPort(), 27030);
        EXPECT_EQ(mp::ActiveSession()->host.DiscoveryPort(), 27031);
        ASSERT_TRUE(WaitUntil([] { return mp::GetHostView().ready; }));
        const std::optional<mp::LanRoom> room =
            Search(mp::ActiveSession()->discovery, 27031, "255.255.255.255");
        ASSERT_TRUE(room);
        EXPECT_EQ(room->port, 27030);
        JoinAndPlay(*room);
        mp::EndMultiplayer();
        EXPECT_EQ(mp::ActiveSession(), nullptr);
        return;
    }
    Karnwick::Testing::RunTestInOwnNetwork("RaceSessionDiscoveryThreaded.HostSessionDefaultsAreFoundByABroadcastSearch",
                                           Marker);
}

} // namespace
