#include "audio/decode/AdpcmDecoder.h"

#include "core/LittleEndian.h"

#include <algorithm>

namespace Engine::Audio::Decode {

namespace {

constexpr std::array<std::int32_t, 8> LogStep4 = {-100000000, 8, 269, 425, 545, 645, 745, 850};
constexpr std::array<std::int32_t, 8> ScaleAdaptation4 = {-1536, 2314,  5243,  8192,
                                                          14336, 25354, 45445, 143626};
constexpr std::array<std::int32_t, 32> LogStep6 = {
    -100000000, -369, -245, -133, -33, 56,  135, 207, 275, 338, 395,  448,  499,  548,  593,  635,
    676,        717,  755,  791,  825, 858, 889, 919, 948, 975, 1003, 1029, 1054, 1078, 1103, 1132};
// The last value is 0, and stored data depends on it.
constexpr std::array<std::int32_t, 32> ScaleAdaptation6 = {
    1800,  1800,  1800,  2048,  3072,  4096,  5000,  5056,  5184,   5240,  6144,
    6880,  9624,  12880, 14952, 18040, 20480, 22920, 25600, 28040,  32560, 35840,
    40960, 45832, 51200, 56320, 63488, 67704, 75776, 89088, 102400, 0};
constexpr std::array<std::int32_t, 32> Mantissa = {
    1024, 1031, 1053, 1076, 1099, 1123, 1148, 1172, 1198, 1224, 1251, 1278, 1306, 1334, 1363, 1393,
    1423, 1454, 1485, 1518, 1551, 1584, 1619, 1654, 1690, 1726, 1764, 1802, 1841, 1881, 1922, 1964};

// 32-bit two's complement arithmetic, as the coder was written for.
std::int32_t Wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}
std::int16_t Low16(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value)));
}
std::int32_t Clamp16(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}
std::int32_t SignOf(std::int32_t value) {
    return value < 0 ? -1 : 1;
}

std::uint32_t BitsPerCode(bool sixBit) {
    return sixBit ? 6 : 4;
}

// Whether codes of that many bits fit the block's byte size when read in whole words.
bool WordsFit(std::uint64_t codes, std::uint32_t bits) {
    const std::uint64_t totalBits = codes * bits;
    return (totalBits + 31) / 32 * 4 <= totalBits / 8 + 1;
}

std::uint32_t ReadCode(const std::uint8_t* bytes, std::uint32_t bit, std::uint32_t bits) {
    std::uint32_t code = 0;
    for (std::uint32_t i = 0; i < bits; ++i, ++bit) {
        const std::uint32_t word = LoadU32(bytes + bit / 32 * 4);
        code = code << 1 | (word >> (31 - bit % 32) & 1);
    }
    return code;
}

} // namespace

void AdpcmDecoder::Reset() {
    *this = AdpcmDecoder{};
}

AdpcmHeader AdpcmDecoder::ParseHeader(const std::uint8_t* header, std::size_t length,
                                      std::uint32_t channels) {
    AdpcmHeader parsed;
    if (!header || length < HeaderSize)
        return parsed;
    const auto field = [header](std::size_t offset) { return LoadU32(header + offset); };
    const std::uint32_t n = field(16);
    const std::uint32_t lastCodes = field(20);
    const std::uint32_t codes = field(24);
    const std::uint32_t perGroup = field(28);
    const std::uint32_t stereoMode = field(36);
    const std::uint32_t bits = field(44);
    const std::uint32_t codingMode = field(48);
    const std::uint32_t count = field(52);
    if (field(8) != 8 || n < 1 || perGroup < 1 || count != channels)
        return parsed;
    if (count != 1 && count != 2 && count != 4 && count != 6)
        return parsed;
    if (count > 2 && (codingMode != 1 || stereoMode != 0))
        return parsed;
    if (codes < 1 || codes % count != 0 || lastCodes < 1 || lastCodes > codes || lastCodes % count != 0)
        return parsed;
    const bool sixBit = codingMode != 1;
    if (bits != BitsPerCode(sixBit) || !WordsFit(codes, bits) || !WordsFit(lastCodes, bits))
        return parsed;

    const std::uint64_t blockSize = static_cast<std::uint64_t>(bits) * codes / 8 + 1;
    const std::uint64_t groups = (n - 1ull) / perGroup + 1;
    const std::uint64_t total = HeaderSize + groups * ChannelHeaderSize * count + (n - 1ull) * blockSize +
                                static_cast<std::uint64_t>(bits) * lastCodes / 8 + 1;
    if (total > 0xFFFFFFFFull)
        return parsed;
    std::uint64_t frames = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(codes), n - 1ull, &frames) ||
        __builtin_add_overflow(frames, static_cast<std::uint64_t>(lastCodes), &frames))
        return parsed;

    parsed.sixBit = sixBit;
    parsed.channels = count;
    parsed.blockCount = n;
    parsed.codesPerBlock = codes;
    parsed.codesInLastBlock = lastCodes;
    parsed.blocksPerGroup = perGroup;
    parsed.totalSize = static_cast<std::uint32_t>(total);
    parsed.totalFrames = frames / count;
    parsed.midSide = count == 2 && stereoMode == 1;
    parsed.channelHeaders = codingMode == 1 || codingMode == 3;
    parsed.valid = true;
    return parsed;
}

bool AdpcmDecoder::InitChannels(const AdpcmHeader& header, const std::uint8_t* channelHeaders,
                                std::size_t length) {
    if (!channelHeaders || header.channels < 1 || header.channels > MaxChannels ||
        length < ChannelHeaderSize * header.channels)
        return false;
    Reset();
    sixBit = header.sixBit;
    channels = header.channels;
    midSide = header.midSide;
    if (header.channelHeaders) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const std::uint8_t* p = channelHeaders + ChannelHeaderSize * c;
            const auto i16 = [p](std::size_t offset) {
                return static_cast<std::int16_t>(LoadU16(p + offset));
            };
            const auto i32 = [p](std::size_t offset) {
                return static_cast<std::int32_t>(LoadU32(p + offset));
            };
            AdpcmChannelState& state = states[c];
            state.stepScale = i32(4);
            state.zeroHistory = {i32(8), i32(12)};
            state.a1 = i16(16);
            state.a2 = i16(18);
            state.b = {i16(24), i16(26), i16(28), i16(30)};
            state.sr1 = i16(32);
            state.sr2 = i16(34);
            state.dq = {i16(40), i16(42), i16(44), i16(46), i16(48)};
            state.accumulator = i32(32);
            state.previousDifference = i32(40);
            initialSamples[c] = i16(8);
        }
    }
    initialSamplesPending = states[0].zeroHistory[0] != NoInitialSamples;
    return true;
}

std::uint32_t AdpcmDecoder::BlockOffset(const AdpcmHeader& header, std::uint32_t block) {
    const std::uint32_t bits = BitsPerCode(header.sixBit);
    const std::uint32_t blockSize = bits * header.codesPerBlock / 8 + 1;
    return static_cast<std::uint32_t>(HeaderSize) +
           (block / header.blocksPerGroup + 1) * static_cast<std::uint32_t>(ChannelHeaderSize) *
               header.channels +
           block * blockSize;
}

std::size_t AdpcmDecoder::FrameBytes(std::uint32_t channels, bool sixBit, std::uint32_t bitOffset) {
    return (static_cast<std::size_t>(channels) * BitsPerCode(sixBit) + bitOffset + 31) / 32 * 4;
}

bool AdpcmDecoder::DecodeFrame(const std::uint8_t* bytes, std::size_t length, std::uint32_t bitOffset,
                               std::int16_t* out, std::size_t capacity) {
    if (!bytes || !out || channels == 0 || channels > MaxChannels || capacity < channels || bitOffset >= 32 ||
        length < FrameBytes(channels, sixBit, bitOffset))
        return false;
    const std::uint32_t bits = BitsPerCode(sixBit);
    const std::uint32_t invalid = sixBit ? 63 : 15;
    std::array<std::uint32_t, MaxChannels> codes{};
    for (std::uint32_t c = 0; c < channels; ++c) {
        codes[c] = ReadCode(bytes, bitOffset + c * bits, bits);
        if (codes[c] == invalid)
            return false;
    }
    for (std::uint32_t c = 0; c < channels; ++c)
        out[c] = Low16(DecodeCode(codes[c], states[c]));
    if (midSide) {
        const std::int32_t mid = out[0];
        const std::int32_t side = out[1];
        out[0] = static_cast<std::int16_t>(Clamp16(mid + side));
        out[1] = static_cast<std::int16_t>(Clamp16(mid - side));
    }
    if (initialSamplesPending) {
        std::copy_n(initialSamples.begin(), channels, out);
        initialSamplesPending = false;
    }
    return true;
}

std::int32_t AdpcmDecoder::DecodeCode(std::uint32_t code, AdpcmChannelState& state) const {
    const std::int32_t c = static_cast<std::int32_t>(code) - (sixBit ? 31 : 7);
    const std::size_t m = static_cast<std::size_t>(c < 0 ? -c : c);
    if (m >= (sixBit ? LogStep6.size() : LogStep4.size()))
        return 0; // no code of the format gets here: DecodeFrame reads only b bits
    const std::int32_t s = SignOf(c);

    const std::int32_t d = (sixBit ? LogStep6[m] : LogStep4[m]) + state.stepScale;
    std::int32_t dq = 0;
    if (d >= 256 && !(sixBit && d / 256 > 31)) {
        const std::uint32_t shifted =
            static_cast<std::uint32_t>(s * Mantissa[static_cast<std::size_t>(d / 8 % 32)]) << (d / 256 % 32);
        dq = static_cast<std::int32_t>(shifted) >> 10;
    }
    const std::int32_t adaptation = sixBit ? ScaleAdaptation6[m] : ScaleAdaptation4[m];
    state.stepScale = std::clamp((Low16(state.stepScale) * 246 + adaptation) >> 8, 271, 2560);

    if (sixBit) {
        state.accumulator =
            Wrap(static_cast<std::int64_t>(state.accumulator) + state.previousDifference + dq);
        state.previousDifference = dq;
        return state.accumulator;
    }

    // Two-pole, four-zero predictor in Q10.
    std::int64_t zeroSum = 0;
    for (std::size_t k = 0; k < 4; ++k)
        zeroSum += state.b[k] * state.dq[k];
    const std::int32_t sez = Wrap(zeroSum) >> 10;
    const std::int32_t poles = Wrap(static_cast<std::int64_t>(state.a1) * state.sr1 +
                                    static_cast<std::int64_t>(state.a2) * state.sr2) >>
                               10;
    const std::int32_t result = Wrap(static_cast<std::int64_t>(poles) + sez + dq);

    const std::int16_t p = Low16(static_cast<std::int64_t>(sez) + dq);
    const std::int32_t sp = SignOf(p);
    std::int16_t a1 = 0;
    std::int16_t a2 = 0;
    if (p == 0) {
        a1 = Low16((state.a1 * 255) >> 8);
        a2 = Low16((state.a2 * 254) >> 8);
    } else {
        const std::int32_t s1 =
            SignOf(Clamp16(static_cast<std::int64_t>(Clamp16(state.zeroHistory[0])) + state.dq[0]));
        const std::int32_t s2 =
            SignOf(Clamp16(static_cast<std::int64_t>(Clamp16(state.zeroHistory[1])) + state.dq[1]));
        a1 = Low16((state.a1 * 255 + sp * s1 * 3072) >> 8);
        const std::int32_t f = std::clamp<std::int32_t>(Low16(a1 * 4), -2048, 2048);
        const std::int16_t x = Low16(sp * s2 * 1024 - sp * s1 * f);
        a2 = Low16(((x + state.a2 * 127) * 2) >> 8);
    }
    state.a2 = static_cast<std::int16_t>(std::clamp<std::int32_t>(a2, -768, 768));
    const std::int32_t a1Bound = Clamp16(Clamp16(a1 + a2 + 31807) - (a2 + 31807));
    state.a1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(a1Bound, state.a2 - 960, 960 - state.a2));

    const std::int32_t sd = SignOf(Low16(dq));
    for (std::size_t k = 0; k < 4; ++k)
        state.b[k] = static_cast<std::int16_t>(
            Clamp16(sd * SignOf(state.dq[k]) * 2048 + Low16(state.b[k] * 255)) >> 8);

    state.sr2 = state.sr1;
    state.sr1 = Low16(result);
    for (std::size_t k = 4; k > 0; --k)
        state.dq[k] = state.dq[k - 1];
    state.dq[0] = Low16(dq);
    state.zeroHistory[1] = state.zeroHistory[0];
    state.zeroHistory[0] = sez;
    return result;
}

} // namespace Engine::Audio::Decode
