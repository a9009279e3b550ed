// The reference relay server under load and under hostile peers, on the loopback. The small profile runs
// with every test run: a few rooms whose guests send sequenced heartbeats through the relay to their
// hosts, which echo them; it prints room-creation latency, the forwarding round trip's p50 and p99 against
// a raw TCP echo, loss, reordering, the relay's CPU and the process's RSS, and the descriptors after
// teardown. KARNWICK_RELAY_LOAD=large (the ctest entry labelled "load", which CI leaves out) runs 200
// rooms for 30 s. The fault rows each check the relay's reaction to one hostile peer. Every loop is
// bounded in count and time.
#include "multiplayer/net/FrameCodec.h"
#include "support/RaceFrameWriter.h"
#include "support/RaceNetScopes.h"
#include "support/RacePeer.h"
#include "support/RaceRelay.h"
#include "support/RaceStubServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::RacePeer;
using Karnwick::Testing::RaceRelay;
using Clock = std::chrono::steady_clock;

// The directory iterator holds a descriptor of its own while it counts. That adds the same one to
// each call, so before and after stay comparable.
std::size_t RelayOpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Takes the values by copy because it sorts them. The index is the fraction of the count, rounded
// down and capped at the last value: for 50 values, 0.5 picks index 25; for 4 values, 0.99 gives
// 3.96 and so index 3, the largest. No values give 0.
double RelayPercentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// Codes "R0000" onward.
RaceRelay::CodeSource CountingCodes() {
    // The counter is shared, so it outlives this function and copies of the returned source go on
    // counting together instead of repeating codes. After R9999 it starts again at R0000, which
    // keeps a code at five characters.
    auto next = std::make_shared<int>(0);
    return [next] {
        char code[8];
        std::snprintf(code, sizeof code, "R%04d", (*next)++ % 10000);
        return std::string(code);
    };
}

// Reads until `done` holds, at most about `ms` milliseconds.
bool RelayReadUntil(RacePeer& peer, const std::function<bool()>& done, int ms = 2000) {
    return peer.ReadUntil(done, [] {}, ms / 2);
}

// One room: a host and a guest peer joined through the relay.
struct RelayLoadRoom {
    // Pointers, since a vector creates its rooms empty and the peers can connect only once Open
    // knows the port.
    std::unique_ptr<RacePeer> host;
    std::unique_ptr<RacePeer> guest;
    std::uint64_t guestId = 0;
    double creationMs = 0;
    std::uint64_t lastSequence = 0;
    std::size_t received = 0;
    std::size_t reordered = 0;

    // The host goes first, because the guest needs the code from its RoomCreated. False means a
    // write failed or a reply did not come in time.
    bool Open(std::uint16_t port) {
        const Clock::time_point start = Clock::now();
        host = std::make_unique<RacePeer>(port);
        if (!host->Write(mp::RoomCreate{}) || !RelayReadUntil(*host, [&] { return !host->ReceivedOf<mp::RoomCreated>().empty(); }))
            return false;
        // Covers connecting the host and waiting for its room, but not the guest's join.
        creationMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::string code = host->ReceivedOf<mp::RoomCreated>()[0].inviteCode;
        guest = std::make_unique<RacePeer>(port);
        if (!guest->Write(mp::RoomJoin{code}) || !RelayReadUntil(*guest, [&] { return !guest->ReceivedOf<mp::RoomWelcome>().empty(); }))
            return false;
        guestId = guest->ReceivedOf<mp::RoomWelcome>()[0].guestId;
        // Drops the handshake messages, so that later checks do not find them among the received
        // ones.
        host->ClearReceived();
        guest->ClearReceived();
        return true;
    }
};

// A raw TCP echo of the same frame between two plain loopback sockets: the least a forwarding costs.
double RawEchoMs(const std::vector<std::uint8_t>& frame) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel choose a free one; getsockname then writes the choice back
    // into the address for connect to use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 1);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The kernel completes the connect from the listen backlog, so one thread can first connect
    // and then accept without blocking itself.
    const int echo = ::accept(listening, nullptr, nullptr);
    ::close(listening);
    // Without Nagle's algorithm small frames leave at once, and the measured time holds no wait
    // for an acknowledgement.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(echo, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<double> times;
    std::vector<std::uint8_t> buffer(frame.size());
    for (int round = 0; round < 50; ++round) {
        // One round is the frame there and back. MSG_WAITALL makes each recv wait for the whole
        // frame, so a partial read cannot end a round early.
        const Clock::time_point start = Clock::now();
        ::send(client, frame.data(), frame.size(), 0);
        ::recv(echo, buffer.data(), buffer.size(), MSG_WAITALL);
        ::send(echo, buffer.data(), buffer.size(), 0);
        ::recv(client, buffer.data(), buffer.size(), MSG_WAITALL);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ::close(client);
    ::close(echo);
    // The median keeps a few rounds disturbed by the scheduler from shifting the figure.
    return RelayPercentile(times, 0.5);
}

// The rate is per room: each guest sends rateHz heartbeats a second.
struct RelayProfile {
    int rooms;
    int rateHz;
    int seconds;
};

TEST(RelayLoadThreaded, SequencedHeartbeatsThroughRooms) {
    // The variable is tested for null before a string is built from it, since std::string cannot
    // be made from a null pointer.
    const bool large = std::getenv("KARNWICK_RELAY_LOAD") && std::string(std::getenv("KARNWICK_RELAY_LOAD")) == "large";
    // The small profile sends about 4 x 100 x 1 = 400 heartbeats, the large one about 200 x 10 x
    // 30 = 60000.
    const RelayProfile profile = large ? RelayProfile{200, 10, 30} : RelayProfile{4, 100, 1};
    // Counted before the relay exists, so that everything it and the peers open has to be gone
    // again at the end.
    const std::size_t descriptorsBefore = RelayOpenDescriptors();
    std::vector<double> roundTrips;
    std::vector<double> creations;
    std::size_t sent = 0;
    std::size_t received = 0;
    std::size_t reordered = 0;
    double relayCpu = 0;
    double rss = 0;
    {
        // The inner block ends the peers and then the relay, in reverse order of declaration,
        // before descriptors are counted again.
        RaceRelay relay(CountingCodes());
        ASSERT_TRUE(relay.Listening());
        std::vector<RelayLoadRoom> rooms(static_cast<std::size_t>(profile.rooms));
        for (RelayLoadRoom& room : rooms) {
            ASSERT_TRUE(room.Open(relay.Port()));
            creations.push_back(room.creationMs);
        }
        // In microseconds: 100 Hz gives 10000, which is 10 ms.
        const auto period = std::chrono::microseconds(1000000 / profile.rateHz);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(profile.seconds);
        // Sequences start at 1 and sentAt at index 0, so heartbeat n left at sentAt[n - 1].
        // Starting at 1 also puts the first heartbeat above a room's initial lastSequence of 0.
        std::uint64_t sequence = 0;
        std::vector<Clock::time_point> sentAt;
        // The tick moves by whole periods, not by the time a pass took, so a slow machine runs
        // longer instead of sending fewer heartbeats.
        for (Clock::time_point tick = Clock::now(); tick < end; tick += period) {
            ++sequence;
            // One timestamp serves all rooms of the tick, so the round trip of a later room
            // includes the writes to the rooms before it.
            sentAt.push_back(Clock::now());
            for (RelayLoadRoom& room : rooms) {
                room.guest->Write(mp::RelayData{room.guestId, mp::EncodeFrame(mp::Heartbeat{sequence})});
                ++sent;
            }
            // Each peer is read once per tick. An echo that misses its guest's read is picked up
            // on a later tick, so round trips can include the time until that pass.
            for (RelayLoadRoom& room : rooms) {
                // The host echoes what reaches it; the guest times what comes back.
                room.host->Read(0);
                for (const mp::RelayData& data : room.host->ReceivedOf<mp::RelayData>()) {
                    mp::Message inner;
                    std::string error;
                    // The flag gives the direction: false for what a guest sent to its host, true
                    // for what a host sent to its guest. A message that fails to unwrap is not
                    // counted and so shows up as lost.
                    if (!mp::UnwrapRelayData(data, false, inner, error))
                        continue;
                    // Only heartbeats travel through these rooms; std::get would throw on any
                    // other message.
                    const std::uint64_t value = std::get<mp::Heartbeat>(inner).value;
                    ++received;
                    // Each room keeps its own last value, because all rooms carry the same
                    // numbers. Equality counts too: after 5, a second 5 is as wrong as a late 4.
                    if (value <= room.lastSequence)
                        ++reordered;
                    room.lastSequence = value;
                    room.host->Write(mp::RelayData{room.guestId, mp::EncodeFrame(inner)});
                }
                room.host->ClearReceived();
                room.guest->Read(0);
                for (const mp::RelayData& data : room.guest->ReceivedOf<mp::RelayData>()) {
                    mp::Message inner;
                    std::string error;
                    if (mp::UnwrapRelayData(data, true, inner, error)) {
                        const std::uint64_t value = std::get<mp::Heartbeat>(inner).value;
                        // Keeps the index inside sentAt; a value of 0 would otherwise wrap around
                        // when 1 is subtracted.
                        if (value >= 1 && value <= sentAt.size())
                            roundTrips.push_back(
                                std::chrono::duration<double, std::milli>(Clock::now() - sentAt[value - 1]).count());
                    }
                }
                room.guest->ClearReceived();
            }
            // Sleeps to a fixed point in time, so delays do not add up; a late pass does not sleep
            // at all and catches up.
            std::this_thread::sleep_until(tick + period);
        }
        // The last heartbeats drain.
        for (int round = 0; round < 200 && received < sent; ++round)
            for (RelayLoadRoom& room : rooms) {
                // Here the host only counts and no longer echoes, so the drain completes the loss
                // and order figures but adds no round trips. It ends as soon as all have arrived,
                // or after 200 passes over the rooms.
                room.host->Read(1);
                for (const mp::RelayData& data : room.host->ReceivedOf<mp::RelayData>()) {
                    mp::Message inner;
                    std::string error;
                    if (mp::UnwrapRelayData(data, false, inner, error)) {
                        const std::uint64_t value = std::get<mp::Heartbeat>(inner).value;
                        ++received;
                        if (value <= room.lastSequence)
                            ++reordered;
                        room.lastSequence = value;
                    }
                }
                room.host->ClearReceived();
            }
        // Both figures are taken while the relay and its connections are still alive.
        relayCpu = relay.CpuSeconds();
        rss = ResidentMegabytes();
    }
    // The same kind of frame as the load sends, a heartbeat wrapped in RelayData, so that the two
    // timings can be compared.
    const double raw = RawEchoMs(Karnwick::Testing::RaceFrameBytes(
        mp::RelayData{1, mp::EncodeFrame(mp::Heartbeat{1})}));
    // Closed sockets leave the table at once; other tests of a shared process may still close theirs.
    Karnwick::Testing::WaitUntil([&] { return RelayOpenDescriptors() <= descriptorsBefore; });
    const std::size_t descriptorsAfter = RelayOpenDescriptors();
    // The timings are only printed, since they depend on the machine; the expectations below look
    // at loss, order and descriptors.
    std::printf("relay load: %d rooms, %d Hz, %d s; room creation p50 %.2f ms p99 %.2f ms; forwarding round trip "
                "p50 %.2f ms p99 %.2f ms (raw TCP echo %.3f ms); lost %zu of %zu, reordered %zu; relay CPU %.2f s; "
                "RSS %.1f MiB; descriptors %zu before, %zu after teardown\n",
                profile.rooms, profile.rateHz, profile.seconds, RelayPercentile(creations, 0.5), RelayPercentile(creations, 0.99),
                RelayPercentile(roundTrips, 0.5), RelayPercentile(roundTrips, 0.99), raw, sent - received, sent, reordered,
                relayCpu, rss, descriptorsBefore, descriptorsAfter);
    EXPECT_EQ(received, sent) << "nothing is lost";
    EXPECT_EQ(reordered, 0u);
    // The received count covers just the way from guest to host; this shows that echoes also came
    // back.
    EXPECT_FALSE(roundTrips.empty());
    EXPECT_LE(descriptorsAfter, descriptorsBefore);
}

// A host and a guest in one room of a relay, for the fault rows.
struct RelayFaultRoomThreaded : ::testing::Test {
    // The relay always hands out this code, so the tests can join the fixture's room by name.
    RaceRelay relay{[] { return std::string("AB3DE"); }};
    RelayLoadRoom room;
    void SetUp() override { ASSERT_TRUE(room.Open(relay.Port())); }
    // A new peer that writes the bytes; whether the relay closed it.
    bool ClosedAfter(const std::vector<std::uint8_t>& bytes) {
        // The peer belongs to no room, so whatever it sends is judged as the first message of a
        // new connection.
        RacePeer peer(relay.Port());
        peer.Write(bytes);
        return RelayReadUntil(peer, [&] { return peer.ClosedByServer(); });
    }
    // The room still forwards.
    bool StillForwards() {
        // Any RelayData the host already holds would satisfy the wait, so the answer counts only
        // if none arrived earlier; each test that uses this calls it once.
        room.guest->Write(mp::RelayData{room.guestId, mp::EncodeFrame(mp::Heartbeat{77})});
        return RelayReadUntil(*room.host, [&] { return !room.host->ReceivedOf<mp::RelayData>().empty(); });
    }
};

std::vector<std::uint8_t> RelayFrameOf(const mp::Message& message) {
    return Karnwick::Testing::RaceFrameBytes(message);
}

TEST_F(RelayFaultRoomThreaded, MalformedStreamsAreClosed) {
    // Each row starts from a valid frame and spoils a single field, so that only this field can be
    // the cause of the closing.
    std::vector<std::uint8_t> wrongMagic = RelayFrameOf(mp::Heartbeat{1});
    wrongMagic[0] ^= 0xFF;
    std::vector<std::uint8_t> wrongVersion = RelayFrameOf(mp::Heartbeat{1});
    wrongVersion[5] ^= 0x01;
    std::vector<std::uint8_t> oversized = RelayFrameOf(mp::Heartbeat{1});
    // The payload length sits big-endian in bytes 8 to 11: 0x0801 is 8 x 256 + 1. The frame still
    // carries only its short heartbeat, so the relay has to refuse on the header instead of
    // waiting for the rest.
    oversized[8] = 0;
    oversized[9] = 0;
    oversized[10] = 0x08;
    oversized[11] = 0x01; // a payload of 2049 bytes
    const std::vector<std::uint8_t> garbage(65536, 0xA5);
    std::vector<std::uint8_t> zeroGuest = RelayFrameOf(mp::RelayData{1, RelayFrameOf(mp::Heartbeat{1})});
    // The guest id is the first 8 bytes of the payload, right behind the 12-byte header.
    std::fill(zeroGuest.begin() + 12, zeroGuest.begin() + 20, 0);
    const std::pair<const char*, std::vector<std::uint8_t>> rows[] = {
        {"wrong magic", wrongMagic},
        {"wrong version", wrongVersion},
        {"payload 2049", oversized},
        {"64 KiB of garbage", garbage},
        {"zero guest id", zeroGuest},
        {"invalid code", RelayFrameOf(mp::RoomJoin{"AB3DE"})},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> written = bytes;
        // The code ends the frame, so changing the last encoded byte turns AB3DE into AB3D- and
        // leaves the lengths right.
        if (std::string(name) == "invalid code")
            written[written.size() - 1] = '-';
        EXPECT_TRUE(ClosedAfter(written));
    }
    EXPECT_TRUE(StillForwards());
}

TEST_F(RelayFaultRoomThreaded, BadRelayDataIsDroppedOrClosed) {
    // A foreign guest id and a frame travelling the wrong way are dropped; the room goes on.
    room.guest->Write(mp::RelayData{room.guestId + 1, RelayFrameOf(mp::Heartbeat{1})});
    // A ServerWelcome is for a host to send and, in the next line, a Hello is for a guest, so each
    // travels the wrong way.
    room.guest->Write(mp::RelayData{room.guestId, RelayFrameOf(mp::ServerWelcome{0})});
    room.host->Write(mp::RelayData{room.guestId, RelayFrameOf(mp::Hello{"Ann", "dv-multiplayer", 2})});
    // One drop for each of the three messages; the exact count also shows that setting up the room
    // dropped nothing.
    ASSERT_TRUE(Karnwick::Testing::WaitUntil([&] { return relay.Dropped() == 3; }));
    EXPECT_TRUE(StillForwards());

    // Inner frames of 11 and 1037 bytes cannot be decoded: the sender is closed, its host hears GuestLeft.
    for (const std::size_t size : {std::size_t{11}, std::size_t{1037}}) {
        SCOPED_TRACE(size);
        RacePeer guest(relay.Port());
        std::vector<std::uint8_t> frame = Karnwick::Testing::RaceFrameBytes(mp::RelayData{5, RelayFrameOf(mp::Heartbeat{1})});
        // Keeps the 12-byte header and the 8-byte guest id and cuts off the valid inner frame,
        // which the filler then replaces. With 11 bytes it is one short of a header.
        frame.resize(12 + 8);
        const std::vector<std::uint8_t> inner(size, 0x5A);
        frame.insert(frame.end(), inner.begin(), inner.end());
        // The outer length is rewritten to fit the new body, or the outer frame itself would be at
        // fault. 8 + 11 gives 19; 8 + 1037 gives 1045, stored as 0, 0, 4, 21.
        const std::uint32_t payload = static_cast<std::uint32_t>(frame.size() - 12);
        frame[8] = static_cast<std::uint8_t>(payload >> 24);
        frame[9] = static_cast<std::uint8_t>(payload >> 16);
        frame[10] = static_cast<std::uint8_t>(payload >> 8);
        frame[11] = static_cast<std::uint8_t>(payload);
        guest.Write(frame);
        EXPECT_TRUE(RelayReadUntil(guest, [&] { return guest.ClosedByServer(); }));
    }
}

TEST_F(RelayFaultRoomThreaded, JoinsHostAndGuestLeaving) {
    RacePeer unknown(relay.Port());
    // Well formed but unknown, so the peer gets a notice with the reason, unlike the malformed
    // code above.
    unknown.Write(mp::RoomJoin{"ZZZZZ"});
    ASSERT_TRUE(RelayReadUntil(unknown, [&] { return unknown.ClosedByServer(); }));
    EXPECT_EQ(unknown.ClosingNotice(), "Room not found");
    RacePeer third(relay.Port());
    // The fixture's guest already holds the room's one guest place.
    third.Write(mp::RoomJoin{"AB3DE"});
    ASSERT_TRUE(RelayReadUntil(third, [&] { return third.ClosedByServer(); }));
    EXPECT_EQ(third.ClosingNotice(), "Room is full");

    // The guest leaves: its host hears GuestLeft, and a new guest is let in.
    const std::uint64_t first = room.guestId;
    room.guest->Close();
    // Waiting for GuestLeft before the next join matters: until the relay has noticed the close,
    // the place is still taken and the newcomer would be refused.
    ASSERT_TRUE(RelayReadUntil(*room.host, [&] { return !room.host->ReceivedOf<mp::GuestLeft>().empty(); }));
    EXPECT_EQ(room.host->ReceivedOf<mp::GuestLeft>()[0].guestId, first);
    RacePeer next(relay.Port());
    next.Write(mp::RoomJoin{"AB3DE"});
    ASSERT_TRUE(RelayReadUntil(next, [&] { return !next.ReceivedOf<mp::RoomWelcome>().empty(); }));
    ASSERT_TRUE(RelayReadUntil(*room.host, [&] { return !room.host->ReceivedOf<mp::RoomGuest>().empty(); }));

    // The host leaves mid-race: the guest is told.
    room.host->Close();
    ASSERT_TRUE(RelayReadUntil(next, [&] { return next.ClosedByServer(); }));
    EXPECT_EQ(next.ClosingNotice(), "Host left room");
    // The room goes with its host, even though a guest was still in it.
    EXPECT_TRUE(Karnwick::Testing::WaitUntil([&] { return relay.Rooms() == 0; }));
}

TEST(RelayFaultsThreaded, SilenceAndATrickleAreClosedAfter10Seconds) {
    // Set up before the relay, so the timeouts run on a clock that moves only when the test
    // advances it.
    Karnwick::Testing::RaceClockScope clock;
    RaceRelay relay{[] { return std::string("AB3DE"); }};
    RacePeer silent(relay.Port());
    RacePeer trickle(relay.Port());
    const std::vector<std::uint8_t> frame = RelayFrameOf(mp::Heartbeat{1});
    // Both connections must be taken before time moves, or their ten seconds would begin later
    // than the count below assumes.
    ASSERT_TRUE(Karnwick::Testing::WaitUntil([&] { return relay.Connections() == 2; }));
    // One byte a second: never a whole message in ten seconds.
    for (int second = 0; second < 9; ++second) {
        // Nine bytes in all, fewer than the 12 of a header. They must not extend the time limit.
        trickle.Write(std::span(frame).subspan(static_cast<std::size_t>(second), 1));
        clock.Advance(1000);
        RacePeer::Sleep(5);
    }
    // 9 x 1000 + 999 = 9999 ms: one short of the limit, so both peers must still be connected.
    clock.Advance(999);
    // The clock stands still here; the real pause gives the relay's thread a chance to close them
    // too early, which the next check would notice.
    RacePeer::Sleep(20);
    EXPECT_EQ(relay.Connections(), 2u);
    clock.Advance(1);
    EXPECT_TRUE(RelayReadUntil(silent, [&] { return silent.ClosedByServer(); }));
    EXPECT_TRUE(RelayReadUntil(trickle, [&] { return trickle.ClosedByServer(); }));
}

TEST_F(RelayFaultRoomThreaded, AGuestThatNeverReadsIsDropped) {
    // A second relay with its own room, so the fixture's room can show at the end that it was not
    // affected.
    RaceRelay other{[] { return std::string("CD4EF"); }};
    RelayLoadRoom stalled;
    RacePeer::Options options;
    // A small receive buffer fills quickly, so the data soon backs up into the relay's queue
    // instead of resting in the kernel.
    options.receiveBuffer = 4096;
    stalled.host = std::make_unique<RacePeer>(other.Port());
    stalled.host->Write(mp::RoomCreate{});
    ASSERT_TRUE(RelayReadUntil(*stalled.host, [&] { return !stalled.host->ReceivedOf<mp::RoomCreated>().empty(); }));
    RacePeer guest(other.Port(), options);
    guest.Write(mp::RoomJoin{"CD4EF"});
    ASSERT_TRUE(RelayReadUntil(*stalled.host, [&] { return !stalled.host->ReceivedOf<mp::RoomGuest>().empty(); }));
    // Learned from the host's side, because the guest must not read even its own welcome.
    const std::uint64_t guestId = stalled.host->ReceivedOf<mp::RoomGuest>()[0].guestId;
    // The host sends far more than the guest's queue holds; the guest never reads.
    const mp::RelayData data{guestId, RelayFrameOf(mp::Notice{false, std::string(160, 'x')})};
    // 2000 notices carry at least 320000 bytes of text; the loop stops earlier once the host has
    // heard that the guest is gone.
    for (int count = 0; count < 2000 && stalled.host->ReceivedOf<mp::GuestLeft>().empty(); ++count) {
        stalled.host->Write(data);
        // The host reads after every hundredth message, since GuestLeft can end the loop only once
        // it has been read.
        if (count % 100 == 99)
            stalled.host->Read(1);
    }
    EXPECT_TRUE(RelayReadUntil(*stalled.host, [&] { return !stalled.host->ReceivedOf<mp::GuestLeft>().empty(); }));
    EXPECT_TRUE(StillForwards()) << "the other relay's room is untouched";
}

TEST(RelayFaultsThreaded, ConnectCloseCyclesAndACodeBruteForce) {
    RaceRelay relay{[] { return std::string("AB3DE"); }};
    for (int cycle = 0; cycle < 1000; ++cycle) {
        // The peer closes at the end of each pass, without having sent a byte.
        RacePeer peer(relay.Port());
        ASSERT_TRUE(peer.Connected());
    }
    // The relay closed every connection it took (the process's descriptor count is the load profile's:
    // other tests of a shared process may hold descriptors for a while).
    EXPECT_TRUE(Karnwick::Testing::WaitUntil([&] { return relay.Connections() == 0; }));

    // A real room under AB3DE, so that the right code below would let a guesser in if it were
    // considered.
    RacePeer host(relay.Port());
    host.Write(mp::RoomCreate{});
    ASSERT_TRUE(RelayReadUntil(host, [&] { return !host.ReceivedOf<mp::RoomCreated>().empty(); }));
    // Each guess costs a connection: the second guess on one connection is refused with it.
    const Clock::time_point start = Clock::now();
    constexpr int Guesses = 100;
    for (int guess = 0; guess < Guesses; ++guess) {
        RacePeer guesser(relay.Port());
        char code[8];
        std::snprintf(code, sizeof code, "G%04d", guess);
        guesser.Write(mp::RoomJoin{code});
        // The right code comes second on the same connection. The wrong first guess has already
        // cost the connection, so no RoomWelcome may follow.
        guesser.Write(mp::RoomJoin{"AB3DE"});
        ASSERT_TRUE(RelayReadUntil(guesser, [&] { return guesser.ClosedByServer(); }));
        EXPECT_TRUE(guesser.ReceivedOf<mp::RoomWelcome>().empty());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("relay code guessing: %d guesses in %.2f s (%.0f a second), one per connection, none let in\n",
                Guesses, seconds, Guesses / seconds);
    // Exactly one refusal per connection: the second join is never counted as an attempt of its
    // own.
    EXPECT_EQ(relay.RefusedJoins(), static_cast<std::size_t>(Guesses));
}

} // namespace
