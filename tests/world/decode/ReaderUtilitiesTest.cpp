/*
 * Checks the low-level readers on byte buffers built in memory, with no loader or archive
 * involved. The tests encode a record with ByteWriter, wrap the vector in a begin/end cursor, and
 * compare both the decoded fields and the place where the cursor stops. A refused read has to
 * leave the cursor where it was, so that the caller can still report or retry from there. A cursor
 * borrows the vector's memory, so the vector must outlive it.
 */
#include "world/decode/ReaderUtilities.h"

#include "support/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

namespace {

using Karnwick::Testing::ByteWriter;
namespace World = Engine::World;

World::ReadCursor Cursor(const std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), bytes.data() + bytes.size()};
}

// Builds 16 floats and a classification word: 17 words, 68 bytes. Float i holds i + 0.5, so a
// value names its own position: m[2][3] is float 2 * 4 + 3 = 11 and must read 11.5.
std::vector<std::uint8_t> TransformRecord(bool swapped) {
    ByteWriter w;
    for (int i = 0; i < 16; ++i) {
        const float value = static_cast<float>(i) + 0.5f;
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        w.U32(swapped ? __builtin_bswap32(bits) : bits);
    }
    const std::uint32_t classification = 0x0001ABCDu; // word 0xABCD, translation flag 1
    w.U32(swapped ? __builtin_bswap32(classification) : classification);
    return w.Take();
}

TEST(ReaderUtilities, TransformRecordsAreReadNativeOrSwappedAndSkipped) {
    for (bool swapped : {false, true}) {
        const std::vector<std::uint8_t> bytes = TransformRecord(swapped);
        World::ReadCursor cursor = Cursor(bytes);
        World::TransformValue value;
        ASSERT_TRUE(World::ReadTransformValue(cursor, &value, {1, static_cast<std::uint8_t>(swapped)}));
        EXPECT_EQ(cursor.at, bytes.data() + 68);
        EXPECT_EQ(value.matrix.m[2][3], 11.5f);
        EXPECT_EQ(value.classification, 0xABCD);
        EXPECT_EQ(value.flags.hasTranslation, 1);
    }
    // One spare byte follows the record, so the first skip stops just before the end and the
    // second finds too little to read.
    std::vector<std::uint8_t> bytes = TransformRecord(false);
    bytes.push_back(0);
    World::ReadCursor cursor = Cursor(bytes);
    EXPECT_TRUE(World::ReadTransformValue(cursor, nullptr, {}));
    EXPECT_EQ(cursor.at, bytes.data() + 68) << "a null output only skips the record";
    EXPECT_FALSE(World::ReadTransformValue(cursor, nullptr, {})) << "one byte left";
    EXPECT_EQ(cursor.at, bytes.data() + 68);
}

// Encodes an eight-byte header, the payload and then the values 100, 101 and so on. The payload
// takes one byte more than its stated size: kind 1 with size 3 and six values is 8 + 4 + 24 = 36
// bytes.
std::vector<std::uint8_t> ShapeEntry(std::uint8_t kind, std::uint32_t payload, int values) {
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(kind << 8 | 0x12)).U8(0xA).U8(0xB).U32(payload);
    w.Fill(payload + 1, 0xEE);
    for (int i = 0; i < values; ++i)
        w.U32(100 + i);
    return w.Take();
}

TEST(ReaderUtilities, ShapeEntriesCarryTheValuesOfTheirKind) {
    const struct {
        std::uint8_t kind;
        std::uint32_t values;
    } cases[] = {{1, 6}, {2, 4}, {3, 5}, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = ShapeEntry(c.kind, 3, static_cast<int>(c.values));
        World::ReadCursor cursor = Cursor(bytes);
        World::ShapeEntryHeader entry;
        ASSERT_TRUE(World::ReadBlockHeader(cursor, entry, false)) << int(c.kind);
        EXPECT_EQ(entry.typeWord >> 8, c.kind);
        EXPECT_EQ(entry.byteA, 0xA);
        EXPECT_EQ(entry.byteB, 0xB);
        EXPECT_EQ(entry.payloadSize, 3u);
        EXPECT_EQ(entry.valueCount, c.values);
        // Kinds 4 and 0 carry no values, and values - 1 would wrap around on their unsigned zero.
        if (c.values) {
            EXPECT_EQ(entry.values[c.values - 1], 100 + c.values - 1);
        }
        EXPECT_EQ(cursor.at, cursor.end) << int(c.kind);
    }
    // With the loader's layout flag the payload is not skipped.
    ByteWriter w;
    // The stated size of 500 has no bytes behind it: the four values of kind 2 follow the header
    // directly, 24 bytes in all.
    w.U16(0x0200).U8(0).U8(0).U32(500).U32(1).U32(2).U32(3).U32(4);
    const std::vector<std::uint8_t> packed = w.Take();
    World::ReadCursor cursor = Cursor(packed);
    World::ShapeEntryHeader entry;
    ASSERT_TRUE(World::ReadBlockHeader(cursor, entry, true));
    EXPECT_EQ(entry.values[0], 1u);
    EXPECT_EQ(cursor.at, cursor.end);
}

// A header, payload or value that runs past the buffer's end refuses the entry and moves nothing.
TEST(ReaderUtilities, AShapeEntryPastTheEndIsRefused) {
    // The whole entry is 8 + 5 + 24 = 37 bytes. The cuts leave nothing, a partial header, four of
    // the five payload bytes, and all but the last byte of the last value.
    const std::vector<std::uint8_t> whole = ShapeEntry(1, 4, 6);
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{8 + 4}, whole.size() - 1}) {
        const std::vector<std::uint8_t> bytes(whole.begin(),
                                              whole.begin() + static_cast<std::ptrdiff_t>(cut));
        World::ReadCursor cursor = Cursor(bytes);
        World::ShapeEntryHeader entry;
        // A marker no kind produces, which shows that a refused read leaves the output alone.
        entry.valueCount = 77;
        EXPECT_FALSE(World::ReadBlockHeader(cursor, entry, false)) << cut;
        EXPECT_EQ(cursor.at, bytes.data());
        EXPECT_EQ(entry.valueCount, 77u);
    }
    ByteWriter huge;
    huge.U16(0x0100).U8(0).U8(0).U32(0xFFFFFFFF);
    const std::vector<std::uint8_t> bytes = huge.Take();
    World::ReadCursor cursor = Cursor(bytes);
    World::ShapeEntryHeader entry;
    EXPECT_FALSE(World::ReadBlockHeader(cursor, entry, false)) << "a payload size beyond the buffer";
}

TEST(ReaderUtilities, RelocatedBlocksPatchTheCopyOrAreRefused) {
    World::RelocatedBlock block;
    block.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // The relocation names offset 4 and two operands; the callback's 10 + 20 = 30 replaces bytes 5
    // to 8 as a little-endian word.
    block.relocations = {{4, 10, 20}};
    std::vector<std::uint8_t> target(8, 0);
    const auto sum = [](std::uint32_t a, std::uint32_t b) { return a + b; };
    ASSERT_TRUE(World::CopyRelocatedBlock(block, target.data(), target.data() + target.size(), sum));
    EXPECT_EQ(target, (std::vector<std::uint8_t>{1, 2, 3, 4, 30, 0, 0, 0}));

    std::vector<std::uint8_t> small(7, 0xAA);
    EXPECT_FALSE(World::CopyRelocatedBlock(block, small.data(), small.data() + small.size(), sum));
    EXPECT_EQ(small, std::vector<std::uint8_t>(7, 0xAA));

    block.relocations.push_back({5, 1, 1}); // its word would end past the block
    // There is room enough here, but 5 + 4 = 9 exceeds the block's 8 bytes. The first relocation
    // is valid, so all of them must be checked before anything is copied.
    std::vector<std::uint8_t> roomy(64, 0xAA);
    EXPECT_FALSE(World::CopyRelocatedBlock(block, roomy.data(), roomy.data() + roomy.size(), sum));
    EXPECT_EQ(roomy, std::vector<std::uint8_t>(64, 0xAA)) << "nothing is written";
}

TEST(ReaderUtilities, KeysCompareAsSignedDifferences) {
    EXPECT_EQ(World::CompareKeys(5, 3), 2);
    EXPECT_EQ(World::CompareKeys(3, 5), -2);
    // The difference is taken as signed, so a key with the top bit set sorts below 0 although it
    // is larger as an unsigned number.
    EXPECT_EQ(World::CompareKeys(0x80000000u, 0), static_cast<std::int32_t>(0x80000000u));
    const std::uint32_t words[3] = {7, 8, 9};
    std::uint32_t out[3] = {};
    EXPECT_EQ(World::CopyWords(words, 3, out), out + 3);
    EXPECT_EQ(out[2], 9u);
}

} // namespace
