/*
 * Pins the ADPCM decoder's arithmetic, its bounds checks and its header rules. The tests describe
 * a part in an AdpcmPart and let the writer turn it into bytes; the header tests then only parse,
 * while the others load the channel states from the parsed header and decode. Codes are read from
 * 32-bit words at a bit offset, and each decoded frame moves the channel states, so a result
 * depends on the frames decoded before it. Tests that decode the same codes in two ways therefore
 * copy the decoder before the first run.
 */
#include "audio/decode/AdpcmDecoder.h"

#include "support/AdpcmPartWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using Engine::Audio::Decode::AdpcmChannelState;
using Engine::Audio::Decode::AdpcmDecoder;
using Engine::Audio::Decode::AdpcmHeader;
using Karnwick::Testing::AdpcmChannelHeader;
using Karnwick::Testing::AdpcmPart;
using Karnwick::Testing::AdpcmPartBuild;
using Karnwick::Testing::WriteAdpcmPart;

namespace {

// A channel header whose part has no initial samples, so the first frame is decoded.
AdpcmChannelHeader DecodedFromTheStart() {
    AdpcmChannelHeader header;
    // With this value there the decoder has no initial samples to hand out, but the number stays
    // in the history and counts as a large positive value when the predictor first adapts.
    header.zeroHistory1 = AdpcmDecoder::NoInitialSamples;
    return header;
}

AdpcmPart SixBitPart(std::uint32_t channels) {
    AdpcmPart part;
    part.channels = channels;
    part.bitsPerCode = 6;
    part.codingMode = 3;
    // Ten 6-bit codes per channel are 60 bits, so a mono block needs two 32-bit words, with 4 bits
    // left over.
    part.codesPerBlock = 10 * channels;
    part.channelHeaders.assign(channels, DecodedFromTheStart());
    return part;
}

struct Decoded {
    AdpcmDecoder decoder;
    AdpcmHeader header;
    AdpcmPartBuild built;
};

// Parses the part and loads its channels as the part decoder does.
Decoded Load(const AdpcmPart& part) {
    Decoded d;
    d.built = WriteAdpcmPart(part);
    d.header = AdpcmDecoder::ParseHeader(d.built.bytes.data(), d.built.bytes.size(), part.channels);
    EXPECT_TRUE(d.header.valid);
    // Channel headers start right behind the fixed header. InitChannels gets all the remaining
    // bytes, codes included, and takes what it needs from the front.
    const std::size_t headers = AdpcmDecoder::HeaderSize;
    EXPECT_TRUE(
        d.decoder.InitChannels(d.header, d.built.bytes.data() + headers, d.built.bytes.size() - headers));
    return d;
}

// The frames of block 0, in order.
std::vector<std::int16_t> DecodeBlock(Decoded& d, std::size_t frames) {
    const std::uint32_t bits = d.header.sixBit ? 6 : 4;
    const std::uint8_t* block = d.built.bytes.data() + AdpcmDecoder::BlockOffset(d.header, 0);
    // The length runs to the end of the part, not of block 0, so the caller must not ask for more
    // frames than the block holds.
    const std::size_t length = d.built.bytes.size() - AdpcmDecoder::BlockOffset(d.header, 0);
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < frames; ++f) {
        // A frame starts at a whole word plus a bit within it: frame 3 of a 6-bit stereo block
        // begins at bit 36, thus at byte 4 and bit 4.
        const std::size_t bit = f * d.header.channels * bits;
        std::array<std::int16_t, 6> frame{};
        EXPECT_TRUE(d.decoder.DecodeFrame(block + bit / 32 * 4, length - bit / 32 * 4,
                                          static_cast<std::uint32_t>(bit % 32), frame.data(), frame.size()));
        out.insert(out.end(), frame.begin(), frame.begin() + d.header.channels);
    }
    return out;
}

// Worked by hand from the coder's tables: from scale 5, 4-bit code 14 gives 9 then 44 (the predictor has
// adapted by the second code); 6-bit code 62 gives 21 then 85 (the accumulator adds the previous
// difference each time).
TEST(AdpcmDecoder, DecodesCodesFromTheDefaultScale) {
    AdpcmPart fourBit;
    fourBit.channelHeaders = {DecodedFromTheStart()};
    // Code 14 is 7 above the middle code: log step 850 + 5 = 855 picks mantissa 1251 and shift 3,
    // and 1251 x 8 / 1024 is 9. The 7s fill up the word and are not decoded.
    fourBit.blocks = {{14, 14, 7, 7, 7, 7, 7, 7}};
    Decoded four = Load(fourBit);
    EXPECT_EQ(DecodeBlock(four, 2), (std::vector<std::int16_t>{9, 44}));
    // 565 is the scale after the first code, (5 x 246 + 143626) >> 8; the second code then moves
    // it to 1103.
    EXPECT_EQ(four.decoder.states[0].stepScale, (565 * 246 + 143626) >> 8);

    AdpcmPart sixBit = SixBitPart(1);
    sixBit.blocks = {{62, 62, 31, 31, 31, 31, 31, 31, 31, 31}};
    Decoded six = Load(sixBit);
    // Code 62 gives the differences 21 and then 43, so the accumulator goes to 21, then to 21 + 21
    // + 43 = 85, and code 31 adds the 43 once more.
    EXPECT_EQ(DecodeBlock(six, 3), (std::vector<std::int16_t>{21, 85, 85 + 43}));
    EXPECT_EQ(six.decoder.states[0].stepScale, 271) << "the scale never falls below 271";
}

TEST(AdpcmDecoder, ASixBitCodeOf31AddsOnlyThePreviousDifference) {
    AdpcmPart part = SixBitPart(1);
    part.channelHeaders[0].accumulator = 100;
    part.channelHeaders[0].previousDifference = 7;
    part.blocks = {{31, 31, 31, 31, 31, 31, 31, 31, 31, 31}};
    Decoded d = Load(part);
    // 100 + 7 is 107; code 31 has a difference of 0, which becomes the previous one, so the second
    // frame adds nothing.
    EXPECT_EQ(DecodeBlock(d, 2), (std::vector<std::int16_t>{107, 107}));
}

TEST(AdpcmDecoder, MidSideSaturates) {
    AdpcmPart part = SixBitPart(2);
    part.stereoMode = 1;
    part.channelHeaders[0].accumulator = 30000;
    part.channelHeaders[1].accumulator = 10000;
    part.blocks = {std::vector<std::uint32_t>(20, 31)};
    Decoded d = Load(part);
    ASSERT_TRUE(d.header.midSide);
    // Codes of 31 leave the accumulators as mid and side: 30000 + 10000 is capped at 32767, and
    // 30000 - 10000 is 20000.
    EXPECT_EQ(DecodeBlock(d, 1), (std::vector<std::int16_t>{32767, 20000}));
}

// Coding modes other than 1 and 3 carry channel headers that are not read: the channels start from the
// defaults, and the first frame gives the initial samples (0) while its codes still move the states on.
TEST(AdpcmDecoder, CodingModeTwoStartsFromTheDefaultsWithZeros) {
    AdpcmPart part = SixBitPart(1);
    part.codingMode = 2;
    // Were these two values read, the second frame would not be 85. From the defaults the first
    // code moves the accumulator to 21 unseen, and the second brings it to 85.
    part.channelHeaders[0].stepScale = 2000;
    part.channelHeaders[0].accumulator = 5000;
    part.blocks = {{62, 62, 31, 31, 31, 31, 31, 31, 31, 31}};
    Decoded d = Load(part);
    ASSERT_FALSE(d.header.channelHeaders);
    EXPECT_TRUE(d.decoder.initialSamplesPending);
    EXPECT_EQ(DecodeBlock(d, 2), (std::vector<std::int16_t>{0, 85}));
}

TEST(AdpcmDecoder, TheFirstFrameIsTheInitialSamplesUnlessThePartHasNone) {
    AdpcmPart part;
    part.channels = 2;
    part.codesPerBlock = 8;
    part.channelHeaders.assign(2, AdpcmChannelHeader{});
    part.channelHeaders[0].zeroHistory1 = 0x00010000 | 1234;
    part.channelHeaders[1].zeroHistory1 =
        static_cast<std::int32_t>(0xFFFF0000u | static_cast<std::uint16_t>(-77));
    part.blocks = {{14, 14, 14, 14, 7, 7, 7, 7}};
    Decoded d = Load(part);
    // The first frame's codes still moved the states on; channel 1's negative history turns its predictor
    // the other way.
    EXPECT_EQ(DecodeBlock(d, 2), (std::vector<std::int16_t>{1234, -77, 44, 43}));
}

TEST(AdpcmDecoder, AnInvalidCodeFailsTheFrameAndChangesNoState) {
    for (const bool sixBit : {false, true}) {
        AdpcmPart part = sixBit ? SixBitPart(2) : AdpcmPart{};
        if (!sixBit) {
            part.channels = 2;
            part.channelHeaders.assign(2, DecodedFromTheStart());
        }
        const std::uint32_t invalid = sixBit ? 63 : 15;
        // Codes 40 and 12 each change a state when decoded, so a decoder that stored channel 0
        // before looking at channel 1 would be caught.
        part.blocks = {std::vector<std::uint32_t>(part.codesPerBlock, sixBit ? 40 : 12)};
        part.blocks[0][1] = invalid; // channel 1 of the first frame; channel 0's code is valid
        Decoded d = Load(part);
        const auto states = d.decoder.states;
        std::array<std::int16_t, 2> frame{-1, -1};
        const std::uint8_t* block = d.built.bytes.data() + AdpcmDecoder::BlockOffset(d.header, 0);
        EXPECT_FALSE(d.decoder.DecodeFrame(block, 8, 0, frame.data(), frame.size()));
        EXPECT_EQ(states, d.decoder.states) << "6-bit: " << sixBit;
        EXPECT_EQ(frame[0], -1);
    }
}

TEST(AdpcmDecoder, AFrameIsRefusedWhenItsBytesOrRoomFallShort) {
    AdpcmPart part = SixBitPart(2);
    part.blocks = {std::vector<std::uint32_t>(20, 31)};
    Decoded d = Load(part);
    const std::uint8_t* block = d.built.bytes.data() + AdpcmDecoder::BlockOffset(d.header, 0);
    std::array<std::int16_t, 2> frame{};
    // Twelve bits from bit 28 cross into the second word.
    EXPECT_EQ(AdpcmDecoder::FrameBytes(2, true, 28), 8u);
    EXPECT_FALSE(d.decoder.DecodeFrame(block, 7, 28, frame.data(), 2));
    // The bit offset must lie within the first word, so 32 is refused although bits 32 to 43 would
    // fit in the 8 bytes.
    EXPECT_FALSE(d.decoder.DecodeFrame(block, 8, 32, frame.data(), 2));
    EXPECT_FALSE(d.decoder.DecodeFrame(block, 8, 0, frame.data(), 1));
    EXPECT_FALSE(d.decoder.DecodeFrame(nullptr, 8, 0, frame.data(), 2));
    EXPECT_TRUE(d.decoder.DecodeFrame(block, 8, 28, frame.data(), 2));
}

// Packed codes read back across word boundaries at every bit offset: each frame decodes as its codes
// do one by one.
TEST(AdpcmDecoder, FramesReadTheirCodesAcrossWordBoundaries) {
    for (const bool sixBit : {false, true}) {
        AdpcmPart part = sixBit ? SixBitPart(2) : AdpcmPart{};
        if (!sixBit) {
            part.channels = 2;
            part.codesPerBlock = 16;
            part.channelHeaders.assign(2, DecodedFromTheStart());
        }
        std::vector<std::uint32_t> codes;
        // The modulus leaves out the invalid top code, 63 or 15. The 6-bit values all differ
        // within the block; the 4-bit ones repeat as 3, 8, 13.
        for (std::uint32_t i = 0; i < part.codesPerBlock; ++i)
            codes.push_back(sixBit ? (i * 37 + 5) % 63 : (i * 5 + 3) % 15);
        part.blocks = {codes};
        Decoded d = Load(part);
        AdpcmDecoder reference = d.decoder;
        std::vector<std::int16_t> expected;
        // In 6-bit stereo, frame 2 covers bits 24 to 35 and so crosses a word. The reference takes
        // the same codes one at a time, alternating between the two channels.
        for (std::size_t i = 0; i < codes.size(); ++i)
            expected.push_back(
                static_cast<std::int16_t>(reference.DecodeCode(codes[i], reference.states[i % 2])));
        EXPECT_EQ(DecodeBlock(d, codes.size() / 2), expected) << "6-bit: " << sixBit;
    }
}

// A channel header far outside what the coder reaches by itself: the first codes must still decode as the
// format says, wrapping and saturating where it does.
AdpcmChannelHeader WildChannelHeader(std::int32_t seed) {
    AdpcmChannelHeader header = DecodedFromTheStart();
    // This is close to the top of a 32-bit integer, so adding a larger log step wraps. The scale
    // is clamped to 271 to 2560 after the first code, so only that code sees it.
    header.stepScale = 0x7FFFFF00 - seed;
    header.zeroHistory2 = -2000000000 + seed;
    header.a1 = static_cast<std::int16_t>(32000 - seed);
    header.a2 = -32000;
    header.b = {32767, -32768, 20000, static_cast<std::int16_t>(-seed)};
    header.sr1 = -32768;
    header.sr2 = 32767;
    header.dq = {-32768, 32767, static_cast<std::int16_t>(seed), -20000, 5};
    return header;
}

struct FrameRunCase {
    const char* name;
    std::uint32_t channels;
    bool sixBit;
    bool midSide;
    bool wildStart;
    // Codes of one sign only (12 to 14), which drive the zero coefficients to their top, where their
    // update saturates; else codes at random.
    bool oneSign = false;
};

void PrintTo(const FrameRunCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameRuns : public ::testing::TestWithParam<FrameRunCase> {};

// Frames decoded in runs of any length from any bit equal the same frames decoded one by one, states
// included, and a run stops right before a frame with an invalid code.
TEST_P(FrameRuns, EqualFramesDecodedOneByOne) {
    const FrameRunCase& c = GetParam();
    AdpcmPart part = c.sixBit ? SixBitPart(c.channels) : AdpcmPart{};
    part.channels = c.channels;
    part.stereoMode = c.midSide ? 1 : 0;
    // 640 frames come to whole words in either code size and leave the invalid frame 577 inside
    // the block.
    part.codesPerBlock = 640 * c.channels;
    part.channelHeaders.assign(c.channels, DecodedFromTheStart());
    if (c.wildStart)
        for (std::uint32_t ch = 0; ch < c.channels; ++ch)
            part.channelHeaders[ch] = WildChannelHeader(static_cast<std::int32_t>(ch * 97 + 3));
    std::mt19937 random(11);
    std::vector<std::uint32_t> codes(part.codesPerBlock);
    for (std::uint32_t& code : codes)
        code = c.oneSign ? 12 + random() % 3 : random() % (c.sixBit ? 63 : 15);
    const std::size_t invalidFrame = 577;
    // The last channel carries the invalid code, so in the cases with several channels the codes
    // before it are valid and must still not move their states.
    codes[invalidFrame * c.channels + c.channels - 1] = c.sixBit ? 63 : 15;
    part.blocks = {codes};
    Decoded d = Load(part);
    ASSERT_EQ(d.decoder.midSide, c.midSide);

    AdpcmDecoder reference = d.decoder;
    const std::vector<std::int16_t> expected = DecodeBlock(d, invalidFrame);
    // DecodeBlock has moved d.decoder on by 577 frames. The swap puts the untouched copy back for
    // the runs and keeps the moved states in reference for the comparison.
    std::swap(reference, d.decoder);

    const std::uint32_t bits = c.sixBit ? 6 : 4;
    const std::uint8_t* block = d.built.bytes.data() + AdpcmDecoder::BlockOffset(d.header, 0);
    const std::size_t blockBytes = d.built.bytes.size() - AdpcmDecoder::BlockOffset(d.header, 0);
    std::vector<std::int16_t> decoded(expected.size() + 8 * c.channels);
    std::size_t frame = 0;
    while (frame < invalidFrame) {
        const std::size_t bit = frame * c.channels * bits;
        const std::size_t want = 1 + random() % 90;
        const std::size_t got = d.decoder.DecodeFrames(block + bit / 32 * 4, blockBytes - bit / 32 * 4,
                                                       static_cast<std::uint32_t>(bit % 32), want,
                                                       decoded.data() + frame * c.channels);
        // At frame 560 a wish for 40 frames must bring 17. The least value expected here is 1, so
        // the assertion also ends a loop that makes no progress.
        ASSERT_EQ(got, std::min(want, invalidFrame - frame)) << "at frame " << frame;
        frame += got;
    }
    decoded.resize(expected.size());
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(d.decoder.states, reference.states);
    // The next frame is now the invalid one: a run from here delivers nothing and leaves the
    // states alone.
    const std::size_t bit = frame * c.channels * bits;
    std::array<std::int16_t, 6> rest{};
    EXPECT_EQ(d.decoder.DecodeFrames(block + bit / 32 * 4, blockBytes - bit / 32 * 4,
                                     static_cast<std::uint32_t>(bit % 32), 5, rest.data()),
              0u);
    EXPECT_EQ(d.decoder.states, reference.states);
}

// One-sign cases are 4-bit, as codes 12 to 14 lie above the 4-bit middle code 7 but below the
// 6-bit middle 31. Names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Tables, FrameRuns,
                         ::testing::Values(FrameRunCase{"FourBitMono", 1, false, false, false},
                                           FrameRunCase{"FourBitMonoFromAWildState", 1, false, false, true},
                                           FrameRunCase{"FourBitMidSideFromAWildState", 2, false, true, true},
                                           FrameRunCase{"FourBitSixChannels", 6, false, false, true},
                                           FrameRunCase{"FourBitMonoOfOneSign", 1, false, false, false, true},
                                           FrameRunCase{"FourBitStereoOfOneSign", 2, false, false, false, true},
                                           FrameRunCase{"SixBitMono", 1, true, false, true},
                                           FrameRunCase{"SixBitMidSide", 2, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of a run end where its last frame's word ends.
TEST(AdpcmDecoder, ARunStopsAtTheFramesItsBytesHold) {
    AdpcmPart part = SixBitPart(1);
    part.codesPerBlock = 20;
    part.blocks = {std::vector<std::uint32_t>(20, 40)};
    Decoded d = Load(part);
    const std::uint8_t* block = d.built.bytes.data() + AdpcmDecoder::BlockOffset(d.header, 0);
    std::array<std::int16_t, 20> out{};
    // Eight bytes from bit 4 hold ten 6-bit codes.
    EXPECT_EQ(d.decoder.DecodeFrames(block, 8, 4, 20, out.data()), 10u);
    // 24 bits would hold four codes, but words are read whole, so three bytes give nothing.
    EXPECT_EQ(d.decoder.DecodeFrames(block, 3, 0, 20, out.data()), 0u);
}

struct AdpcmHeaderCase {
    const char* name;
    // Runs before the channel headers are made, so it may change the channel count, but channel
    // headers set here would be overwritten.
    std::function<void(AdpcmPart&)> change;
    // The count the caller expects; it goes to ParseHeader next to the bytes and must match the
    // one in the header.
    std::uint32_t partChannels;
    bool valid;
};

void PrintTo(const AdpcmHeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class AdpcmHeaders : public ::testing::TestWithParam<AdpcmHeaderCase> {};

TEST_P(AdpcmHeaders, FollowTheFormatsRules) {
    AdpcmPart part;
    part.codesPerBlock = 16;
    part.blocks.assign(2, std::vector<std::uint32_t>(16, 7));
    GetParam().change(part);
    part.channelHeaders.assign(part.channels, AdpcmChannelHeader{});
    const AdpcmPartBuild built = WriteAdpcmPart(part);
    const AdpcmHeader header =
        AdpcmDecoder::ParseHeader(built.bytes.data(), built.bytes.size(), GetParam().partChannels);
    ASSERT_EQ(header.valid, GetParam().valid);
    if (header.valid && part.blockCount == std::nullopt) {
        EXPECT_EQ(header.totalSize, built.bytes.size());
        // Full blocks plus the last one: the Groups case has 16 x 4 + 8 = 72 codes, which is 72
        // mono frames.
        EXPECT_EQ(header.totalFrames,
                  (part.codesPerBlock * (part.blocks.size() - 1) + part.blocks.back().size()) /
                      part.channels);
        // The computed offsets must equal where the writer put each block, also behind the channel
        // headers of later groups.
        for (std::uint32_t k = 0; k < built.blockOffsets.size(); ++k)
            EXPECT_EQ(AdpcmDecoder::BlockOffset(header, k), built.blockOffsets[k]);
    }
}

const auto KeepAdpcm = [](AdpcmPart&) {};

// Three groups of two blocks each: the channel headers that open later groups are skipped over.
void FiveBlocksInGroupsOfTwo(AdpcmPart& p) {
    p.blocksPerGroup = 2;
    p.blocks.assign(4, std::vector<std::uint32_t>(16, 7));
    p.blocks.push_back(std::vector<std::uint32_t>(8, 7));
}

// Makes a single full block, so with 4-bit codes the bits per block are four times the count: 10,
// 8 and 16 codes give 40, 32 and 64.
void Codes(AdpcmPart& p, std::uint32_t codes) {
    p.codesPerBlock = codes;
    p.blocks = {std::vector<std::uint32_t>(codes, 7)};
}

// Among the refused cases, 24 codes in the last block exceed the 16 of a full one, and 15 codes
// cannot be shared evenly by two channels. 0x80000000 blocks of 8 bytes are 16 GiB, more than 32
// bits can count. Four channels pass only with 4-bit codes and without mid/side.
INSTANTIATE_TEST_SUITE_P(
    Tables, AdpcmHeaders,
    ::testing::Values(
        AdpcmHeaderCase{"FourBitMono", KeepAdpcm, 1, true},
        AdpcmHeaderCase{"Groups", FiveBlocksInGroupsOfTwo, 1, true},
        AdpcmHeaderCase{
            "SixBitStereo",
            [](AdpcmPart& p) { p.channels = 2, p.bitsPerCode = 6, p.codingMode = 3, p.stereoMode = 1; }, 2,
            true},
        AdpcmHeaderCase{"FourChannels", [](AdpcmPart& p) { p.channels = 4; }, 4, true},
        AdpcmHeaderCase{"FourChannelsSixBit",
                        [](AdpcmPart& p) { p.channels = 4, p.bitsPerCode = 6, p.codingMode = 3; }, 4, false},
        AdpcmHeaderCase{"FourChannelsMidSide", [](AdpcmPart& p) { p.channels = 4, p.stereoMode = 1; }, 4,
                        false},
        AdpcmHeaderCase{"ThreeChannels", [](AdpcmPart& p) { p.channels = 3; }, 3, false},
        AdpcmHeaderCase{"OtherChannelsThanThePart", KeepAdpcm, 2, false},
        AdpcmHeaderCase{"NotEight", [](AdpcmPart& p) { p.eight = 9; }, 1, false},
        AdpcmHeaderCase{"NoBlocks", [](AdpcmPart& p) { p.blockCount = 0; }, 1, false},
        AdpcmHeaderCase{"NoCodesInTheLastBlock", [](AdpcmPart& p) { p.codesInLastBlock = 0; }, 1, false},
        AdpcmHeaderCase{"MoreCodesInTheLastBlock", [](AdpcmPart& p) { p.codesInLastBlock = 24; }, 1, false},
        AdpcmHeaderCase{"LastBlockNotWholeFrames",
                        [](AdpcmPart& p) { p.channels = 2, p.codesInLastBlock = 15; }, 2, false},
        AdpcmHeaderCase{"NoGroups", [](AdpcmPart& p) { p.blocksPerGroup = 0; }, 1, false},
        AdpcmHeaderCase{"SixBitsInModeOne", [](AdpcmPart& p) { p.bitsPerCode = 6; }, 1, false},
        AdpcmHeaderCase{"FourBitsInModeThree", [](AdpcmPart& p) { p.codingMode = 3; }, 1, false},
        AdpcmHeaderCase{"FortyBitsPerBlock", [](AdpcmPart& p) { Codes(p, 10); }, 1, false},
        AdpcmHeaderCase{"ThirtyTwoBitsPerBlock", [](AdpcmPart& p) { Codes(p, 8); }, 1, true},
        AdpcmHeaderCase{"SixtyFourBitsPerBlock", [](AdpcmPart& p) { Codes(p, 16); }, 1, true},
        AdpcmHeaderCase{"LargerThanFourGigabytes", [](AdpcmPart& p) { p.blockCount = 0x80000000u; }, 1,
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixed header is 56 bytes and a channel header 52; one byte less is refused in both places.
// ParseHeader accepts the bare 56 bytes although the part is longer, so a valid header does not
// prove that its data is there.
TEST(AdpcmDecoder, RefusesShortHeadersAndChannelHeaders) {
    AdpcmPart part;
    part.channelHeaders = {AdpcmChannelHeader{}};
    part.blocks = {std::vector<std::uint32_t>(8, 7)};
    const AdpcmPartBuild built = WriteAdpcmPart(part);
    EXPECT_FALSE(AdpcmDecoder::ParseHeader(built.bytes.data(), 55, 1).valid);
    const AdpcmHeader header = AdpcmDecoder::ParseHeader(built.bytes.data(), 56, 1);
    ASSERT_TRUE(header.valid);
    AdpcmDecoder decoder;
    EXPECT_FALSE(decoder.InitChannels(header, built.bytes.data() + 56, 51));
    EXPECT_FALSE(decoder.InitChannels(header, nullptr, 52));
    EXPECT_TRUE(decoder.InitChannels(header, built.bytes.data() + 56, 52));
}

} // namespace
