// The 4/6-bit ADPCM parts decoded by the part decoder (whole blocks at a time on its fast path) against a
// plain decoder written here straight from the format's description: one code at a time, every value in
// 64-bit integers and cut to 16 or 32 bits exactly where the coder cuts it, the codes read bit by bit.
#include "audio/decode/AdpcmDecoder.h"
#include "audio/decode/PartDecoder.h"

#include "support/AdpcmPartWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace AdpcmReferenceTest {

using Engine::Audio::Assets::CodecKind;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Decode::AdpcmChannelState;
using Engine::Audio::Decode::AdpcmDecoder;
using Engine::Audio::Decode::PartDecoder;
using Engine::Audio::Decode::ReadStatus;
using Karnwick::Testing::AdpcmChannelHeader;
using Karnwick::Testing::AdpcmPart;
using Karnwick::Testing::AdpcmPartBuild;

// Indexed by the distance of a 4-bit code from the middle code 7. Entry 0 is so low that, from any
// scale of 271 to 2560, the sum stays under 256 and the difference is 0.
constexpr std::array<std::int64_t, 8> LogStep4 = {-100000000, 8, 269, 425, 545, 645, 745, 850};
// Added to scale x 246 before the division by 256, so small codes let the scale sink and large
// ones raise it. From 271, entry 0 gives 254, held at the floor of 271; from 2560, entry 7 gives
// 3021, held at the top of 2560.
constexpr std::array<std::int64_t, 8> Adaptation4 = {-1536, 2314, 5243, 8192, 14336, 25354, 45445, 143626};
// The 32 entries serve the distances 0 to 31 from the middle code 31. Code 63 would have distance
// 32 and read past the end, so callers must keep it out, as they must code 15 with the 4-bit
// tables.
constexpr std::array<std::int64_t, 32> LogStep6 = {
    -100000000, -369, -245, -133, -33, 56,  135, 207, 275, 338, 395,  448,  499,  548,  593,  635,
    676,        717,  755,  791,  825, 858, 889, 919, 948, 975, 1003, 1029, 1054, 1078, 1103, 1132};
// The last entry is 0, so the two outermost codes let the scale sink where their neighbours raise
// it.
constexpr std::array<std::int64_t, 32> Adaptation6 = {1800,  1800,  1800,  2048,  3072,  4096,  5000,   5056,
                                                      5184,  5240,  6144,  6880,  9624,  12880, 14952,  18040,
                                                      20480, 22920, 25600, 28040, 32560, 35840, 40960,  45832,
                                                      51200, 56320, 63488, 67704, 75776, 89088, 102400, 0};
// The fraction of a power of two, in 1/1024: bits 3 to 7 of the log value pick the entry and the
// bits above them give the shift, so 256 more in the log value doubles the step.
constexpr std::array<std::int64_t, 32> Mantissa = {
    1024, 1031, 1053, 1076, 1099, 1123, 1148, 1172, 1198, 1224, 1251, 1278, 1306, 1334, 1363, 1393,
    1423, 1454, 1485, 1518, 1551, 1584, 1619, 1654, 1690, 1726, 1764, 1802, 1841, 1881, 1922, 1964};

// The low 32 or 16 bits of a value, as two's complement.
std::int64_t Cut32(std::int64_t v) {
    // Masking a negative 64-bit value keeps its low two's complement bits; 0x80000000 becomes
    // -2147483648.
    const std::int64_t low = v & 0xFFFFFFFF;
    return low >= 0x80000000 ? low - 0x100000000 : low;
}
std::int64_t Cut16(std::int64_t v) {
    const std::int64_t low = v & 0xFFFF;
    return low >= 0x8000 ? low - 0x10000 : low;
}
std::int64_t Saturate16(std::int64_t v) {
    return std::clamp<std::int64_t>(v, -32768, 32767);
}
// A right shift with sign: division rounded towards minus infinity.
std::int64_t FloorDivide(std::int64_t v, std::int64_t d) {
    // C++ division rounds towards zero, so negative values take the other branch: -108 / 1024
    // gives -(1131 / 1024) = -1 and not 0. The divisor must be positive.
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}
std::int64_t SignOf(std::int64_t v) {
    // Zero counts as positive, which matters at the start: with an empty history the coefficients
    // still move.
    return v < 0 ? -1 : 1;
}

// The state of one channel in wide integers. The defaults are where a channel starts when its
// header is not read. 4-bit codes use the scale and the predictor fields, 6-bit codes only scale,
// accumulator and previous.
struct Channel {
    std::int64_t scale = 5, zero1 = 0, zero2 = 0, a1 = 0, a2 = 0, sr1 = 0, sr2 = 0, accumulator = 0,
                 previous = 0;
    std::array<std::int64_t, 4> b{};
    std::array<std::int64_t, 5> dq{};
};

Channel FromHeader(const AdpcmChannelHeader& h) {
    Channel c;
    c.scale = h.stepScale;
    c.zero1 = h.zeroHistory1;
    c.zero2 = h.zeroHistory2;
    c.a1 = h.a1;
    c.a2 = h.a2;
    std::copy(h.b.begin(), h.b.end(), c.b.begin());
    c.sr1 = h.sr1;
    c.sr2 = h.sr2;
    std::copy(h.dq.begin(), h.dq.end(), c.dq.begin());
    // The 6-bit accumulator is bytes 32 to 35 (sr1, then sr2) read as one little-endian i32; the previous
    // difference bytes 40 to 43 (dq1, then dq2).
    c.accumulator = Cut32((h.sr1 & 0xFFFF) + (static_cast<std::int64_t>(h.sr2) << 16));
    // The mask takes the sign off the lower half: a dq[0] of -1 must count as 65535, or it would
    // take 1 from the upper half.
    c.previous = Cut32((h.dq[0] & 0xFFFF) + (static_cast<std::int64_t>(h.dq[1]) << 16));
    return c;
}

// Decodes one code and moves the channel on. The order counts: the difference uses the old scale,
// the prediction the old coefficients and history, and the coefficients adapt to the old history
// before it shifts. The result is cut to 32 bits only; callers cut it to 16.
std::int64_t DecodeCode(std::uint32_t code, bool sixBit, Channel& s) {
    const std::int64_t c = static_cast<std::int64_t>(code) - (sixBit ? 31 : 7);
    const auto m = static_cast<std::size_t>(c < 0 ? -c : c);
    // The sign is applied before the floor division, so the steps are not symmetric: from scale 5,
    // code 14 gives 9 and code 0 gives -10.
    const std::int64_t sign = c < 0 ? -1 : 1;
    const std::int64_t d = Cut32((sixBit ? LogStep6[m] : LogStep4[m]) + s.scale);
    std::int64_t dq = 0;
    // Below 256 the difference is 0. A 6-bit shift beyond 31 also gives 0, while a 4-bit one wraps
    // modulo 32. Such shifts need d to be 8192 or more, which only a scale from a wild header can
    // bring.
    if (d >= 256 && !(sixBit && d / 256 > 31))
        dq =
            FloorDivide(Cut32(sign * Mantissa[static_cast<std::size_t>(d / 8 % 32)] << (d / 256 % 32)), 1024);
    // The cut to 16 bits matters only for a scale from a header outside the coder's range. From
    // scale 5, code 14 gives 144856 / 256 = 565.
    s.scale = std::clamp<std::int64_t>(
        FloorDivide(Cut16(s.scale) * 246 + (sixBit ? Adaptation6[m] : Adaptation4[m]), 256), 271, 2560);
    // The 6-bit codes use no predictor: each result adds the last difference and the new one. From
    // zero, the differences 21, 43 and 0 give 21, 85 and 128.
    if (sixBit) {
        s.accumulator = Cut32(s.accumulator + s.previous + dq);
        s.previous = dq;
        return s.accumulator;
    }
    // The zero section weighs the last four differences. dq[4] takes no part in it but is carried
    // along, and the step scale test compares it.
    const std::int64_t sez =
        FloorDivide(Cut32(s.b[0] * s.dq[0] + s.b[1] * s.dq[1] + s.b[2] * s.dq[2] + s.b[3] * s.dq[3]), 1024);
    const std::int64_t result = Cut32(FloorDivide(Cut32(s.a1 * s.sr1 + s.a2 * s.sr2), 1024) + sez + dq);
    const std::int64_t p = Cut16(sez + dq);
    std::int64_t a1 = 0;
    std::int64_t a2 = 0;
    // With no sign to follow, the coefficients only shrink, a1 by about 1/256 and a2 by about
    // 2/256.
    if (p == 0) {
        a1 = Cut16(FloorDivide(s.a1 * 255, 256));
        a2 = Cut16(FloorDivide(s.a2 * 254, 256));
    } else {
        const std::int64_t sp = SignOf(p);
        // The last frame's sez and dq add up to its p, so s1 is the sign of that frame and s2 the
        // sign of the one before. Values from a header may be far larger, and the saturation holds
        // them to 16 bits.
        const std::int64_t s1 = SignOf(Saturate16(Saturate16(s.zero1) + s.dq[0]));
        const std::int64_t s2 = SignOf(Saturate16(Saturate16(s.zero2) + s.dq[1]));
        // From an all-zero history with p above 0, a1 becomes 3072 / 256 = 12, f is 48, x is 976
        // and a2 becomes 7.
        a1 = Cut16(FloorDivide(s.a1 * 255 + sp * s1 * 3072, 256));
        const std::int64_t f = std::clamp<std::int64_t>(Cut16(a1 * 4), -2048, 2048);
        const std::int64_t x = Cut16(sp * s2 * 1024 - sp * s1 * f);
        a2 = Cut16(FloorDivide((x + s.a2 * 127) * 2, 256));
    }
    // a2 is bounded first because the bound of a1 depends on it: a1 may reach 960 - a2 either way,
    // so 192 at a2 = 768 and 1728 at a2 = -768.
    s.a2 = std::clamp<std::int64_t>(a2, -768, 768);
    // 32767 - 31807 is 960, so the saturation already holds a1 + a2 to 960, with a2 as it was
    // before its own bound.
    s.a1 = std::clamp<std::int64_t>(Saturate16(Saturate16(a1 + a2 + 31807) - (a2 + 31807)), s.a2 - 960,
                                    960 - s.a2);
    const std::int64_t sd = SignOf(Cut16(dq));
    // Needs dq before it shifts. The saturation makes 127 the top of b: from 128, 128 x 255 + 2048
    // is 34688, held at 32767, and 32767 / 256 rounds down to 127.
    for (std::size_t k = 0; k < 4; ++k)
        s.b[k] = FloorDivide(Saturate16(sd * SignOf(s.dq[k]) * 2048 + Cut16(s.b[k] * 255)), 256);
    // The histories shift oldest first, so that no value is overwritten before it has moved on.
    s.sr2 = s.sr1;
    s.sr1 = Cut16(result);
    for (std::size_t k = 4; k > 0; --k)
        s.dq[k] = s.dq[k - 1];
    s.dq[0] = Cut16(dq);
    s.zero2 = s.zero1;
    s.zero1 = sez;
    return result;
}

// Code j of a block: bits j x b to j x b + b - 1 of little-endian 32-bit words read from bit 31 down.
std::uint32_t CodeAt(const std::uint8_t* block, std::uint64_t j, std::uint32_t bits) {
    std::uint32_t code = 0;
    // Bits arrive most significant first, so code 0 of a 4-bit block is the high half of the first
    // word's fourth byte.
    for (std::uint64_t bit = j * bits; bit < (j + 1) * bits; ++bit) {
        const std::uint8_t* word = block + bit / 32 * 4;
        const std::uint32_t value =
            word[0] | word[1] << 8 | word[2] << 16 | static_cast<std::uint32_t>(word[3]) << 24;
        code = code << 1 | (value >> (31 - bit % 32) & 1);
    }
    return code;
}

// Every frame of the part, block after block, the channel states carried on across blocks and groups.
std::vector<std::int16_t> ReferenceFrames(const AdpcmPart& part, const AdpcmPartBuild& built) {
    const bool sixBit = part.codingMode != 1;
    const bool headers = part.codingMode == 1 || part.codingMode == 3;
    std::vector<Channel> channels;
    for (const AdpcmChannelHeader& header : part.channelHeaders)
        channels.push_back(headers ? FromHeader(header) : Channel{});
    const bool midSide = part.channels == 2 && part.stereoMode == 1;
    // Channel 0 decides for all channels: with 1000000000 there, the first frame is decoded like
    // any other.
    bool initialPending = !headers || part.channelHeaders[0].zeroHistory1 != 1000000000;
    std::vector<std::int16_t> out;
    for (std::size_t block = 0; block < part.blocks.size(); ++block) {
        const std::uint8_t* bytes = built.bytes.data() + built.blockOffsets[block];
        for (std::size_t frame = 0; frame < part.blocks[block].size() / part.channels; ++frame) {
            std::array<std::int64_t, 6> samples{};
            for (std::uint32_t ch = 0; ch < part.channels; ++ch)
                samples[ch] = Cut16(DecodeCode(CodeAt(bytes, frame * part.channels + ch, sixBit ? 6 : 4),
                                               sixBit, channels[ch]));
            if (midSide) {
                // Both are copied first, as samples[0] is overwritten before the difference is
                // taken.
                const std::int64_t mid = samples[0];
                const std::int64_t side = samples[1];
                samples[0] = Saturate16(mid + side);
                samples[1] = Saturate16(mid - side);
            }
            // This comes after decoding and mid/side: the codes have already moved the states, and
            // the initial samples replace the output without being mixed.
            if (initialPending) {
                for (std::uint32_t ch = 0; ch < part.channels; ++ch)
                    samples[ch] = headers ? Cut16(part.channelHeaders[ch].zeroHistory1) : 0;
                initialPending = false;
            }
            out.insert(out.end(), samples.begin(), samples.begin() + part.channels);
        }
    }
    return out;
}

// Channel states as an encoder leaves them, and now and then values the coder never reaches by itself.
AdpcmChannelHeader RandomChannelHeader(std::mt19937& random, bool wild) {
    // The standard does not fix how the distribution draws, so a failing trial may not recur under
    // another standard library, even with the same seed.
    const auto in = [&](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    const auto i16 = [&](std::int32_t low, std::int32_t high) {
        return static_cast<std::int16_t>(in(low, high));
    };
    AdpcmChannelHeader h;
    if (wild) {
        h.stepScale = in(INT32_MIN, INT32_MAX);
        h.zeroHistory1 = in(INT32_MIN, INT32_MAX);
        h.zeroHistory2 = in(INT32_MIN, INT32_MAX);
        h.a1 = i16(-32768, 32767);
        h.a2 = i16(-32768, 32767);
        for (auto& v : h.b)
            v = i16(-32768, 32767);
        h.sr1 = i16(-32768, 32767);
        h.sr2 = i16(-32768, 32767);
        for (auto& v : h.dq)
            v = i16(-32768, 32767);
        return h;
    }
    h.stepScale = in(271, 2560);
    // About one draw in four takes the value that, on channel 0, leaves the part without initial
    // samples.
    h.zeroHistory1 = in(0, 3) == 0 ? 1000000000 : in(-32768, 32767);
    h.zeroHistory2 = in(-32768, 32767);
    h.a2 = i16(-768, 768);
    // Drawn after a2, since its range depends on it; a2 = 768 leaves -192 to 192.
    h.a1 = i16(h.a2 - 960, 960 - h.a2);
    for (auto& v : h.b)
        v = i16(-128, 128);
    h.sr1 = i16(-32768, 32767);
    h.sr2 = i16(-32768, 32767);
    // 15712 is 1964 x 8, the largest mantissa at shift 13, and 13 is the highest shift that 4-bit
    // codes reach with a scale up to 2560.
    for (auto& v : h.dq)
        v = i16(-15712, 15712);
    return h;
}

struct ReferenceCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t codingMode; // 1: 4-bit codes; 3: 6-bit with channel headers; 2: 6-bit without
    std::uint32_t stereoMode;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

class AdpcmAgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

// Many random parts of a few blocks each, with codes of every value but the refused top one, decoded in
// reads of random lengths: every frame equals the plain decoder's.
TEST_P(AdpcmAgainstReference, EveryFrameOfRandomPartsMatches) {
    const ReferenceCase& c = GetParam();
    // The stereo mode is not in the seed, so plain stereo and mid/side with 4-bit codes get the
    // same random parts.
    std::mt19937 random(1234 + c.channels * 10 + c.codingMode);
    const bool sixBit = c.codingMode != 1;
    for (int trial = 0; trial < 40; ++trial) {
        AdpcmPart part;
        part.channels = c.channels;
        part.codingMode = c.codingMode;
        part.bitsPerCode = sixBit ? 6 : 4;
        part.stereoMode = c.stereoMode;
        // Whole words per block (the word-rounding rule): 8 codes of 4 bits or 16 of 6 bits per 32 frames.
        const std::uint32_t unit = c.channels * (sixBit ? 16u : 8u);
        part.codesPerBlock = unit * (1 + random() % 24);
        part.blocksPerGroup = 1 + random() % 3;
        for (std::uint32_t ch = 0; ch < c.channels; ++ch)
            part.channelHeaders.push_back(RandomChannelHeader(random, trial % 8 == 7));
        const std::size_t blocks = 1 + random() % 5;
        for (std::size_t b = 0; b < blocks; ++b) {
            std::vector<std::uint32_t> codes(
                b + 1 < blocks ? part.codesPerBlock : unit * (1 + random() % (part.codesPerBlock / unit)));
            for (std::uint32_t& code : codes)
                code = random() % (sixBit ? 63 : 15);
            part.blocks.push_back(std::move(codes));
        }
        const AdpcmPartBuild built = Karnwick::Testing::WriteAdpcmPart(part);
        const std::vector<std::int16_t> expected = ReferenceFrames(part, built);
        ASSERT_FALSE(expected.empty());

        PartSource source;
        source.residentData = std::make_shared<const std::vector<std::uint8_t>>(built.bytes);
        source.size = static_cast<std::uint32_t>(built.bytes.size());
        source.codecKind = static_cast<std::uint32_t>(CodecKind::Adpcm46);
        source.channels = c.channels;
        source.sampleRate = 22050;
        PartDecoder decoder(source);
        std::vector<std::int16_t> decoded;
        std::vector<std::int16_t> buffer(std::size_t{700} * c.channels);
        // A part has at most 5 x 24 x 16 = 1920 frames, so 10000 reads suffice even at one frame
        // each, and a decoder that never finishes cannot hang the test.
        for (int read = 0; read < 10000; ++read) {
            const auto want = static_cast<std::uint32_t>(1 + random() % 700);
            const auto got = decoder.ReadFrames(buffer.data(), want);
            // Frames are taken before the status is looked at, so those that come with Finished
            // count too.
            decoded.insert(decoded.end(), buffer.begin(),
                           buffer.begin() + std::size_t{got.frames} * c.channels);
            if (got.status != ReadStatus::Delivered) {
                EXPECT_EQ(got.status, ReadStatus::Finished);
                break;
            }
        }
        ASSERT_EQ(decoded, expected) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, AdpcmAgainstReference,
                         ::testing::Values(ReferenceCase{"FourBitMono", 1, 1, 0},
                                           ReferenceCase{"FourBitStereo", 2, 1, 0},
                                           ReferenceCase{"FourBitMidSide", 2, 1, 1},
                                           ReferenceCase{"SixBitMono", 1, 3, 0},
                                           ReferenceCase{"SixBitMidSide", 2, 3, 1},
                                           ReferenceCase{"SixBitWithoutChannelHeaders", 1, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes a greedy encoder picks for a signal: at each frame the code whose decoded sample (by the plain
// decoder above) comes nearest the target.
std::vector<std::uint32_t> GreedyCodes(const std::vector<std::vector<double>>& targets) {
    std::vector<Channel> channels(targets.size());
    std::vector<std::uint32_t> codes;
    for (std::size_t frame = 0; frame < targets[0].size(); ++frame)
        for (std::size_t ch = 0; ch < targets.size(); ++ch) {
            std::uint32_t best = 7;
            double bestError = 1e300;
            Channel bestState;
            for (std::uint32_t code = 0; code < 15; ++code) {
                // Each code is tried on a copy, and the winner's copy becomes the channel's state,
                // so later choices build on what a decoder of these codes will hold.
                Channel trial = channels[ch];
                const double error =
                    std::abs(static_cast<double>(Cut16(DecodeCode(code, false, trial))) - targets[ch][frame]);
                // Strictly less, so on a tie the lowest code stays. The start of 1e300 lets code 0
                // be taken first, so bestState is set.
                if (error < bestError) {
                    best = code;
                    bestError = error;
                    bestState = trial;
                }
            }
            channels[ch] = bestState;
            codes.push_back(best);
        }
    return codes;
}

// Tones as an encoder codes them keep the pole coefficients on their bounds for long runs, and a quiet
// stretch brings the step scale down to its floor, unlike random codes: every frame still equals the plain
// decoder's, mono, stereo and mid/side, in reads of random lengths.
TEST(AdpcmAgainstReferenceTones, EveryFrameOfCodedTonesMatches) {
    std::mt19937 random(77);
    for (const std::uint32_t stereoMode : {0u, 1u}) {
        for (std::uint32_t channelCount = 1; channelCount <= 2; ++channelCount) {
            if (stereoMode == 1 && channelCount == 1)
                continue;
            std::vector<std::vector<double>> targets(channelCount, std::vector<double>(6000));
            std::normal_distribution<double> noise(0.0, 1.0);
            for (std::uint32_t ch = 0; ch < channelCount; ++ch) {
                // The channels get different tones: 0.005 radians a frame repeats about every 1257
                // frames, 0.3 about every 21.
                const double low = 0.005 + 0.01 * ch;
                const double high = 0.3 + 0.1 * ch;
                for (std::size_t i = 0; i < targets[ch].size(); ++i) {
                    const double t = static_cast<double>(i);
                    // A loud low tone, a quiet stretch, then a high tone with a little noise.
                    const double value = i < 2500   ? 24000.0 * std::sin(low * t)
                                         : i < 3500 ? 0.0
                                                    : 9000.0 * std::sin(high * t) + 200.0 * noise(random);
                    targets[ch][i] = value;
                }
            }
            const std::vector<std::uint32_t> codes = GreedyCodes(targets);

            AdpcmPart part;
            part.channels = channelCount;
            part.stereoMode = stereoMode;
            part.codesPerBlock = 1024 * channelCount;
            part.blocksPerGroup = 2;
            part.channelHeaders.assign(channelCount, AdpcmChannelHeader{});
            // 6000 frames in blocks of 1024 make five full blocks and one of 880, in three groups
            // of two.
            for (std::size_t at = 0; at < codes.size(); at += part.codesPerBlock)
                part.blocks.emplace_back(codes.begin() + static_cast<std::ptrdiff_t>(at),
                                         codes.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min<std::size_t>(at + part.codesPerBlock,
                                                                                   codes.size())));
            const AdpcmPartBuild built = Karnwick::Testing::WriteAdpcmPart(part);
            const std::vector<std::int16_t> expected = ReferenceFrames(part, built);
            ASSERT_EQ(expected.size(), codes.size());

            PartSource source;
            source.residentData = std::make_shared<const std::vector<std::uint8_t>>(built.bytes);
            source.size = static_cast<std::uint32_t>(built.bytes.size());
            source.codecKind = static_cast<std::uint32_t>(CodecKind::Adpcm46);
            source.channels = channelCount;
            source.sampleRate = 22050;
            PartDecoder decoder(source);
            std::vector<std::int16_t> decoded;
            // Reads may ask for more than the 1024 frames of a block, so they cross blocks and the
            // channel headers between groups.
            std::vector<std::int16_t> buffer(std::size_t{1500} * channelCount);
            for (int read = 0; read < 10000; ++read) {
                const auto want = static_cast<std::uint32_t>(1 + random() % 1500);
                const auto got = decoder.ReadFrames(buffer.data(), want);
                decoded.insert(decoded.end(), buffer.begin(),
                               buffer.begin() + std::size_t{got.frames} * channelCount);
                if (got.status != ReadStatus::Delivered)
                    break;
            }
            ASSERT_EQ(decoded, expected) << channelCount << " channels, stereo mode " << stereoMode;
        }
    }
}

// Every step scale the coder keeps (271 to 2560) with every code first in a word of eight, from random
// states inside the coder's bounds, one and two channels: the word's frames and the states after it equal
// the plain decoder's.
TEST(AdpcmAgainstReferenceSteps, EveryStepScaleWithEveryCodeMatches) {
    std::mt19937 random(4242);
    for (std::uint32_t channelCount = 1; channelCount <= 2; ++channelCount) {
        for (std::int32_t scale = 271; scale <= 2560; ++scale) {
            for (std::uint32_t first = 0; first < 15; ++first) {
                AdpcmDecoder decoder;
                decoder.channels = channelCount;
                std::vector<Channel> reference;
                for (std::uint32_t ch = 0; ch < channelCount; ++ch) {
                    AdpcmChannelHeader h = RandomChannelHeader(random, false);
                    // 271 + 2560 is 2831, so channel 1 walks the same range downwards.
                    h.stepScale = ch == 0 ? scale : 2831 - scale;
                    // Replaces a possible 1000000000 by a 16-bit value, before both decoders take
                    // their history from it.
                    h.zeroHistory1 = static_cast<std::int16_t>(random());
                    reference.push_back(FromHeader(h));
                    AdpcmChannelState& state = decoder.states[ch];
                    // These assignments must mirror FromHeader for the 4-bit fields, or the two
                    // decoders would start apart.
                    state.stepScale = h.stepScale;
                    state.zeroHistory = {h.zeroHistory1, h.zeroHistory2};
                    state.a1 = h.a1;
                    state.a2 = h.a2;
                    state.b = h.b;
                    state.sr1 = h.sr1;
                    state.sr2 = h.sr2;
                    state.dq = h.dq;
                }
                std::array<std::uint32_t, 8> codes{};
                for (std::size_t k = 0; k < 8; ++k)
                    codes[k] = k == 0 ? first : random() % 15;
                const std::vector<std::uint8_t> word = Karnwick::Testing::PackAdpcmCodes(codes, 4, 4);
                std::array<std::int16_t, 8> decoded{};
                ASSERT_EQ(decoder.DecodeFrames(word.data(), word.size(), 0, 8 / channelCount, decoded.data()),
                          8 / channelCount);
                // Each comparison also moves the reference on by one code, so all eight must run
                // before the states are compared.
                for (std::size_t k = 0; k < 8; ++k)
                    ASSERT_EQ(decoded[k], Cut16(DecodeCode(codes[k], false, reference[k % channelCount])))
                        << "step scale " << scale << ", first code " << first << ", code " << k << " of "
                        << channelCount << " channels";
                // Eight matching samples could hide a wrong coefficient that shows only later, so
                // the scale and the predictor fields are compared too.
                for (std::uint32_t ch = 0; ch < channelCount; ++ch) {
                    const AdpcmChannelState& state = decoder.states[ch];
                    const Channel& expected = reference[ch];
                    ASSERT_EQ(state.stepScale, expected.scale);
                    ASSERT_EQ(state.a1, expected.a1);
                    ASSERT_EQ(state.a2, expected.a2);
                    ASSERT_EQ(state.sr1, expected.sr1);
                    ASSERT_EQ(state.sr2, expected.sr2);
                    ASSERT_EQ(state.zeroHistory[0], expected.zero1);
                    ASSERT_EQ(state.zeroHistory[1], expected.zero2);
                    for (std::size_t k = 0; k < 4; ++k)
                        ASSERT_EQ(state.b[k], expected.b[k]);
                    for (std::size_t k = 0; k < 5; ++k)
                        ASSERT_EQ(state.dq[k], expected.dq[k]);
                }
            }
        }
    }
}

} // namespace AdpcmReferenceTest
