/*
 * Builds channel-set resources in memory and checks what DecodeChannelSet makes of them: flags,
 * keys, records, value programs and the exact text of its errors. The tests write bytes with
 * ChannelSetWriter, pass them through Decode with a game index and compare the resulting channels.
 * A decoded record is rebuilt in the layout of the chosen game instead of being copied from the
 * resource, so its fields are read back by byte offset through At. Links between keys stay open
 * after decoding until ResolveLinkedKeys is called on the finished set.
 */
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/RotationPacking.h"
#include "animation/channels/ValueProgram.h"
#include "support/ChannelSetWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ByteWriter;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

// The expected messages print this as 0x00C0FFEE, so the two leading zeros also check that the key
// is padded to eight digits.
constexpr std::uint32_t Key = 0x00C0FFEE;

// Game indexes count from 0, so the default is the second game. The same bytes can give different
// records under different indexes, so a test that depends on the layout passes its own index.
std::unique_ptr<ChannelSet> Decode(const std::vector<std::uint8_t>& bytes, int game = 1) {
    return DecodeChannelSet(bytes, Key, game);
}

// Copies with memcpy because a field inside a byte record need not be aligned for T. The offset
// counts from the start of the decoded record, whose first two bytes hold its own length; the
// payload read by these tests begins at 4.
template <class T> T At(const KeyRecord& key, std::size_t offset) {
    T v;
    EXPECT_LE(offset + sizeof(T), key.recordLength);
    std::memcpy(&v, key.record + offset, sizeof(T));
    return v;
}

// Returns the decoder's message, or "(no error)" when decoding succeeds, so a malformed resource
// that is accepted still fails the comparison. A std::invalid_argument is not a std::runtime_error
// and passes straight through, which is why program structure errors have a test of their own.
std::string Failure(const std::vector<std::uint8_t>& bytes, int game) {
    try {
        Decode(bytes, game);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ChannelSetDecoderTest, EmptyResourceIsNoSetAndEmptySetHasNoChannels) {
    // No bytes at all give a null pointer, while a header that announces zero channels gives a
    // real, empty set. Code that uses the result must handle both.
    EXPECT_EQ(Decode({}), nullptr);
    const std::unique_ptr<ChannelSet> set = Decode(ChannelSetWriter(false, 0).Bytes());
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->channels.empty());
    EXPECT_EQ(set->flags, 0);
    // Bits 1 and 15 of the stored set flags are never kept.
    EXPECT_EQ(Decode(ChannelSetWriter(false, 0xFFFF).Bytes())->flags, 0x7FFD);
}

// One malformed resource and the whole message it must produce. The message includes the byte
// position, so a change in the order or size of the decoder's reads shows up here even when the
// reason stays the same.
struct ErrorCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int game;
    const char* message;
};

// The warp alone carries 2 × 8200 − 1 = 16399 floats, or 65596 bytes, which already exceeds 65535.
// The floats start at byte 44, and 44 + 65596 = 65640 is the position in the expected message, so
// the size is rejected after the warp has been read.
std::vector<std::uint8_t> OversizedRecord() {
    // A warp of 8200 segments makes the stored record longer than 0xFFFF bytes.
    ChannelSetWriter set;
    set.Channel(0x0001)
        .Key(10, 0x0080)
        .Record(Rec()
                    .Size(0xFFFF)
                    .Flags(0x0009)
                    .Vectors({{0, 0, 0}})
                    .Warp(8200, std::vector<float>(2 * 8200 - 1, 1.0f)));
    return set.Bytes();
}

// Here 2m − 1 is 0x100000001 and four times that is 0x400000004, whose low 32 bits are 4: exactly
// the one float supplied. A size computed in 32 bits would therefore fit the remaining bytes and
// hide the bad count.
std::vector<std::uint8_t> WarpCountWrapping32Bits() {
    // 4 × (2m − 1) for m = 0x80000001 is 4 in 32-bit arithmetic; the count must not be trusted that way.
    ChannelSetWriter set;
    set.Channel(0x0001)
        .Key(10, 0x0080)
        .Record(Rec().Size(64).Flags(0x0009).Vectors({{0, 0, 0}}).Warp(0x80000001u, {1.0f}));
    return set.Bytes();
}

TEST(ChannelSetDecoderTest, EveryMalformedResourceNamesKeyPositionAndReason) {
    // 0x0300 sets two delta bits at once, where the valid delta record in a later test uses 0x0100
    // alone. The position case does the same with 0x1800, which joins the separate modes 0x0800
    // and 0x1000.
    ChannelSetWriter badDelta;
    badDelta.Channel(0x0001).Key(10, 0x0080).Record(Rec().Flags(0x0010 | 0x0300).Raw({0, 0, 0, 0}));
    ChannelSetWriter badPosition;
    badPosition.Channel(0x0001).Key(10, 0x0080).Record(Rec().Flags(0x0001 | 0x1800).Raw({0, 0, 0, 0, 0, 0}));
    std::vector<std::uint8_t> extra = ChannelSetWriter().Bytes();
    extra.push_back(0);
    // The program announces two nodes but is followed by just 8 bytes, so the count is read and
    // the nodes are not.
    ChannelSetWriter shortProgram;
    shortProgram.Channel(0x0001).Key(10, 0x0040).Raw(ByteWriter().U32(2).Fill(8).Take());
    // A warp count of 2 calls for 2 × 2 − 1 = 3 floats and one is given. The count itself is read,
    // so the error is placed behind it.
    ChannelSetWriter shortWarp;
    shortWarp.Channel(0x0001)
        .Key(10, 0x0080)
        .Record(Rec().Size(64).Flags(0x0009).Vectors({{0, 0, 0}}).Warp(2, {1.0f}));
    // Forty keys are announced and one is written, so the failure is placed at byte 20, where the
    // keys begin.
    ChannelSetWriter tooManyKeys;
    tooManyKeys.Channel(0x0001).KeyCount(40).Key(10, 0);
    ChannelSetWriter lookAhead; // the first key's record flags lie past the end
    // The 8 data bytes are the key count and one key, so the resource ends at byte 24 while the
    // record flags would lie at byte 26. The error names byte 16, the start of the channel data,
    // because looking ahead does not move the read position.
    lookAhead.Channel(0x8000 | 0x3000).DataSize(8).Key(10, 0);

    // The positions add up from the layout: 4 bytes of set header, 12 for a channel header, 4 for
    // the key count, 4 for a key and 4 for the record's size and flags make 28. A 12-byte vector
    // and a 4-byte warp count bring that to 44. Two channel headers need 24 bytes, so 23 are one
    // too few.
    const ErrorCase cases[] = {
        {"one byte", {0x01}, 1, "Animation channel set 0x00C0FFEE at byte 0: truncated payload"},
        {"channel headers missing", ByteWriter().U16(2).U16(0).Fill(23).Take(), 1,
         "Animation channel set 0x00C0FFEE at byte 4: truncated payload"},
        {"delta mode", badDelta.Bytes(), 1,
         "Animation channel set 0x00C0FFEE at byte 28: invalid quaternion delta encoding"},
        {"position mode", badPosition.Bytes(), 1,
         "Animation channel set 0x00C0FFEE at byte 28: invalid position encoding"},
        {"record too large", OversizedRecord(), 0,
         "Animation channel set 0x00C0FFEE at byte 65640: transform record too large"},
        {"trailing byte", extra, 1, "Animation channel set 0x00C0FFEE at byte 4: unconsumed channel data"},
        {"program nodes", shortProgram.Bytes(), 1,
         "Animation channel set 0x00C0FFEE at byte 28: truncated payload"},
        {"warp floats", shortWarp.Bytes(), 1,
         "Animation channel set 0x00C0FFEE at byte 44: truncated payload"},
        {"warp count", WarpCountWrapping32Bits(), 1,
         "Animation channel set 0x00C0FFEE at byte 44: truncated payload"},
        {"key count", tooManyKeys.Bytes(), 1,
         "Animation channel set 0x00C0FFEE at byte 20: truncated payload"},
        {"look-ahead", lookAhead.Bytes(), 2,
         "Animation channel set 0x00C0FFEE at byte 16: truncated payload"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(Failure(c.bytes, c.game), c.message) << c.name;
}

TEST(ChannelSetDecoderTest, ProgramStructureErrorsLeaveAsInvalidArgument) {
    ChannelSetWriter set;
    set.Channel(0x0001).Key(10, 0x0040).Program(".noend\nint 1\n");
    // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check the
    // type. If nothing is thrown, EXPECT_THROW reports it.
    EXPECT_THROW(
        {
            try {
                Decode(set.Bytes());
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unterminated animation value program");
                throw;
            }
        },
        std::invalid_argument);
}

TEST(ChannelSetDecoderTest, WideFormReadsCountAndFlagsFurtherOnAndFourByteKeyFlags) {
    ChannelSetWriter set(true, 0x0001);
    set.WideHeader(0x8001);
    // The value 0x00010202 does not fit in two bytes. Its low half is 0x0202, and clearing bit 1
    // leaves the 0x0200 expected below. The second key then proves that reading continued at the
    // right place.
    set.Channel(0x0001).Key(20, 0x00010000 | 0x0200 | 0x0002).Key(30, 0);
    set.Channel(0x0003).Key(40, 0x0004);
    const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes());
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->channels.size(), 2u);
    EXPECT_EQ(decoded->flags, 0x0001);
    const Channel& first = decoded->channels[0];
    ASSERT_EQ(first.keys.size(), 2u);
    // Only the low 16 bits are used, and bit 1 is cleared.
    EXPECT_EQ(first.keys[0].flags, 0x0200);
    EXPECT_EQ(first.keys[1].duration, 30);
    EXPECT_EQ(decoded->channels[1].keys[0].flags, 0x0004);
    // Bit 1 survives in channel flags, although it is cleared in set flags and key flags.
    EXPECT_EQ(decoded->channels[1].flags, 0x0003);
}

TEST(ChannelSetDecoderTest, SameRotationIsFourShortsInTheFirstGameAndOnePackedWordLater) {
    ChannelSetWriter set;
    set.Channel(0x0001).Key(10, 0x0080).Record(Rec().Quantised(0, 0, 0));
    const std::unique_ptr<ChannelSet> first = Decode(set.Bytes(), 0);
    const KeyRecord& a = first->channels[0].keys[0];
    // 4 bytes of size and flags plus four 16-bit components make 12. The later layout replaces the
    // components with one 32-bit word, which makes 8.
    ASSERT_EQ(a.recordLength, 12u);
    EXPECT_EQ(At<std::uint16_t>(a, 0), 12);
    EXPECT_EQ(At<std::int16_t>(a, 4), 0);
    // With x, y and z at zero, w is rebuilt from unit length as 1 and stored as 32767.
    EXPECT_EQ(At<std::int16_t>(a, 10), 32767);

    const std::unique_ptr<ChannelSet> later = Decode(set.Bytes(), 2);
    const KeyRecord& b = later->channels[0].keys[0];
    ASSERT_EQ(b.recordLength, 8u);
    EXPECT_EQ(At<std::uint16_t>(b, 0), 8);
    // Omitted index 3 (w) and three fields of 511.
    EXPECT_EQ(At<std::uint32_t>(b, 4), 3u << 30 | 511u << 20 | 511u << 10 | 511u);
    EXPECT_EQ(PackRotation(0, 0, 0, 1), 3u << 30 | 511u << 20 | 511u << 10 | 511u);
}

// The second key stores differences from the first key's rotation. That base has a negative w, so
// all its signs are flipped before the deltas are added; without the flip, x and y would come out
// positive.
TEST(ChannelSetDecoderTest, DeltaRotationBaseFlipsSignsOfARotationWithNegativeW) {
    ChannelSetWriter set;
    set.Channel(0x0001)
        .Key(10, 0x0080)
        .Record(Rec().RotationI16({3277, 6554, 0, -29000}))
        .Key(10, 0x0080)
        .Record(Rec().Delta(0x0100, 10, 1, -1));
    const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes(), 0);
    const KeyRecord& delta = decoded->channels[0].keys[1];
    ASSERT_EQ(delta.recordLength, 12u);
    // Base (-0.1000061, -0.2000122, 0) quantises to (-3276, -6553, 0); the deltas give (-3266, -6552, -1),
    // which stores as trunc(c × 32767 + 0.5).
    EXPECT_EQ(At<std::int16_t>(delta, 4), -3265);
    EXPECT_EQ(At<std::int16_t>(delta, 6), -6551);
    EXPECT_EQ(At<std::int16_t>(delta, 8), 0);
    // Unit length gives w ≈ √(1 − 0.0997² − 0.2²) ≈ 0.975, or about 31900, so the bound checks the
    // positive sign without fixing the rounding.
    EXPECT_GT(At<std::int16_t>(delta, 10), 30000);
}

TEST(ChannelSetDecoderTest, CompactPositionsWidenToFloatsInUnitsOf1024) {
    struct Case {
        std::uint16_t mode;
        std::int16_t x, y, z;
    };
    // The last three modes put the large value on x, y and z in turn, with small values on the
    // other axes, so a mix-up of axes cannot pass.
    const Case cases[] = {{0x0800, 1024, -2048, 512},
                          {0x1000, -1, 2, 3},
                          {0x2000, 3000, -5, 7},
                          {0x4000, -5, 3000, 7},
                          {0x8000, 5, -7, -3000}};
    for (const Case& c : cases) {
        ChannelSetWriter set;
        set.Channel(0x0001).Key(10, 0x0080).Record(Rec().Compact(c.mode, c.x, c.y, c.z));
        const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes());
        const KeyRecord& key = decoded->channels[0].keys[0];
        // 4 bytes of size and flags plus three floats make 16. Dividing a 16-bit integer by 1024
        // is exact in a float, so the comparisons need no tolerance; 512, for example, becomes
        // 0.5.
        ASSERT_EQ(key.recordLength, 16u) << c.mode;
        EXPECT_EQ(At<float>(key, 4), c.x / 1024.0f) << c.mode;
        EXPECT_EQ(At<float>(key, 8), c.y / 1024.0f) << c.mode;
        EXPECT_EQ(At<float>(key, 12), c.z / 1024.0f) << c.mode;
    }
}

TEST(ChannelSetDecoderTest, WarpedRotationOnlyRecordIsPaddedTo20BytesBeforeItsCount) {
    ChannelSetWriter set;
    set.Channel(0x0001).Key(10, 0x0080).Record(Rec().Size(16).RotationPacked(0x12345678).Warp(1, {2.0f}));
    const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes(), 1);
    const KeyRecord& key = decoded->channels[0].keys[0];
    // The padded part takes 20 bytes, the count 4 and the single warp float 4. The integer count 1
    // is stored as the float 1.0, and the size field is rewritten from the 16 given in the
    // resource to 28.
    ASSERT_EQ(key.recordLength, 28u);
    EXPECT_EQ(At<std::uint16_t>(key, 0), 28);
    EXPECT_EQ(At<std::uint32_t>(key, 4), 0x12345678u);
    for (std::size_t i = 8; i < 20; ++i)
        EXPECT_EQ(key.record[i], 0) << i;
    EXPECT_EQ(At<float>(key, 20), 1.0f);
    EXPECT_EQ(At<float>(key, 24), 2.0f);
}

TEST(ChannelSetDecoderTest, LaterGamesShareRotationFlagsOfTheFirstRecordAhead) {
    // Header: no object key (bit 15), shared sizes and flags (bits 12, 13).
    ChannelSetWriter set;
    set.Channel(0x8000 | 0x3000 | 0x0001)
        .Key(10, 0x0080)
        .Record(Rec().RotationPacked(0x11111111))
        .Key(10, 0x0080)
        .Record(Rec().RotationPacked(0x22222222));
    const std::unique_ptr<ChannelSet> later = Decode(set.Bytes(), 1);
    const Channel& channel = later->channels[0];
    // The shared flags come from the first key's record, which is looked up before the keys are
    // decoded. The header passes none of its own here.
    EXPECT_EQ(channel.sharedRecordFlags, 0x4010);
    ASSERT_EQ(channel.keys.size(), 2u);
    EXPECT_EQ(channel.keys[1].recordLength, 8u);
    EXPECT_EQ(At<std::uint32_t>(channel.keys[1], 4), 0x22222222u);

    // The first game keeps the header's own shared flags.
    ChannelSetWriter first;
    first.Channel(0x8000 | 0x0001, 0xFFFF, 0, 0x4011).Key(10, 0);
    EXPECT_EQ(Decode(first.Bytes(), 0)->channels[0].sharedRecordFlags, 0x4011);
    // The same bytes under a later game give 0: the header's 0x4011 is ignored, and bits 12 and 13
    // are clear.
    EXPECT_EQ(Decode(first.Bytes(), 1)->channels[0].sharedRecordFlags, 0);
}

TEST(ChannelSetDecoderTest, ChannelHeaderKeepsItsFlagBitsAndByteDurations) {
    ChannelSetWriter set;
    // The mask leaves 0x47FF: the four removed bits change how the data behind the header is laid
    // out. Of the rest, 0x0750 is dropped in decoding and 0x40AF remains. Both durations are above
    // 127, so reading them as signed bytes would fail.
    set.Channel(0xFFFF & ~0x8000 & ~0x1000 & ~0x2000 & ~0x0800, 7, 0x0A000001).Key(200, 0).Key(255, 0);
    const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes());
    const Channel& channel = decoded->channels[0];
    EXPECT_EQ(channel.flags, 0x40AF & 0x47FF);
    EXPECT_EQ(channel.boneIndex, 7);
    EXPECT_EQ(channel.objectKey, 0x0A000001u);
    EXPECT_EQ(channel.keys[1].duration, 255);
}

// A link names a channel and a key. Decoding leaves the linked key's record null, and resolving
// copies the source's pointer and length, not its bytes, so a linked record is valid just as long
// as its source.
TEST(ChannelSetDecoderTest, LinkedKeysShareTheirSourceOnlyWhenItHasARecord) {
    ChannelSetWriter set;
    set.Channel(0x0001)
        .Key(10, 0x0080)
        .Record(Rec().Vectors({{1, 2, 3}}))
        .Key(10, 0x0080 | 0x0020)
        .Link(0, 0);
    set.Channel(0x0001)
        .Key(10, 0x0080 | 0x0020)
        .Link(0, 1) // another linked key: no record of its own
        .Key(10, 0x0080 | 0x0020)
        .Link(5, 0) // no such channel
        .Key(10, 0x0040)
        .Raw(ByteWriter().U32(0).Take()); // a program of no nodes: four bytes, no program
    std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes());
    Channel& second = decoded->channels[1];
    EXPECT_EQ(second.flags & ChannelFlags::HasLinks, ChannelFlags::HasLinks);
    EXPECT_EQ(decoded->channels[0].keys[1].record, nullptr);
    EXPECT_EQ(second.keys[2].program, nullptr);

    ResolveLinkedKeys(decoded.get());
    const KeyRecord& source = decoded->channels[0].keys[0];
    EXPECT_EQ(decoded->channels[0].keys[1].record, source.record);
    EXPECT_EQ(decoded->channels[0].keys[1].recordLength, source.recordLength);
    EXPECT_EQ(second.keys[1].record, nullptr);
    EXPECT_EQ(decoded->flags & SetFlags::LinksResolved, SetFlags::LinksResolved);
}

// Channel bit 0x0800 makes the keys share the first key's flags. The first key keeps 0x0204, while
// the later ones get it without the capture bit 0x0004. The 0xFFFF given for them must not appear,
// and the last duration shows that reading stayed in step.
TEST(ChannelSetDecoderTest, SharedKeyFlagsDropTheCaptureBit) {
    ChannelSetWriter set;
    set.Channel(0x0800 | 0x0001).Key(10, 0x0004 | 0x0200).Key(20, 0xFFFF).Key(30, 0xFFFF);
    const std::unique_ptr<ChannelSet> decoded = Decode(set.Bytes());
    const Channel& channel = decoded->channels[0];
    EXPECT_EQ(channel.keys[0].flags, 0x0204);
    EXPECT_EQ(channel.keys[1].flags, 0x0200);
    EXPECT_EQ(channel.keys[2].duration, 30);
}

} // namespace
