// The stream framing without sockets: frames split and coalesced across reads, the message maximum, the
// eight reads of a pump, bad frames and read failures.
#include "multiplayer/net/FrameAssembler.h"

#include "support/RaceFrameWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::RaceFrameBytes;
using Karnwick::Testing::RaceFrameWriter;
using Bytes = std::vector<std::uint8_t>;

// Hands out its chunks one per read (a chunk longer than a read is handed out over several reads); an
// empty chunk is a read that finds nothing; `failure` fails the read after the last chunk.
class ChunkSource final : public mp::ByteSource {
public:
    std::deque<Bytes> chunks;
    std::string failure;
    // Counts every call, also those that find nothing or fail, so tests can check how often a pump
    // reads.
    int reads = 0;

    // Returns the number of bytes copied, 0 when nothing is there, or -1 with the text in error.
    std::ptrdiff_t Read(std::span<std::uint8_t> into, std::string& error) override {
        ++reads;
        if (chunks.empty()) {
            if (failure.empty())
                return 0;
            error = failure;
            return -1;
        }
        // A chunk longer than the buffer stays at the front with its rest: a 4096-byte read of a
        // chunk of 9 * 4096 bytes leaves 8 * 4096 for the next reads.
        Bytes& chunk = chunks.front();
        const std::size_t count = std::min(chunk.size(), into.size());
        std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count), into.begin());
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        // An empty chunk is removed here too, after a count of 0, so it stands for exactly one
        // empty read.
        if (chunk.empty())
            chunks.pop_front();
        return static_cast<std::ptrdiff_t>(count);
    }
};

// The values count up from first, so a lost, doubled or reordered frame shows in the values that
// come out. One heartbeat frame is 20 bytes: a 12-byte header and an 8-byte value.
Bytes Heartbeats(std::uint64_t first, std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes frame = RaceFrameBytes(mp::Heartbeat{first + i});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

std::vector<std::uint64_t> HeartbeatValues(const std::vector<mp::Message>& messages) {
    std::vector<std::uint64_t> values;
    for (const mp::Message& message : messages)
        values.push_back(std::get<mp::Heartbeat>(message).value);
    return values;
}

TEST(RaceFrameAssembler, TwoFramesOfOneReadAreBothTaken) {
    ChunkSource source;
    source.chunks.push_back(Heartbeats(1, 2));
    mp::FrameAssembler assembler;
    std::vector<mp::Message> messages;
    std::string error;
    ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << error;
    EXPECT_EQ(HeartbeatValues(messages), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(assembler.Buffered(), 0u);
    // The 40 bytes do not fill the read buffer, and the assembler takes that as the end of the
    // waiting data.
    EXPECT_EQ(source.reads, 1) << "a short read leaves nothing to read again";
}

TEST(RaceFrameAssembler, AFrameSplitOverTwoReadsComesWithTheSecond) {
    const Bytes frame = RaceFrameBytes(mp::Hello{"Ann", "dv-multiplayer", 2});
    mp::FrameAssembler assembler;
    std::vector<mp::Message> messages;
    std::string error;
    // The cuts fall inside the header, right behind its 12 bytes, and before the last byte. One
    // assembler serves all three, so bytes left over from one cut would spoil the next.
    for (const std::size_t cut : {std::size_t{5}, std::size_t{12}, frame.size() - 1}) {
        ChunkSource source;
        source.chunks.emplace_back(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut));
        messages.clear();
        ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << error;
        EXPECT_TRUE(messages.empty()) << "cut at " << cut;
        // An incomplete frame is no error: the pump succeeds without a message and the assembler
        // keeps the bytes.
        EXPECT_EQ(assembler.Buffered(), cut);
        source.chunks.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end());
        ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << error;
        ASSERT_EQ(messages.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(messages[0], mp::Message(mp::Hello{"Ann", "dv-multiplayer", 2}));
        EXPECT_EQ(assembler.Buffered(), 0u);
    }
}

TEST(RaceFrameAssembler, TheMaximumLeavesTheRestBufferedForTheNextPump) {
    ChunkSource source;
    source.chunks.push_back(Heartbeats(1, 3));
    mp::FrameAssembler assembler;
    std::vector<mp::Message> messages;
    std::string error;
    ASSERT_TRUE(assembler.Assemble(source, messages, 1, error)) << error;
    EXPECT_EQ(HeartbeatValues(messages), (std::vector<std::uint64_t>{1}));
    // Two heartbeats of 20 bytes are left. They were already read from the source, so losing the
    // buffer would lose them.
    EXPECT_EQ(assembler.Buffered(), 40u);
    const int reads = source.reads;
    messages.clear();
    ASSERT_TRUE(assembler.Assemble(source, messages, 1, error)) << error;
    EXPECT_EQ(HeartbeatValues(messages), (std::vector<std::uint64_t>{2}));
    // The buffered frame is taken before reading, and it alone reaches the maximum of 1.
    EXPECT_EQ(source.reads, reads) << "no read once the maximum is reached";
    messages.clear();
    // This pump has room for more, so it goes on to a read that finds nothing, and still succeeds.
    ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << error;
    EXPECT_EQ(HeartbeatValues(messages), (std::vector<std::uint64_t>{3}));
}

// 9 full reads of 20-byte heartbeats: one pump reads 8 times and takes the frames that are whole after
// the seventh read (7 * 4096 / 20 = 1433 of them); the frames of the eighth read come with the next pump.
TEST(RaceFrameAssembler, APumpReadsEightTimesAndLeavesTheEighthReadsFramesForTheNext) {
    // 9 * 4096 / 20 is 1843 in whole numbers, and one frame more makes 36880 bytes, enough to cut
    // exactly 36864 from. The stream therefore ends 4 bytes into its last frame.
    const Bytes stream = Heartbeats(0, 9 * 4096 / 20 + 1);
    ChunkSource source;
    source.chunks.emplace_back(stream.begin(), stream.begin() + 9 * 4096);
    mp::FrameAssembler assembler;
    std::vector<mp::Message> messages;
    std::string error;
    // The message maximum is far beyond what the stream holds, so only the limit on reads can end
    // this pump.
    ASSERT_TRUE(assembler.Assemble(source, messages, 100000, error)) << error;
    EXPECT_EQ(source.reads, 8);
    ASSERT_EQ(messages.size(), 1433u);
    EXPECT_EQ(std::get<mp::Heartbeat>(messages.back()).value, 1432u);
    // 32768 bytes read less 28660 taken leaves 4108: the eighth read and the 12 bytes of a frame
    // begun in the seventh.
    EXPECT_EQ(assembler.Buffered(), 8u * 4096 - 1433u * 20);
    messages.clear();
    ASSERT_TRUE(assembler.Assemble(source, messages, 100000, error)) << error;
    // 1843 whole frames less the 1433 already taken leaves 410.
    EXPECT_EQ(messages.size(), 9u * 4096 / 20 - 1433u) << "the rest of the eighth and the ninth read";
    // The first value follows directly on 1432, so the frame split between the seventh and eighth
    // reads was joined correctly.
    EXPECT_EQ(std::get<mp::Heartbeat>(messages.front()).value, 1433u);
}

TEST(RaceFrameAssembler, ABadFrameFailsWithItsTextAndKeepsTheMessagesBeforeIt) {
    struct Case {
        const char* name;
        Bytes frame;
        const char* error;
    };
    // The payload of 2049 is refused on its announced length, with only 8 payload bytes present,
    // so the assembler does not wait for the rest. The short payload is a complete frame whose 4
    // bytes are too few for a heartbeat's 8-byte value, so it fails in decoding instead of waiting
    // for more.
    const Case cases[] = {
        {"wrong magic", RaceFrameWriter(8).U64(1).Magic(0x5A524D51).Frame(), "Incompatible multiplayer protocol"},
        {"wrong version", RaceFrameWriter(8).U64(1).Version(6).Frame(), "Incompatible multiplayer protocol"},
        {"payload 2049", RaceFrameWriter(8).U64(1).AnnouncedLength(2049).Frame(), "Invalid frame type or size"},
        {"type 18", RaceFrameWriter(18).Frame(), "Invalid frame type or size"},
        {"short payload", RaceFrameWriter(8).U32(1).Frame(), "Truncated message"},
    };
    for (const Case& bad : cases) {
        ChunkSource source;
        Bytes bytes = Heartbeats(7, 1);
        // A good heartbeat comes first in the same read, to show what happens to messages taken
        // before the failure.
        bytes.insert(bytes.end(), bad.frame.begin(), bad.frame.end());
        source.chunks.push_back(bytes);
        mp::FrameAssembler assembler;
        std::vector<mp::Message> messages;
        std::string error;
        EXPECT_FALSE(assembler.Assemble(source, messages, 64, error)) << bad.name;
        EXPECT_EQ(error, bad.error) << bad.name;
        // A false result does not empty messages: a caller that ignores them after a failure loses
        // valid ones.
        EXPECT_EQ(HeartbeatValues(messages), (std::vector<std::uint64_t>{7})) << bad.name;
    }
}

TEST(RaceFrameAssembler, AFailedReadFailsThePumpWithTheSourcesText) {
    ChunkSource source;
    source.chunks.push_back(Heartbeats(1, 1));
    // The three pumps each meet one step of the source: a short read with a frame, this empty
    // read, and then the failure.
    source.chunks.push_back({});
    source.failure = "Receive: Connection reset by peer";
    mp::FrameAssembler assembler;
    std::vector<mp::Message> messages;
    std::string error;
    // The first read is short: the pump ends with its frame.
    ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << error;
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_TRUE(assembler.Assemble(source, messages, 64, error)) << "an empty read ends the pump";
    // An empty read is success and a failed read is not, so a caller can tell a quiet connection
    // from a broken one.
    EXPECT_FALSE(assembler.Assemble(source, messages, 64, error));
    EXPECT_EQ(error, "Receive: Connection reset by peer");
}

} // namespace
