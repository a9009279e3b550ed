// The race network's round trip on the loopback: a heartbeat sent through a StreamConnection and echoed
// by another (the stream layer alone), and a heartbeat a joined guest sends to the race server and gets
// back through a tight Server::Tick loop (a tick reads and answers, the next sends the answer out); each
// against a raw TCP echo of the same 20 bytes between two blocking loopback sockets, the least a round
// trip costs. Engine and reference run in turn within each iteration (bench/AlternatingTimes.h); the
// program closes with the median engine/reference time ratios and the heap allocations per round trip.
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/Server.h"
#include "multiplayer/net/StreamConnection.h"
#include "support/RaceFrameWriter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;

// Spins of a wait for bytes that the loopback has not delivered yet.
constexpr int MaxSpins = 1000000;

// Two blocking TCP sockets connected on the loopback; one echoes what the other sends.
class RawEcho {
public:
    RawEcho() {
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listening, 1);
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        echo_ = ::accept(listening, nullptr, nullptr);
        ::close(listening);
        const int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ::setsockopt(echo_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        frame_ = Karnwick::Testing::RaceFrameBytes(mp::Heartbeat{1});
    }
    ~RawEcho() {
        ::close(client_);
        ::close(echo_);
    }
    bool RoundTrip() {
        std::uint8_t buffer[64];
        return ::send(client_, frame_.data(), frame_.size(), 0) == static_cast<ssize_t>(frame_.size()) &&
               ReadAll(echo_, buffer) && ::send(echo_, buffer, frame_.size(), 0) == static_cast<ssize_t>(frame_.size()) &&
               ReadAll(client_, buffer);
    }

private:
    bool ReadAll(int socket, std::uint8_t* buffer) {
        std::size_t read = 0;
        while (read < frame_.size()) {
            const ssize_t count = ::recv(socket, buffer + read, frame_.size() - read, 0);
            if (count <= 0)
                return false;
            read += static_cast<std::size_t>(count);
        }
        return true;
    }
    int client_ = -1;
    int echo_ = -1;
    std::vector<std::uint8_t> frame_;
};

// A StreamConnection and the one its listener accepted; the second echoes.
class StreamEcho {
public:
    StreamEcho() {
        std::string error;
        listener_.Listen({"127.0.0.1", 0}, error);
        client_.Resolve({"127.0.0.1", listener_.Port()}, error);
        for (int spin = 0; spin < MaxSpins && !(client_.IsConnected() && echo_.IsConnected()); ++spin) {
            client_.Pump(messages_, error, 64);
            if (!echo_.IsConnected())
                listener_.Accept(echo_, error);
        }
    }
    bool Ready() const { return client_.IsConnected() && echo_.IsConnected(); }
    bool RoundTrip(std::uint64_t value) {
        std::string error;
        if (!client_.Send(mp::Heartbeat{value}, error))
            return false;
        messages_.clear();
        for (int spin = 0; spin < MaxSpins && messages_.empty(); ++spin)
            if (!client_.Pump(messages_, error, 64) || !echo_.Pump(messages_, error, 64))
                return false;
        if (messages_.empty() || !echo_.Send(messages_[0], error))
            return false;
        messages_.clear();
        for (int spin = 0; spin < MaxSpins && messages_.empty(); ++spin)
            if (!echo_.Pump(messages_, error, 64) || !client_.Pump(messages_, error, 64))
                return false;
        return !messages_.empty();
    }

private:
    mp::Listener listener_;
    mp::StreamConnection client_;
    mp::StreamConnection echo_;
    std::vector<mp::Message> messages_;
};

// A race server on the loopback (no discovery) with one joined guest. The race clock moves on 10 ms per
// round trip, so that the guest keeps within the server's 128 messages a second and a snapshot goes out
// every tenth round trip, as in a race.
class ServerEcho {
public:
    static constexpr std::uint64_t RoundTripMs = 10;

    ServerEcho() : server_([] { return 7u; }) {
        mp::SetNowMsForTesting(now_);
        mp::HostConfig config;
        config.bindAddress = "127.0.0.1";
        config.gamePort = 0;
        config.discoveryEnabled = false;
        std::string error;
        if (!server_.Configure(config, error))
            return;
        guest_.Resolve({"127.0.0.1", server_.ListenPort()}, error);
        guest_.Send(mp::Hello{"Ann", "dv-multiplayer", 2}, error);
        bool welcomed = false;
        for (int spin = 0; spin < MaxSpins && !welcomed; ++spin) {
            messages_.clear();
            guest_.Pump(messages_, error, 64);
            server_.Tick(error);
            for (const mp::Message& message : messages_)
                welcomed = welcomed || std::holds_alternative<mp::ServerWelcome>(message);
        }
        ready_ = welcomed;
    }
    bool Ready() const { return ready_; }
    ~ServerEcho() { mp::SetNowMsForTesting(std::nullopt); }
    bool RoundTrip(std::uint64_t value) {
        std::string error;
        now_ += RoundTripMs;
        mp::SetNowMsForTesting(now_);
        if (!guest_.Send(mp::Heartbeat{value}, error))
            return false;
        for (int spin = 0; spin < MaxSpins; ++spin) {
            messages_.clear();
            if (!guest_.Pump(messages_, error, 64) || !server_.Tick(error))
                return false;
            for (const mp::Message& message : messages_)
                if (const auto* echo = std::get_if<mp::Heartbeat>(&message); echo && echo->value == value)
                    return true;
        }
        return false;
    }

private:
    mp::Server server_;
    mp::StreamConnection guest_;
    std::vector<mp::Message> messages_;
    bool ready_ = false;
    std::uint64_t now_ = 1000000;
};

// Round trips of the echo against the raw TCP echo, in turn.
template <class Echo> void RoundTrips(benchmark::State& state) {
    Echo echo;
    RawEcho raw;
    if (!echo.Ready()) {
        state.SkipWithError("the echo did not connect");
        return;
    }
    std::uint64_t value = 0;
    bool ok = true;
    Karnwick::Bench::TimeAlternately(
        state, [&] { ok = echo.RoundTrip(++value) && ok; }, [&] { ok = raw.RoundTrip() && ok; });
    if (!ok)
        state.SkipWithError("a round trip failed");
}

void StreamRoundTrip(benchmark::State& state) {
    RoundTrips<StreamEcho>(state);
}
BENCHMARK(StreamRoundTrip)->UseManualTime()->Repetitions(5);

void ServerRoundTrip(benchmark::State& state) {
    RoundTrips<ServerEcho>(state);
}
BENCHMARK(ServerRoundTrip)->UseManualTime()->Repetitions(5);

template <class Echo> double AllocationsPerRoundTrip(Echo& echo) {
    constexpr int Count = 200;
    for (int n = 0; n < 20; ++n)
        echo.RoundTrip(n);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Count; ++n)
        echo.RoundTrip(1000 + n);
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Count;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    for (const char* name : {"StreamRoundTrip", "ServerRoundTrip"}) {
        const double ratio = reporter.Counter(name, "engine_per_reference");
        if (ratio > 0.0)
            std::printf("%s of a heartbeat: engine %.2f us, raw TCP echo %.2f us, engine/reference time ratio "
                        "%.2f (goal under 4; median of the repetitions' ratios)\n",
                        name, reporter.Seconds(name) * 1e6, reporter.Counter(name, "reference_us"), ratio);
    }
    StreamEcho streams;
    const double streamAllocations = AllocationsPerRoundTrip(streams);
    ServerEcho server;
    std::printf("heap allocations: %.2f per stream round trip, %.2f per server round trip\n",
                streamAllocations, AllocationsPerRoundTrip(server));
    return 0;
}
