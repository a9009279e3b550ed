// LAN games end to end through discovery: a host started on the loopback is found by a search of
// 127.0.0.1 and joined by a guest on a second session record; and, in a network namespace of its own,
// HostSession with its defaults (every address, ports 27030 and 27031) is found by a search of the
// broadcast address.
#include "multiplayer/Session.h"

#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"
#include "support/ChildTestRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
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

    mp::LanDiscovery discovery(mp::RandomDeviceNonce, "127.0.0.1");
    const std::optional<mp::LanRoom> room = Search(discovery, host.host.DiscoveryPort(), "127.0.0.1");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->sessionName, "Ann");
    EXPECT_EQ(room->port, host.host.ServerPort());
    JoinAndPlay(*room);
}

// The child's side: a network of its own with only the loopback, brought up.
bool EnterOwnLoopbackNetwork(std::string& why) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (!up)
        why = std::string("bringing lo up: ") + std::strerror(errno);
    if (control >= 0)
        ::close(control);
    return up;
}

TEST(RaceSessionDiscoveryThreaded, HostSessionDefaultsAreFoundByABroadcastSearch) {
    constexpr const char* Marker = "KARNWICK_RACE_SESSION_NAMESPACE_CHILD";
    constexpr const char* Refused = "network namespace refused: ";
    if (std::getenv(Marker)) {
        std::string why;
        if (!EnterOwnLoopbackNetwork(why)) {
            std::printf("%s%s\n", Refused, why.c_str());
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
    Karnwick::Testing::TempFolder folder(false);
    const std::filesystem::path output = folder / "child.txt";
    const int code = Karnwick::Testing::RunTestInChild(
        "RaceSessionDiscoveryThreaded.HostSessionDefaultsAreFoundByABroadcastSearch", {std::string(Marker) + "=1"},
        output);
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    if (const std::size_t at = text.str().find(Refused); at != std::string::npos)
        GTEST_SKIP() << text.str().substr(at, text.str().find('\n', at) - at);
    EXPECT_EQ(code, 0) << text.str();
}

} // namespace
