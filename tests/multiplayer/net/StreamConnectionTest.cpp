// Streams and the listener on the loopback: address checks, framing of what a raw peer writes (coalesced,
// split, more than the receive bound), the send limit against a peer that never reads, bad frames, a
// closed peer, random ports and an accept with nobody waiting.
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/NetworkErrors.h"
#include "multiplayer/net/SocketHandle.h"
#include "multiplayer/net/StreamConnection.h"

#include "support/RaceFrameWriter.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceFrameBytes;
using Karnwick::Testing::RaceFrameWriter;
using Karnwick::Testing::RacePeer;
using Bytes = std::vector<std::uint8_t>;

// Bounds the polling loops that wait on a socket. They stop as soon as their condition holds, so
// the number costs time only when something never arrives, and the assertion after the loop then
// reports it.
constexpr int StreamRounds = 500;

// A listener on 127.0.0.1 with a raw peer connected to it and the stream it accepted.
struct AcceptedStream {
    // Members are destroyed in reverse order, so the accepted stream goes first, then the raw
    // peer, then the listener.
    mp::Listener listener;
    // Optional because the peer needs the listener's port, which exists only after a successful
    // Listen. It stays empty when listening failed, so a test must assert ready before it uses
    // peer.
    std::optional<RacePeer> peer;
    mp::StreamConnection stream;
    // Stays false both when Listen failed and when no connection was accepted within StreamRounds
    // tries.
    bool ready = false;

    // Setup failures are not asserted here and the error text is dropped. The only result is
    // ready, which each test checks first.
    explicit AcceptedStream(RacePeer::Options options = {}) {
        std::string error;
        if (!listener.Listen({"127.0.0.1", 0}, error))
            return;
        peer.emplace(listener.Port(), options);
        // Accept does not wait: with nobody there it returns false at once. It is therefore
        // polled, and the peer gets a turn between two tries.
        for (int round = 0; round < StreamRounds && !ready; ++round) {
            ready = listener.Accept(stream, error);
            if (!ready)
                peer->Read(1);
        }
    }
};

// Pumps until a pump gives messages or fails (at most StreamRounds pumps); the last pump's result.
bool PumpUntilMessages(mp::StreamConnection& stream, std::vector<mp::Message>& messages, std::string& error,
                       std::size_t maximum = 64) {
    // Running out of rounds is not a failure: the result is then true with messages empty. A
    // caller that expects messages has to look at the vector, and a caller that expects a failure
    // gets false only from a Pump that really failed.
    for (int round = 0; round < StreamRounds; ++round) {
        // Cleared every round, so the caller sees what one single pump gave and never a sum over
        // several.
        messages.clear();
        if (!stream.Pump(messages, error, maximum))
            return false;
        if (!messages.empty())
            return true;
        RacePeer::Sleep(1);
    }
    return true;
}

TEST(RaceStream, ResolveRefusesAnInvalidAddress) {
    const std::string control = std::string("host") + '\x1F';
    // Each entry breaks one rule while its other half is valid: port 0, an empty host, a host of
    // 254 characters (one more than the longest DNS name), and hosts holding the control
    // characters 0x1F and 0x7F. Port 0 is accepted by Listen, where it asks for a random port, but
    // it is no port to connect to.
    const mp::ServerAddress cases[] = {
        {"127.0.0.1", 0}, {"", 27030}, {std::string(254, 'a'), 27030}, {control, 27030}, {"a\x7F", 27030}};
    for (const mp::ServerAddress& address : cases) {
        mp::StreamConnection stream;
        std::string error;
        EXPECT_FALSE(stream.Resolve(address, error)) << address.host.size() << " " << address.port;
        EXPECT_EQ(error, "Invalid server address or port");
        std::vector<mp::Message> messages;
        // A refused Resolve leaves the stream closed, so pumping and sending fail too, each with
        // its own text. The same string is passed to all three calls, so each failure has to
        // replace the text before it.
        EXPECT_FALSE(stream.Pump(messages, error, 64));
        EXPECT_EQ(error, "Connection is closed");
        EXPECT_FALSE(stream.Send(mp::Heartbeat{1}, error));
        EXPECT_EQ(error, "Closed connection or send queue limit exceeded");
    }
}

TEST(RaceStream, AClientConnectsToALiteralAndItsFramesArrive) {
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    mp::StreamConnection client;
    ASSERT_TRUE(client.Resolve({"127.0.0.1", listener.Port()}, error)) << error;
    // Resolve only starts the connection. The message waits in the stream's queue, which is why
    // IsFlushed is false until later pumps have connected and written it.
    ASSERT_TRUE(client.Send(mp::Hello{"Ann", "dv-multiplayer", 2}, error)) << "queued while connecting";
    EXPECT_FALSE(client.IsFlushed());
    mp::StreamConnection accepted;
    std::vector<mp::Message> messages;
    bool took = false;
    // Three things have to come true in no fixed order: the listener took the connection, the
    // client knows it is connected, and its queue is empty. The client's own pumps bring about the
    // last two.
    for (int round = 0; round < StreamRounds && !(took && client.IsConnected() && client.IsFlushed()); ++round) {
        ASSERT_TRUE(client.Pump(messages, error, 64)) << error;
        // The short circuit stops calling Accept once it has succeeded, so the accepted stream is
        // not handed to it a second time.
        took = took || listener.Accept(accepted, error);
        RacePeer::Sleep(1);
    }
    ASSERT_TRUE(took && client.IsConnected() && client.IsFlushed());
    ASSERT_TRUE(PumpUntilMessages(accepted, messages, error)) << error;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], mp::Message(mp::Hello{"Ann", "dv-multiplayer", 2}));
    client.Close();
    EXPECT_FALSE(client.IsConnected());
    // A closed stream counts as flushed, so a loop that waits for the queue to empty also ends on
    // a closed connection.
    EXPECT_TRUE(client.IsFlushed());
    // Only a failing pump gives false here. If the closed peer went unnoticed, the helper would
    // run out of rounds and return true.
    EXPECT_FALSE(PumpUntilMessages(accepted, messages, error));
    EXPECT_EQ(error, "Connection is closed") << "a closed peer fails the pump";
}

TEST(RaceStream, AConnectionRefusedFailsThePump) {
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    // The port was open a moment ago and is closed now, so connecting to it is refused at once
    // instead of timing out.
    const std::uint16_t port = listener.Port();
    listener.Close();
    mp::StreamConnection client;
    // Resolve succeeds although nobody listens: the refusal is known only later and comes out of a
    // Pump, with the system's own error text behind "Connect: ".
    ASSERT_TRUE(client.Resolve({"127.0.0.1", port}, error));
    std::vector<mp::Message> messages;
    bool pumping = true;
    for (int round = 0; round < StreamRounds && pumping; ++round) {
        pumping = client.Pump(messages, error, 64);
        RacePeer::Sleep(1);
    }
    EXPECT_FALSE(pumping);
    EXPECT_EQ(error, "Connect: Connection refused");
}

TEST(RaceStream, TwoFramesOfOneWriteComeWithOnePump) {
    AcceptedStream accepted;
    ASSERT_TRUE(accepted.ready);
    Bytes both = RaceFrameBytes(mp::Heartbeat{1});
    const Bytes second = RaceFrameBytes(mp::Heartbeat{2});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(accepted.peer->Write(both));
    std::vector<mp::Message> messages;
    std::string error;
    ASSERT_TRUE(PumpUntilMessages(accepted.stream, messages, error)) << error;
    // PumpUntilMessages clears the vector before each pump, so finding both heartbeats proves that
    // one pump delivered them. Two pumps would leave only one message here.
    EXPECT_EQ(messages, (std::vector<mp::Message>{mp::Heartbeat{1}, mp::Heartbeat{2}}));
}

TEST(RaceStream, AFrameSplitOverTwoWritesComesWithTheSecond) {
    AcceptedStream accepted;
    ASSERT_TRUE(accepted.ready);
    const Bytes frame = RaceFrameBytes(mp::Hello{"Ann", "dv-multiplayer", 2});
    ASSERT_TRUE(accepted.peer->Write(std::span(frame).first(7)));
    std::vector<mp::Message> messages;
    std::string error;
    // An incomplete frame gives no message to wait for, so the loop watches BufferedBytes until
    // the 7 bytes have arrived.
    for (int round = 0; round < StreamRounds && accepted.stream.BufferedBytes() < 7; ++round) {
        ASSERT_TRUE(accepted.stream.Pump(messages, error, 64)) << error;
        RacePeer::Sleep(1);
    }
    EXPECT_EQ(accepted.stream.BufferedBytes(), 7u);
    // The vector was not cleared during the loop, so this covers all the pumps so far, not just
    // the last.
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(accepted.peer->Write(std::span(frame).subspan(7)));
    // The 7 bytes kept from before and the rest of the frame have to join into one whole message.
    // A stream that dropped or reread the first part would fail the pump or give something else.
    ASSERT_TRUE(PumpUntilMessages(accepted.stream, messages, error)) << error;
    EXPECT_EQ(messages, (std::vector<mp::Message>{mp::Hello{"Ann", "dv-multiplayer", 2}}));
}

TEST(RaceStream, AMaximumOfOneLeavesTheSecondFrameBuffered) {
    AcceptedStream accepted;
    ASSERT_TRUE(accepted.ready);
    Bytes both = RaceFrameBytes(mp::Heartbeat{1});
    const Bytes second = RaceFrameBytes(mp::Notice{false, "Go"});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(accepted.peer->Write(both));
    std::vector<mp::Message> messages;
    std::string error;
    ASSERT_TRUE(PumpUntilMessages(accepted.stream, messages, error, 1)) << error;
    EXPECT_EQ(messages, (std::vector<mp::Message>{mp::Heartbeat{1}}));
    // The pump read both frames but handed out one. The second stays in the buffer whole, header
    // included, so the count equals its full size.
    EXPECT_EQ(accepted.stream.BufferedBytes(), second.size());
    messages.clear();
    // One direct Pump is enough: the frame is already in the stream, so nothing has to arrive
    // first.
    ASSERT_TRUE(accepted.stream.Pump(messages, error, 1)) << error;
    EXPECT_EQ(messages, (std::vector<mp::Message>{mp::Notice{false, "Go"}}));
}

// A peer writes 4000 heartbeats (80000 bytes) while the owner takes one message per pump: the pump reads
// only when it has no whole frame, so every frame arrives in order and the unread bytes stay within one
// frame plus one read, far below the 65536 bound; the rest waits in the kernel.
TEST(RaceStream, APeerWritingMoreThanTheBoundIsTakenAMessageAPump) {
    AcceptedStream accepted;
    ASSERT_TRUE(accepted.ready);
    constexpr std::uint64_t Count = 4000;
    Bytes stream;
    for (std::uint64_t i = 0; i < Count; ++i) {
        const Bytes frame = RaceFrameBytes(mp::Heartbeat{i});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Guards the test's own premise: if frames became smaller than 20 bytes, 4000 of them might no
    // longer exceed the bound.
    ASSERT_GT(stream.size(), 65536u);
    // This thread pumps nothing until Write returns, so the bytes pile up outside the stream
    // before the first Pump.
    ASSERT_TRUE(accepted.peer->Write(stream));
    std::vector<mp::Message> messages;
    std::string error;
    std::uint64_t next = 0;
    std::size_t largest = 0;
    // Allows five pumps per message on average, because a pump may come back empty while bytes are
    // still on their way.
    for (int round = 0; round < 20000 && next < Count; ++round) {
        messages.clear();
        ASSERT_TRUE(accepted.stream.Pump(messages, error, 1)) << error;
        ASSERT_LE(messages.size(), 1u);
        largest = std::max(largest, accepted.stream.BufferedBytes());
        // next goes up only when a message arrived, so a lost, repeated or reordered heartbeat
        // shows as a mismatch at the first wrong value.
        if (!messages.empty())
            ASSERT_EQ(std::get<mp::Heartbeat>(messages[0]).value, next++);
    }
    EXPECT_EQ(next, Count);
    // 2060 + 4096 = 6156 bytes, the one frame plus one read named above.
    EXPECT_LT(largest, 2060u + 4096u);
}

// The peer's receive buffer is small and it never reads: the owner's sends are taken until the send
// queue and the kernel's unsent bytes would pass 65536 with the next frame.
TEST(RaceStream, SendsToAPeerThatNeverReadsStopAtTheBound) {
    RacePeer::Options options;
    options.receiveBuffer = 4096;
    AcceptedStream accepted(options);
    ASSERT_TRUE(accepted.ready);
    std::vector<mp::Message> messages;
    std::string error;
    const std::size_t frameSize = RaceFrameBytes(mp::Heartbeat{0}).size();
    bool refused = false;
    std::size_t sent = 0;
    // 10000 rounds of 20 bytes offer 200000 bytes, well beyond the bound, so the loop ends by
    // refusal and not by its count.
    for (int round = 0; round < 10000 && !refused; ++round) {
        // Each pump moves queued bytes on into the kernel, so both the queue and the kernel's
        // unsent bytes have to be counted below.
        ASSERT_TRUE(accepted.stream.Pump(messages, error, 64)) << error;
        // Measured before Send, since this is the amount the limit is checked against. Afterwards
        // an accepted frame would be part of it.
        const std::size_t pending =
            accepted.stream.QueuedBytes() +
            static_cast<std::size_t>(mp::KernelUnsentBytes(accepted.stream.Descriptor()));
        refused = !accepted.stream.Send(mp::Heartbeat{sent}, error);
        if (refused) {
            EXPECT_EQ(error, "Closed connection or send queue limit exceeded");
            // With 20 byte frames a refusal needs at least 65517 pending bytes: 65517 + 20 = 65537
            // is the first sum over the bound.
            EXPECT_GT(pending + frameSize, 65536u) << "refused only at the bound";
        } else {
            ++sent;
        }
    }
    EXPECT_TRUE(refused);
    // What is pending can only come from frames that were taken, so at least 3276 of them (65520
    // bytes) must have gone in before the refusal.
    EXPECT_GT(sent * frameSize, 65536u - frameSize);
}

TEST(RaceStream, AWrongMagicFailsThePump) {
    AcceptedStream accepted;
    ASSERT_TRUE(accepted.ready);
    ASSERT_TRUE(accepted.peer->Write(RaceFrameWriter(8).U64(1).Magic(0x5A524D51).Frame()));
    std::vector<mp::Message> messages;
    std::string error;
    // A stream that skipped the bad frame and waited for more would run out of rounds and give
    // true, so false means the pump itself failed.
    EXPECT_FALSE(PumpUntilMessages(accepted.stream, messages, error));
    EXPECT_EQ(error, "Incompatible multiplayer protocol");
}

TEST(RaceStream, ListeningOnPortZeroTakesARandomHighPort) {
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    // The range holds 16384 ports, which is 14 random bits added to 49152. The next test builds
    // its random numbers from that.
    EXPECT_GE(listener.Port(), 49152);
    EXPECT_LE(listener.Port(), 65535);
}

// The random numbers pick a port that is busy first: the next try takes another. With every try on the
// busy port, listening fails with the system's text.
TEST(RaceStream, ARandomPortThatIsBusyIsTriedAgain) {
    mp::Listener busy;
    std::string error;
    ASSERT_TRUE(busy.Listen({"127.0.0.1", 0}, error)) << error;
    // The inverse of RandomPort for the busy port. 49152 has its low 14 bits clear, so the mask
    // gives the offset in the range, and the shift puts it into the top 14 bits of the draw. Port
    // 50000 gives 848, then 848 << 18 = 222298112.
    const std::uint32_t busyRandom = static_cast<std::uint32_t>(busy.Port() & 0x3FFF) << 18;
    std::vector<std::uint32_t> draws;
    {
        // The first draw picks the busy port, the later ones its neighbours.
        mp::NetworkHooks hooks;
        hooks.random = [&] {
            // The size is read before the new draw is added. The first draw is therefore
            // busyRandom itself, the second flips the offset's lowest bit and the third the next
            // one: 848, 849, 850 for port 50000.
            draws.push_back(busyRandom ^ (static_cast<std::uint32_t>(draws.size()) << 18));
            return draws.back();
        };
        // The hook refers to draws and busyRandom, which live outside this block. The block also
        // ends this scope before the second hook is installed.
        NetworkHooksScope scope(hooks);
        mp::Listener listener;
        ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
        // At least two and not exactly two, because another program may hold a neighbouring port
        // as well.
        ASSERT_GE(draws.size(), 2u);
        EXPECT_EQ(listener.Port(), mp::RandomPort(draws.back()));
        EXPECT_NE(listener.Port(), busy.Port());
    }
    // Emptied so that the count at the end covers only the second listener's tries.
    draws.clear();
    mp::NetworkHooks always;
    always.random = [&] {
        draws.push_back(busyRandom);
        return busyRandom;
    };
    NetworkHooksScope scope(always);
    mp::Listener listener;
    EXPECT_FALSE(listener.Listen({"127.0.0.1", 0}, error));
    EXPECT_EQ(error, "Listen: Address already in use");
    // Listen gives up after 64 draws, so a random source that keeps naming a busy port cannot hold
    // it forever.
    EXPECT_EQ(draws.size(), 64u);
    EXPECT_FALSE(listener.IsOpen());
}

TEST(RaceStream, AcceptWithNobodyWaitingGivesNoConnectionAndNoError) {
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    mp::StreamConnection connection;
    EXPECT_FALSE(listener.Accept(connection, error));
    // The empty text is how a caller tells "nobody is waiting" from a real failure. After Close
    // the same call returns false with a text.
    EXPECT_EQ(error, "");
    EXPECT_FALSE(connection.IsConnected());
    listener.Close();
    EXPECT_FALSE(listener.Accept(connection, error));
    EXPECT_EQ(error, "Accept: Bad file descriptor");
}

// A host that stopped while guests were connected listens on its port again at once, although the
// stopped connections still hold the port in the kernel for a while.
TEST(RaceStream, APortWithClosedConnectionsCanBeListenedOnAgain) {
    mp::Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen({"127.0.0.1", 0}, error)) << error;
    const std::uint16_t port = listener.Port();
    {
        RacePeer peer(port);
        ASSERT_TRUE(peer.Connected());
        mp::StreamConnection accepted;
        for (int round = 0; round < StreamRounds && !listener.Accept(accepted, error); ++round)
            RacePeer::Sleep(1);
        ASSERT_TRUE(accepted.IsConnected());
        // TCP keeps the side that closes first in its waiting state. Closing here puts that state
        // on the listener's port, which is the situation the second Listen has to cope with.
        accepted.Close(); // the server's side ends first
        peer.Read(100);
        EXPECT_TRUE(peer.ClosedByServer());
    }
    listener.Close();
    // The port is given explicitly, so no retry with another random port can hide a refusal.
    ASSERT_TRUE(listener.Listen({"127.0.0.1", port}, error)) << error;
    EXPECT_EQ(listener.Port(), port);
}

TEST(RaceStream, ListeningOnAnUnresolvableAddressFails) {
    mp::Listener listener;
    std::string error;
    // The address is well formed but lies in a block reserved for documentation, which a machine
    // does not normally own. It is taking the address that fails, not reading its text.
    EXPECT_FALSE(listener.Listen({"192.0.2.1", 0}, error));
    EXPECT_EQ(error, "Listen: Cannot assign requested address");
}

} // namespace
