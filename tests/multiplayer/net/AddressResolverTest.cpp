// Host names resolved on the resolver thread, with a lookup that the test holds and answers: a stream
// pumps while the answer is pending, fails with the resolver's text, tries each address in turn, and
// closing or shutting networking down never waits for a lookup in progress. The waits for an answer
// (listening, datagrams) end on the race clock.
#include "multiplayer/net/AddressResolver.h"
#include "multiplayer/net/DatagramSocket.h"
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/Networking.h"
#include "multiplayer/net/StreamConnection.h"

#include "support/ProcessCounts.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceClockScope;
using Karnwick::Testing::RacePeer;

constexpr int ResolverRounds = 500;

// A lookup that blocks until the test answers it (or five seconds pass). Shared with the resolver
// thread, which may still hold it after the test stopped waiting.
struct HeldLookup {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool answered = false;
    mp::LookupResult answer;
    std::function<void()> onEnter;
    std::vector<std::string> hosts;

    static mp::AddressLookup Function(const std::shared_ptr<HeldLookup>& held) {
        return [held](const std::string& host, std::uint16_t) {
            std::unique_lock lock(held->mutex);
            ++held->entered;
            held->hosts.push_back(host);
            if (held->onEnter)
                held->onEnter();
            held->changed.notify_all();
            held->changed.wait_for(lock, std::chrono::seconds(5), [&] { return held->answered; });
            return held->answer;
        };
    }
    bool WaitEntered(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= count; });
    }
    void Answer(mp::LookupResult result) {
        {
            std::lock_guard lock(mutex);
            answer = std::move(result);
            answered = true;
        }
        changed.notify_all();
    }
};

mp::LookupResult Addresses(std::initializer_list<std::pair<const char*, std::uint16_t>> list) {
    mp::LookupResult result;
    for (const auto& [host, port] : list)
        result.addresses.push_back(*mp::ParseAddressLiteral(host, port));
    return result;
}

// Networking started for the test and shut down after it.
struct NetworkingScope {
    NetworkingScope() {
        std::string error;
        started = mp::InitializeNetworking(error);
    }
    ~NetworkingScope() { mp::ShutdownNetworking(); }
    bool started = false;
};

// Pumps until the stream is connected or fails.
bool PumpUntilConnected(mp::StreamConnection& stream, std::string& error) {
    std::vector<mp::Message> messages;
    for (int round = 0; round < ResolverRounds; ++round) {
        if (!stream.Pump(messages, error, 64))
            return false;
        if (stream.IsConnected())
            return true;
        RacePeer::Sleep(1);
    }
    return false;
}

TEST(RaceResolverThreaded, AStreamPumpsWhileItsHostIsResolvedAndConnectsOnceAnswered) {
    NetworkingScope networking;
    ASSERT_TRUE(networking.started);
    auto held = std::make_shared<HeldLookup>();
    mp::NetworkHooks hooks;
    hooks.lookup = HeldLookup::Function(held);
    NetworkHooksScope scope(hooks);
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;

    mp::StreamConnection stream;
    ASSERT_TRUE(stream.Resolve({"race.example", 27030}, error)) << error;
    ASSERT_TRUE(held->WaitEntered(1));
    std::vector<mp::Message> messages;
    for (int pump = 0; pump < 3; ++pump) {
        EXPECT_TRUE(stream.Pump(messages, error, 64)) << error;
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(stream.IsConnected());
    }
    ASSERT_TRUE(stream.Send(mp::Heartbeat{5}, error)) << "queued while resolving";
    held->Answer(Addresses({{"127.0.0.1", listener.Port()}}));
    ASSERT_TRUE(PumpUntilConnected(stream, error)) << error;
    EXPECT_EQ(held->hosts, (std::vector<std::string>{"race.example"}));

    mp::StreamConnection accepted;
    for (int round = 0; round < ResolverRounds && !listener.Accept(accepted, error); ++round)
        RacePeer::Sleep(1);
    for (int round = 0; round < ResolverRounds && messages.empty(); ++round) {
        ASSERT_TRUE(stream.Pump(messages, error, 64)) << error;
        ASSERT_TRUE(accepted.Pump(messages, error, 64)) << error;
        RacePeer::Sleep(1);
    }
    EXPECT_EQ(messages, (std::vector<mp::Message>{mp::Heartbeat{5}}));
}

TEST(RaceResolverThreaded, AFailedResolutionFailsThePump) {
    NetworkingScope networking;
    mp::NetworkHooks hooks;
    hooks.lookup = [](const std::string&, std::uint16_t) { return mp::LookupResult{{}, "Name or service not known"}; };
    NetworkHooksScope scope(hooks);
    mp::StreamConnection stream;
    std::string error;
    ASSERT_TRUE(stream.Resolve({"nowhere.example", 27030}, error));
    EXPECT_FALSE(PumpUntilConnected(stream, error));
    EXPECT_EQ(error, "Resolve server: Name or service not known");
}

// The first address refuses (nothing listens on 127.0.0.2 at the port); the second is taken.
TEST(RaceResolverThreaded, EachResolvedAddressIsTriedInTurn) {
    NetworkingScope networking;
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    const std::uint16_t port = listener.Port();
    mp::NetworkHooks hooks;
    hooks.lookup = [port](const std::string&, std::uint16_t) {
        return Addresses({{"127.0.0.2", port}, {"127.0.0.1", port}});
    };
    NetworkHooksScope scope(hooks);
    mp::StreamConnection stream;
    ASSERT_TRUE(stream.Resolve({"two.example", port}, error));
    EXPECT_TRUE(PumpUntilConnected(stream, error)) << error;

    hooks.lookup = [port](const std::string&, std::uint16_t) { return Addresses({{"127.0.0.2", port}}); };
    NetworkHooksScope onlyRefused(hooks);
    ASSERT_TRUE(stream.Resolve({"one.example", port}, error));
    EXPECT_FALSE(PumpUntilConnected(stream, error));
    EXPECT_EQ(error, "Connect: Connection refused");
}

// A lookup in progress holds neither the stream's Close nor the shutdown; the resolution queued behind
// it fails; the resolver thread ends once the lookup returns.
TEST(RaceResolverThreaded, AnAbandonedLookupBlocksNeitherCloseNorShutdown) {
    const std::size_t threadsBefore = Karnwick::Testing::SettledThreadCount();
    auto held = std::make_shared<HeldLookup>();
    {
        NetworkingScope networking;
        ASSERT_TRUE(networking.started);
        mp::NetworkHooks hooks;
        hooks.lookup = HeldLookup::Function(held);
        NetworkHooksScope scope(hooks);
        mp::StreamConnection first;
        mp::StreamConnection second;
        std::string error;
        ASSERT_TRUE(first.Resolve({"slow.example", 27030}, error));
        ASSERT_TRUE(held->WaitEntered(1));
        ASSERT_TRUE(second.Resolve({"queued.example", 27030}, error));

        const auto start = std::chrono::steady_clock::now();
        first.Close();
        mp::ShutdownNetworking();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(PumpUntilConnected(second, error));
        EXPECT_EQ(error, "Resolve server: Operation canceled");
        std::lock_guard lock(held->mutex);
        EXPECT_EQ(held->entered, 1) << "the queued host was never looked up";
        EXPECT_FALSE(held->answered);
    }
    held->Answer(Addresses({{"127.0.0.1", 27030}}));
    EXPECT_EQ(Karnwick::Testing::ThreadCount(threadsBefore), threadsBefore);
}

// Listening on a host name waits for the resolver at most 1000 ms of the race clock: the lookup moves
// the clock on by 1000 ms as it starts, and the wait ends although the lookup is still held.
TEST(RaceResolverThreaded, ListeningWaitsForTheResolverAtMostOneSecondOfTheRaceClock) {
    NetworkingScope networking;
    RaceClockScope clock;
    auto held = std::make_shared<HeldLookup>();
    held->onEnter = [&clock] { clock.Advance(1000); };
    mp::NetworkHooks hooks;
    hooks.lookup = HeldLookup::Function(held);
    NetworkHooksScope scope(hooks);
    mp::Listener listener;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener.Listen({"slow.example", 0}, error));
    EXPECT_EQ(error, "Resolve address: Temporary failure in name resolution");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    held->Answer({});
}

TEST(RaceResolverThreaded, ADatagramToAHostNameGoesToItsResolvedAddress) {
    NetworkingScope networking;
    mp::DatagramSocket receiver;
    std::string error;
    ASSERT_TRUE(receiver.Open({"127.0.0.1", 0}, {}, error)) << error;
    const std::uint16_t port = receiver.Port();
    mp::NetworkHooks hooks;
    hooks.lookup = [](const std::string& host, std::uint16_t p) {
        return host == "peer.example" ? Addresses({{"127.0.0.1", p}}) : mp::LookupResult{{}, "Name or service not known"};
    };
    NetworkHooksScope scope(hooks);
    mp::DatagramSocket sender;
    ASSERT_TRUE(sender.Open({"127.0.0.1", 0}, {}, error)) << error;
    EXPECT_FALSE(sender.Send({"other.example", port}, mp::Heartbeat{1}, error));
    EXPECT_EQ(error, "Resolve address: Name or service not known");
    ASSERT_TRUE(sender.Send({"peer.example", port}, mp::Heartbeat{2}, error)) << error;
    mp::ServerAddress from;
    mp::Message message;
    mp::DatagramReceipt receipt = mp::DatagramReceipt::None;
    for (int round = 0; round < ResolverRounds && receipt == mp::DatagramReceipt::None; ++round) {
        receipt = receiver.Receive(from, message);
        RacePeer::Sleep(receipt == mp::DatagramReceipt::None ? 1 : 0);
    }
    ASSERT_EQ(receipt, mp::DatagramReceipt::Received);
    EXPECT_EQ(message, mp::Message(mp::Heartbeat{2}));
    EXPECT_EQ(from, (mp::ServerAddress{"127.0.0.1", sender.Port()}));
}

} // namespace
