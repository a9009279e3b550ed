// The race session's workers on the loopback, in real time: a heartbeat's round trip from a guest through
// the reference relay server, the host worker's bridge and the race server and back, against the same
// heartbeat sent by a guest straight to a LAN host's server (both hosts' workers ticking every 5 ms; the
// two paths timed in turn within each iteration), and the CPU share of one core that an idle lobby's three
// threads (host worker, host's client, guest's client) take, against three threads that only sleep 5 ms at
// a time as the workers do between passes. The program closes with both figures.
#include "AlternatingTimes.h"
#include "ProcessCpu.h"
#include "TimeRatio.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/FrameCodec.h"
#include "support/RaceRelay.h"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;

constexpr int WaitRounds = 2000; // 1 ms polls

mp::SessionIdentity Player(const char* name) {
    mp::SessionIdentity identity;
    identity.playerName = name;
    return identity;
}

mp::HostConfig LanConfig() {
    mp::HostConfig config;
    config.bindAddress = "127.0.0.1";
    config.gamePort = 0;
    config.discoveryEnabled = false;
    return config;
}

bool WaitHostReady(const mp::Session& session) {
    for (int round = 0; round < WaitRounds; ++round) {
        mp::HostView view;
        session.host.GetState(view);
        if (view.ready)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A raw guest: one StreamConnection that waits with poll for what it expects.
class RawGuest {
public:
    bool Connect(std::uint16_t port) {
        return connection_.Resolve({"127.0.0.1", port}, error_);
    }
    bool Send(const mp::Message& message) { return connection_.Send(message, error_); }
    // Pumps until `match` accepts a message; at most about 2 s.
    template <class Match> bool Await(Match&& match) {
        for (int round = 0; round < WaitRounds; ++round) {
            messages_.clear();
            if (!connection_.Pump(messages_, error_, 64))
                return false;
            for (const mp::Message& message : messages_)
                if (match(message))
                    return true;
            pollfd wait{connection_.Descriptor(), POLLIN, 0};
            ::poll(&wait, 1, 1);
        }
        return false;
    }

private:
    mp::StreamConnection connection_;
    std::vector<mp::Message> messages_;
    std::string error_;
};

// A LAN host with a guest joined straight to its server.
struct DirectPath {
    mp::Session host;
    RawGuest guest;
    std::string error;
    bool ready = false;

    DirectPath() {
        if (!host.host.Start(host, Player("Ann"), LanConfig(), std::nullopt, error) || !WaitHostReady(host))
            return;
        ready = guest.Connect(host.host.ServerPort()) && guest.Send(Player("Bob")) &&
                guest.Await([](const mp::Message& m) { return std::holds_alternative<mp::ServerWelcome>(m); });
    }
    bool RoundTrip(std::uint64_t value) {
        return guest.Send(mp::Heartbeat{value}) && guest.Await([&](const mp::Message& m) {
                   const auto* echo = std::get_if<mp::Heartbeat>(&m);
                   return echo && echo->value == value;
               });
    }
};

// A host through the reference relay server with a guest joined by its code.
struct RelayPath {
    Karnwick::Testing::RaceRelay relay{[] { return std::string("AB3DE"); }};
    mp::Session host;
    RawGuest guest;
    std::uint64_t guestId = 0;
    std::string error;
    bool ready = false;

    RelayPath() {
        if (!host.host.Start(host, Player("Ann"), mp::HostConfig{}, mp::ServerAddress{"127.0.0.1", relay.Port()},
                             error) ||
            !WaitHostReady(host))
            return;
        if (!guest.Connect(relay.Port()) || !guest.Send(mp::RoomJoin{"AB3DE"}) ||
            !guest.Await([&](const mp::Message& m) {
                const auto* welcome = std::get_if<mp::RoomWelcome>(&m);
                guestId = welcome ? welcome->guestId : 0;
                return welcome != nullptr;
            }))
            return;
        ready = guest.Send(mp::RelayData{guestId, mp::EncodeFrame(Player("Bob"))}) &&
                guest.Await([&](const mp::Message& m) { return Inner<mp::ServerWelcome>(m) != nullptr; });
    }
    template <class T> const T* Inner(const mp::Message& message) {
        const auto* data = std::get_if<mp::RelayData>(&message);
        std::string unwrapError;
        if (!data || !mp::UnwrapRelayData(*data, true, inner_, unwrapError))
            return nullptr;
        return std::get_if<T>(&inner_);
    }
    bool RoundTrip(std::uint64_t value) {
        return guest.Send(mp::RelayData{guestId, mp::EncodeFrame(mp::Heartbeat{value})}) &&
               guest.Await([&](const mp::Message& m) {
                   const auto* echo = Inner<mp::Heartbeat>(m);
                   return echo && echo->value == value;
               });
    }

private:
    mp::Message inner_;
};

void RelayRoundTrip(benchmark::State& state) {
    RelayPath relayed;
    DirectPath direct;
    if (!relayed.ready || !direct.ready) {
        state.SkipWithError("a path did not connect");
        return;
    }
    std::uint64_t value = 0;
    bool ok = true;
    Karnwick::Bench::TimeAlternately(
        state, [&] { ok = relayed.RoundTrip(++value) && ok; }, [&] { ok = direct.RoundTrip(value) && ok; });
    if (!ok)
        state.SkipWithError("a round trip failed");
}
BENCHMARK(RelayRoundTrip)->UseManualTime()->Iterations(40)->Repetitions(3);

using Karnwick::Bench::ProcessCpuSeconds;

// The process's CPU share of one core over one second while the main thread sleeps.
double MeasuredShare() {
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    return cpu / std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
}

// The reference: three threads that do nothing but sleep 5 ms at a time, as the workers do between passes.
double BareSleepersShare() {
    std::atomic<bool> stop{false};
    std::vector<std::thread> sleepers;
    for (int index = 0; index < 3; ++index)
        sleepers.emplace_back([&] {
            while (!stop.load())
                std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double share = MeasuredShare();
    stop.store(true);
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    return share;
}

// An idle lobby's share (host and guest connected, the main thread sleeping).
std::optional<double> IdleLobbyShare() {
    mp::Session host;
    mp::Session guest;
    std::string error;
    if (!host.host.Start(host, Player("Ann"), LanConfig(), std::nullopt, error) || !WaitHostReady(host) ||
        !mp::JoinSession(guest, {"127.0.0.1", host.host.ServerPort()}, Player("Bob"), error))
        return std::nullopt;
    for (int round = 0; round < WaitRounds; ++round) {
        mp::ClientView view;
        guest.client.GetState(view);
        if (view.connected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return MeasuredShare();
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("RelayRoundTrip", "engine_per_reference");
    if (ratio > 0.0)
        std::printf("heartbeat round trip through the relay server and the host's bridge %.2f ms, straight to the "
                    "host's server %.2f ms, relay/direct time ratio %.2f (goal under 2; median of the "
                    "repetitions' ratios)\n",
                    reporter.Seconds("RelayRoundTrip") * 1e3, reporter.Counter("RelayRoundTrip", "reference_us") / 1e3,
                    ratio);
    const double bare = BareSleepersShare();
    if (const std::optional<double> share = IdleLobbyShare())
        std::printf("idle lobby: host worker, host client and guest client take %.2f %% of one core (goal under "
                    "1 %%); three threads that only sleep 5 ms at a time take %.2f %%, idle/sleepers ratio %.2f\n",
                    *share * 100.0, bare * 100.0, bare > 0 ? *share / bare : 0.0);
    else
        std::printf("idle lobby: the host or guest did not start\n");
    return 0;
}
