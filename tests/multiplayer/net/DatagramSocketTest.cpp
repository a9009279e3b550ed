// Datagram sockets on the loopback: a broadcast without the flag reaches nobody, the flag opens one extra
// socket per local IPv4 address (at most 32), datagrams that are no frame are dropped without ending the
// reading, and the discovery port's address reuse.
#include "multiplayer/net/DatagramSocket.h"

#include "support/ProcessCounts.h"
#include "support/RaceFrameWriter.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::NetworkHooksScope;
using Karnwick::Testing::RaceFrameBytes;
using Karnwick::Testing::RacePeer;

// Upper limit of polls for a datagram that should arrive. With the 1 ms sleep between polls, a
// lost datagram costs roughly 200 ms before the test fails instead of hanging.
constexpr int DatagramRounds = 200;

// Receives until something other than None comes (waiting about a millisecond between tries).
mp::DatagramReceipt ReceiveWaiting(mp::DatagramSocket& socket, mp::ServerAddress& from, mp::Message& message,
                                   int rounds = DatagramRounds) {
    // Dropped ends the wait just as Received does, so a caller can count refused datagrams one at
    // a time; None comes back only after the last round.
    for (int round = 0; round < rounds; ++round) {
        const mp::DatagramReceipt receipt = socket.Receive(from, message);
        if (receipt != mp::DatagramReceipt::None)
            return receipt;
        RacePeer::Sleep(1);
    }
    return mp::DatagramReceipt::None;
}

TEST(RaceDatagram, AMessageTravelsWithItsSendersAddress) {
    mp::DatagramSocket a;
    mp::DatagramSocket b;
    std::string error;
    ASSERT_TRUE(a.Open({"127.0.0.1", 0}, {}, error)) << error;
    ASSERT_TRUE(b.Open({"127.0.0.1", 0}, {}, error)) << error;
    // Port 0 leaves the choice of port to the socket, and the choice must lie in the dynamic
    // range, 49152 to 65535. Port() has to report the port really bound, because the next Send
    // addresses b by it.
    EXPECT_GE(a.Port(), 49152);
    ASSERT_TRUE(a.Send({"127.0.0.1", b.Port()}, mp::DiscoveryProbe{77}, error)) << error;
    mp::ServerAddress from;
    mp::Message message;
    ASSERT_EQ(ReceiveWaiting(b, from, message), mp::DatagramReceipt::Received);
    EXPECT_EQ(message, mp::Message(mp::DiscoveryProbe{77}));
    // The receiver sees the port that a is bound to, so it could answer to this address directly.
    EXPECT_EQ(from, (mp::ServerAddress{"127.0.0.1", a.Port()}));
}

TEST(RaceDatagram, ABroadcastWithoutTheFlagReachesNobodyAndSucceeds) {
    mp::DatagramSocket listening;
    mp::DatagramSocket sender;
    std::string error;
    ASSERT_TRUE(listening.Open({"127.0.0.1", 0}, {}, error)) << error;
    ASSERT_TRUE(sender.Open({"127.0.0.1", 0}, {}, error)) << error;
    EXPECT_EQ(sender.BroadcastSocketCount(), 0u);
    // Send reports success although nothing arrives: true does not mean delivered, and a caller
    // without the broadcast flag gets no error to notice.
    EXPECT_TRUE(sender.Send({"255.255.255.255", listening.Port()}, mp::DiscoveryProbe{1}, error)) << error;
    EXPECT_TRUE(sender.Send({"", listening.Port()}, mp::DiscoveryProbe{2}, error)) << error;
    mp::ServerAddress from;
    mp::Message message;
    // Silence can only be shown by waiting the time out, so this passing case always uses up its
    // rounds; 20 of them keep that to about 20 ms instead of 200.
    EXPECT_EQ(ReceiveWaiting(listening, from, message, 20), mp::DatagramReceipt::None);
    sender.Close();
    // The same broadcast fails once the socket is closed, so the silent success above holds for an
    // open socket only.
    EXPECT_FALSE(sender.Send({"255.255.255.255", listening.Port()}, mp::DiscoveryProbe{3}, error));
}

// Forty local addresses listed (127.0.0.1 to 127.0.0.40): 32 extra sockets, each on its address. Nothing
// is sent.
TEST(RaceDatagram, TheBroadcastFlagOpensAnExtraSocketPerIPv4AddressUpTo32) {
    mp::NetworkHooks hooks;
    hooks.interfaces = [] {
        std::vector<mp::InterfaceAddress> list;
        // Addresses are numbers with the first octet in the highest byte: host 40 gives
        // 0x7F000028, which is 127.0.0.40. The mask 0xFF000000 is the loopback's /8.
        for (std::uint32_t host = 1; host <= 40; ++host)
            list.push_back({0x7F000000 | host, 0xFF000000});
        return list;
    };
    // The hook has to be installed before Open, which takes the listed interfaces to open the
    // extra sockets.
    NetworkHooksScope scope(hooks);
    // The baseline is taken before the socket exists, so that the later counts show just the
    // descriptors it opens.
    const std::size_t descriptors = Karnwick::Testing::OpenDescriptorCount();
    {
        mp::DatagramSocket socket;
        std::string error;
        mp::DatagramOptions options;
        options.broadcast = true;
        ASSERT_TRUE(socket.Open({"127.0.0.1", 0}, options, error)) << error;
        EXPECT_EQ(socket.BroadcastSocketCount(), 32u);
        EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors + 33);
        socket.Close();
        EXPECT_EQ(socket.BroadcastSocketCount(), 0u);
    }
    // Counted after the block, when both Close and the destructor have run, so a descriptor left
    // open by either would show here.
    EXPECT_EQ(Karnwick::Testing::OpenDescriptorCount(), descriptors);
}

// Datagrams that are no whole valid frame are dropped one by one, and the reading goes on to the frame
// behind them.
TEST(RaceDatagram, DatagramsThatAreNoFrameAreDroppedAndReadingGoesOn) {
    mp::DatagramSocket socket;
    std::string error;
    ASSERT_TRUE(socket.Open({"127.0.0.1", 0}, {}, error)) << error;
    std::vector<std::uint8_t> frame = RaceFrameBytes(mp::DiscoveryProbe{9});
    std::vector<std::uint8_t> twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    // In order: a few stray bytes, a frame without its last byte, two whole frames in one
    // datagram, and 3000 bytes of filler. The third is refused because a datagram must hold
    // exactly one frame, whereas a stream accepts frames back to back.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {1, 2, 3},
        std::vector<std::uint8_t>(frame.begin(), frame.end() - 1),
        twoFrames,
        std::vector<std::uint8_t>(3000, 0x5A),
    };
    for (const std::vector<std::uint8_t>& bytes : bad)
        Karnwick::Testing::SendRawDatagram(socket.Port(), bytes);
    // The valid frame goes last, so reaching it proves that the four before it did not stop the
    // reading.
    Karnwick::Testing::SendRawDatagram(socket.Port(), frame);
    mp::ServerAddress from;
    mp::Message message;
    // One Dropped is expected for each bad datagram. If Receive skipped them silently, the first
    // round would already return Received.
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(ReceiveWaiting(socket, from, message), mp::DatagramReceipt::Dropped) << i;
    EXPECT_EQ(ReceiveWaiting(socket, from, message), mp::DatagramReceipt::Received);
    EXPECT_EQ(message, mp::Message(mp::DiscoveryProbe{9}));
    // A single poll without waiting is enough here. It also shows that neither frame of the
    // doubled datagram was kept for later.
    EXPECT_EQ(socket.Receive(from, message), mp::DatagramReceipt::None);
}

// Address reuse is the opener's choice: two sockets that both ask for it share a port; without it the
// second fails.
TEST(RaceDatagram, APortIsSharedOnlyWhenBothAskForReuse) {
    mp::DatagramOptions reuse;
    reuse.reuseAddress = true;
    mp::DatagramSocket first;
    std::string error;
    // Only the first socket lets the port be chosen; the other two name that port, so they really
    // compete for it.
    ASSERT_TRUE(first.Open({"127.0.0.1", 0}, reuse, error)) << error;
    mp::DatagramSocket second;
    EXPECT_TRUE(second.Open({"127.0.0.1", first.Port()}, reuse, error)) << error;
    mp::DatagramSocket third;
    // Both holders of the port asked for reuse, but that does not help a newcomer that did not
    // ask.
    EXPECT_FALSE(third.Open({"127.0.0.1", first.Port()}, {}, error));
    EXPECT_EQ(error, "Open datagram socket: Address already in use");
    // A failed Open must leave the socket closed, not half open.
    EXPECT_FALSE(third.IsOpen());
}

TEST(RaceDatagram, IPv6LoopbackSocketsExchangeMessages) {
    mp::DatagramSocket a;
    mp::DatagramSocket b;
    std::string error;
    // Only the first Open may skip the test, on a machine without IPv6 loopback. Once it succeeds,
    // a failure of the second is a real one.
    if (!a.Open({"::1", 0}, {}, error))
        GTEST_SKIP() << "no IPv6 loopback: " << error;
    ASSERT_TRUE(b.Open({"::1", 0}, {}, error)) << error;
    ASSERT_TRUE(a.Send({"::1", b.Port()}, mp::Heartbeat{4}, error)) << error;
    mp::ServerAddress from;
    mp::Message message;
    ASSERT_EQ(ReceiveWaiting(b, from, message), mp::DatagramReceipt::Received);
    // The sender is reported in the short text form "::1", the same form that Open and Send take.
    EXPECT_EQ(from, (mp::ServerAddress{"::1", a.Port()}));
    EXPECT_EQ(message, mp::Message(mp::Heartbeat{4}));
}

} // namespace
