/*
 * Checks a reader that takes single streams out of a part in which several streams are interleaved
 * block by block. A part is described as setups and chunks, written to bytes together with the
 * plain content of its streams, and read back through InterleavedStreams, so the expected content
 * comes from the writer and not from the reader. A read names a stream and a byte position, and
 * one reader serves several streams and moves back and forth in them. The damage cases alter a
 * good part before it is written. The last test reads from a file, where a read may have to wait
 * for its data.
 */
#include "audio/decode/InterleavedStreams.h"

#include "support/InterleavedPartWriter.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Engine::Audio::Decode;
using Engine::Audio::Assets::PartSource;
using Karnwick::Testing::InterleavedBuild;
using Karnwick::Testing::InterleavedPart;
using Karnwick::Testing::WriteInterleavedPart;

namespace {

// Steps of 3 modulo 256 repeat only after 256 bytes, so a read that is shifted by a few bytes or
// takes a neighbouring chunk shows up in a comparison. CountingBytes(5, 1) gives 1, 4, 7, 10, 13.
std::vector<std::uint8_t> CountingBytes(std::size_t size, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i * 3);
    return bytes;
}

// Three streams with setups of different sizes and chunks of different sizes, one of them empty.
InterleavedPart ThreeStreams(std::uint32_t layout) {
    InterleavedPart part;
    part.layout = layout;
    // Stream 1 has no setup, so its position 0 is already in its first chunk. With the chunks
    // below, the streams are 5+20+0+6 = 31, 0+7+30+2 = 39 and 9+13+11+0 = 33 bytes long.
    part.setups = {CountingBytes(5, 1), CountingBytes(0, 2), CountingBytes(9, 3)};
    part.blocks = {{CountingBytes(20, 10), CountingBytes(7, 20), CountingBytes(13, 30)},
                   {CountingBytes(0, 40), CountingBytes(30, 50), CountingBytes(11, 60)},
                   {CountingBytes(6, 70), CountingBytes(2, 80), CountingBytes(0, 90)}};
    return part;
}

// The source holds its own copy of the bytes, so it does not depend on the lifetime of the vector
// passed in.
PartSource Resident(const std::vector<std::uint8_t>& bytes, std::uint32_t streams) {
    PartSource source;
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    source.size = static_cast<std::uint32_t>(bytes.size());
    source.streamCount = streams;
    return source;
}

// The stream count goes both into the source and to the reader. It is a parameter, not taken from
// the built part, so that a test can give a count that differs from the one in the header.
InterleavedStreams Reader(const InterleavedBuild& built, std::uint32_t streams) {
    return InterleavedStreams(Resident(built.bytes, streams), streams, BlockQueue{});
}

// Reads the whole stream in steps of the given size; the status of the first read that was not done.
StepStatus ReadAll(InterleavedStreams& reader, std::uint32_t stream, std::size_t step,
                   std::vector<std::uint8_t>& out) {
    // The next position is out.size(), so out must come in empty to read a stream from its start.
    // Bytes that arrive with a failing status are still appended before the status is looked at.
    std::vector<std::uint8_t> buffer(step);
    for (;;) {
        const InterleavedRead read = reader.Read(stream, out.size(), buffer.data(), step);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.copied));
        if (read.status != StepStatus::Done || read.ended)
            return read.status;
        // A short read is accepted only together with the end. Without this check a reader that
        // reports Done with no bytes would keep the loop running forever.
        if (read.copied < step)
            return StepStatus::Invalid; // done without the bytes and without the end
    }
}

class InterleavedLayouts : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(InterleavedLayouts, EachStreamReadsAsItsSetupAndItsChunksInOrder) {
    const InterleavedBuild built = WriteInterleavedPart(ThreeStreams(GetParam()));
    // Steps of 1 and 7 make reads stop inside setups and chunks, while 1000 is more than the
    // longest stream and takes it in one read across the setup and the three blocks.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        // One reader serves the three streams in turn, so after stream 0 has reached the last
        // block, stream 1 has to start again from the setup area.
        InterleavedStreams reader = Reader(built, 3);
        for (std::uint32_t stream = 0; stream < 3; ++stream) {
            std::vector<std::uint8_t> bytes;
            EXPECT_EQ(ReadAll(reader, stream, step, bytes), StepStatus::Done);
            EXPECT_EQ(bytes, built.streams[stream]) << "stream " << stream << " in steps of " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, InterleavedLayouts, ::testing::Values(4u, 7u),
                         [](const auto& info) { return "Layout" + std::to_string(info.param); });

TEST(InterleavedStreams, ReadsAtTheEndAndBackwards) {
    const InterleavedBuild built = WriteInterleavedPart(ThreeStreams(4));
    InterleavedStreams reader = Reader(built, 3);
    const std::vector<std::uint8_t>& stream0 = built.streams[0];
    std::array<std::uint8_t, 8> buffer{};

    // A read at exactly the stream's length is a normal end with no bytes. One byte further,
    // position 32 of 31, is invalid.
    const InterleavedRead atEnd = reader.Read(0, stream0.size(), buffer.data(), buffer.size());
    EXPECT_EQ(atEnd.status, StepStatus::Done);
    EXPECT_EQ(atEnd.copied, 0u);
    EXPECT_TRUE(atEnd.ended);
    // Starts at 28 of 31 with room for 8, so 3 bytes remain and the end comes in the same call. It
    // also leaves the reader in the last block, which the backward reads below start from.
    const InterleavedRead tail = reader.Read(0, stream0.size() - 3, buffer.data(), buffer.size());
    EXPECT_EQ(tail.status, StepStatus::Done);
    EXPECT_EQ(tail.copied, 3u);
    EXPECT_TRUE(tail.ended);
    EXPECT_EQ(reader.Read(0, stream0.size() + 1, buffer.data(), 1).status, StepStatus::Invalid);

    // Back into the first chunk, and into the setup area, from the last block.
    for (const std::uint64_t position : {std::uint64_t{6}, std::uint64_t{0}}) {
        // Stream 0 has 5 setup bytes. Position 6 is therefore the second byte of its first chunk,
        // and the read at 0 takes the 5 setup bytes and 3 more from that chunk.
        const InterleavedRead back = reader.Read(0, position, buffer.data(), buffer.size());
        ASSERT_EQ(back.status, StepStatus::Done);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(),
                               stream0.begin() + static_cast<std::ptrdiff_t>(position)));
    }
    EXPECT_EQ(reader.Read(3, 0, buffer.data(), 1).status, StepStatus::Invalid) << "no stream 3";
    EXPECT_EQ(reader.Read(0, 0, nullptr, 1).status, StepStatus::Invalid);
}

// A forward seek loads at most 256 chunks per call and goes on from there on the next.
TEST(InterleavedStreams, AForwardSeekIsSpreadOverCalls) {
    InterleavedPart part;
    part.setups = {CountingBytes(0, 0), CountingBytes(0, 0)};
    // With empty setups and one byte per chunk, position k of stream 0 lies in the block with
    // index k, so position 299 needs the last of 300 blocks.
    for (std::size_t k = 0; k < 300; ++k)
        part.blocks.push_back({CountingBytes(1, static_cast<std::uint8_t>(k)), CountingBytes(1, 0)});
    const InterleavedBuild built = WriteInterleavedPart(part);
    InterleavedStreams reader = Reader(built, 2);
    std::uint8_t byte = 0;
    // The call stops at its limit with 256 of the 300 chunks loaded. It has to report Waiting,
    // even though the part is resident, and must not touch the count of copied bytes.
    const InterleavedRead first = reader.Read(0, 299, &byte, 1);
    EXPECT_EQ(first.status, StepStatus::Waiting);
    EXPECT_EQ(first.copied, 0u);
    // The same request is repeated unchanged. The 44 chunks left fit in one call, which works only
    // if the first call's progress was kept.
    const InterleavedRead second = reader.Read(0, 299, &byte, 1);
    ASSERT_EQ(second.status, StepStatus::Done);
    // The chunk's byte was cut to 8 bits when it was built, so the expected value is 299 - 256 =
    // 43.
    EXPECT_EQ(byte, static_cast<std::uint8_t>(299));
}

// One way to spoil the three-stream part. The change is made to the description before writing,
// except where only the stream count given to the reader differs.
struct DamageCase {
    const char* name;
    std::function<void(InterleavedPart&)> damage;
    std::uint32_t streams; // the part's stream count
    bool setupReadable;    // the header holds, so the setup area reads before the damage shows
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class InterleavedDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(InterleavedDamage, FailsTheReadsOfThePart) {
    InterleavedPart part = ThreeStreams(4);
    GetParam().damage(part);
    const InterleavedBuild built = WriteInterleavedPart(part);
    InterleavedStreams reader = Reader(built, GetParam().streams);
    // Exactly the length of stream 0's setup, so this read can finish without loading a block. A
    // larger buffer would reach into the first chunk and mix the two kinds of failure.
    std::array<std::uint8_t, 5> setup{};
    const InterleavedRead setupRead = reader.Read(0, 0, setup.data(), setup.size());
    EXPECT_EQ(setupRead.status, GetParam().setupReadable ? StepStatus::Done : StepStatus::Invalid)
        << "the setup area needs no block";
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadAll(reader, 0, 64, bytes), StepStatus::Invalid);
    // A failure in a block must not change the result of the header: it stays Done after the full
    // read has failed.
    EXPECT_EQ(reader.ReadHeader(), GetParam().setupReadable ? StepStatus::Done : StepStatus::Invalid);
}

// Cases with false break what is checked before any byte is given out; those with true break only
// the blocks. In OneStream the part and its source agree on one stream and the part is still
// refused.
INSTANTIATE_TEST_SUITE_P(
    Tables, InterleavedDamage,
    ::testing::Values(
        DamageCase{"LayoutFive", [](InterleavedPart& p) { p.layout = 5; }, 3, false},
        DamageCase{"OtherStreamCount", [](InterleavedPart&) {}, 2, false},
        DamageCase{"OneStream", [](InterleavedPart& p) { p.streamCount = 1; }, 1, false},
        DamageCase{"TotalSize", [](InterleavedPart& p) { p.totalSize = 10; }, 3, false},
        DamageCase{"NoBlocks", [](InterleavedPart& p) { p.blockCount = 0; }, 3, false},
        DamageCase{"BlockHeaderSize", [](InterleavedPart& p) { p.blockHeaderSize = 28; }, 3, false},
        DamageCase{"BlockSmallerThanItsHeader",
                   [](InterleavedPart& p) { p.blockSize = 1, p.blocks.resize(1); }, 3, false},
        DamageCase{"ZeroWord", [](InterleavedPart& p) { p.nonZeroWord = 0; }, 3, false},
        DamageCase{"SetupAreaTooSmall", [](InterleavedPart& p) { p.setupAreaSize = 11; }, 3, false},
        DamageCase{"SetupAreaPastThePart", [](InterleavedPart& p) { p.setupAreaSize = 100000; }, 3, false},
        DamageCase{"SetupPastTheSetupArea",
                   [](InterleavedPart& p) {
                       // The third setup was written with 9 bytes and now claims 10, one more than
                       // the setup area was filled with.
                       p.setupSizes = {5, 0, 10};
                   },
                   3, false},
        DamageCase{"BlockMark", [](InterleavedPart& p) { p.blockMark = 2; }, 3, true},
        DamageCase{"NumbersNotRising",
                   [](InterleavedPart& p) {
                       p.blockNumbers = {1, 1, 3};
                   },
                   3, true},
        DamageCase{"LastBlockNotNumberedLast",
                   [](InterleavedPart& p) {
                       p.blockNumbers = {1, 2, 2};
                   },
                   3, true},
        DamageCase{"MoreBlocksThanThere", [](InterleavedPart& p) { p.blockCount = 4; }, 3, true},
        DamageCase{"LastNumberBeforeTheEnd",
                   [](InterleavedPart& p) {
                       // Rising numbers alone are not enough. There are three blocks, so number 3
                       // on the second one announces the last block while another still follows.
                       p.blockNumbers = {1, 3, 4};
                   },
                   3, true},
        DamageCase{"ChunkPastItsBlock", [](InterleavedPart& p) { p.chunkSizeExcess = 100; }, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A streamed part larger than a chunk read: reads wait for the stream reader and go on where they
// stopped.
TEST(InterleavedStreamsThreaded, AStreamedPartReadsThroughTheStreamReader) {
    // Declared before the reader and the file it holds, the folder and the scope are destroyed
    // after them.
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::StreamReaderScope scope;
    InterleavedPart part;
    part.layout = 7;
    part.setups = {CountingBytes(100, 1), CountingBytes(50, 2)};
    for (std::size_t k = 0; k < 12; ++k)
        part.blocks.push_back({CountingBytes(5000, static_cast<std::uint8_t>(k)),
                               CountingBytes(3000 + k, static_cast<std::uint8_t>(k + 7))});
    const InterleavedBuild built = WriteInterleavedPart(part);
    // The 77 bytes in front of the part make its offset in the file differ from zero, so a reader
    // that ignores source.offset would find filler where the header should be.
    std::vector<std::uint8_t> file(77, 0xAA);
    file.insert(file.end(), built.bytes.begin(), built.bytes.end());
    PartSource source;
    source.streamFile =
        std::make_shared<Engine::Audio::Streaming::File>(folder.Write("bank.sbf", file), file.size());
    source.offset = 77;
    source.size = static_cast<std::uint32_t>(built.bytes.size());
    source.streamCount = 2;
    InterleavedStreams reader(source, 2, BlockQueue{});
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
        std::vector<std::uint8_t> bytes;
        // Longer than any single chunk here, so a read goes across blocks, and it can run out of
        // loaded data midway.
        std::vector<std::uint8_t> buffer(9000);
        bool ended = false;
        ASSERT_TRUE(Karnwick::Testing::WaitUntil([&] {
            // The position counts only bytes already kept, so a read that waits after a partial
            // copy is continued and not repeated.
            const InterleavedRead read = reader.Read(stream, bytes.size(), buffer.data(), buffer.size());
            bytes.insert(bytes.end(), buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(read.copied));
            EXPECT_NE(read.status, StepStatus::Invalid);
            ended = read.ended;
            // An invalid read also stops the waiting, so a failure is reported at once and not
            // after a timeout. The check of ended below tells the two outcomes apart.
            return ended || read.status == StepStatus::Invalid;
        }));
        EXPECT_TRUE(ended);
        EXPECT_EQ(bytes, built.streams[stream]) << "stream " << stream;
    }
}

} // namespace
