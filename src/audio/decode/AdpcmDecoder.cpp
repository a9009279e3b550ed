#include "audio/decode/AdpcmDecoder.h"

#include "core/LittleEndian.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}
std::int32_t Clamp16(std::int32_t value) {
    return std::clamp<std::int32_t>(value, -32768, 32767);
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

// 32-bit two's complement arithmetic, as the coder was written for.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapProduct(std::int16_t a, std::int16_t b) {
    return static_cast<std::int32_t>(a) * b; // at most 2^30 in magnitude
}

// The quantised difference and the step scale's adaptation shared by both code widths. The step scale
// read from a channel header may be any 32-bit value, so the log step is added in 32-bit two's complement.
template <bool SixBit> std::int32_t AdpcmDifference(std::int32_t c, std::size_t m, AdpcmChannelState& state) {
    const std::int32_t d = WrapAdd(SixBit ? LogStep6[m] : LogStep4[m], state.stepScale);
    std::int32_t dq = 0;
    if (d >= 256 && !(SixBit && (d >> 8) > 31)) {
        const std::int32_t mantissa = Mantissa[static_cast<std::size_t>((d >> 3) & 31)];
        const std::uint32_t shifted = static_cast<std::uint32_t>(c < 0 ? -mantissa : mantissa)
                                      << ((d >> 8) & 31);
        dq = static_cast<std::int32_t>(shifted) >> 10;
    }
    const std::int32_t adaptation = SixBit ? ScaleAdaptation6[m] : ScaleAdaptation4[m];
    state.stepScale = std::clamp((Low16(state.stepScale) * 246 + adaptation) >> 8, 271, 2560);
    return dq;
}

// One 6-bit code (0 to 62): a double integrator.
[[gnu::always_inline]] inline std::int32_t DecodeCode6(std::uint32_t code, AdpcmChannelState& state) {
    const std::int32_t c = static_cast<std::int32_t>(code) - 31;
    const std::int32_t dq = AdpcmDifference<true>(c, static_cast<std::size_t>(c < 0 ? -c : c), state);
    state.accumulator = WrapAdd(WrapAdd(state.accumulator, state.previousDifference), dq);
    state.previousDifference = dq;
    return state.accumulator;
}

// One 4-bit code (0 to 14): the two-pole, four-zero predictor in Q10. Products of two 16-bit values fit
// 32 bits; their sums wrap in 32 bits as the coder was written for.
[[gnu::always_inline]] inline std::int32_t DecodeCode4(std::uint32_t code, AdpcmChannelState& state) {
    const std::int32_t c = static_cast<std::int32_t>(code) - 7;
    const std::int32_t dq = AdpcmDifference<false>(c, static_cast<std::size_t>(c < 0 ? -c : c), state);

    std::uint32_t zeroSum = 0;
    for (std::size_t k = 0; k < 4; ++k)
        zeroSum += static_cast<std::uint32_t>(WrapProduct(state.b[k], state.dq[k]));
    const std::int32_t sez = static_cast<std::int32_t>(zeroSum) >> 10;
    const std::int32_t poles =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(WrapProduct(state.a1, state.sr1)) +
                                  static_cast<std::uint32_t>(WrapProduct(state.a2, state.sr2))) >>
        10;
    const std::int32_t result = WrapAdd(WrapAdd(poles, sez), dq);

    const std::int16_t p = Low16(WrapAdd(sez, dq));
    std::int16_t a1 = 0;
    std::int16_t a2 = 0;
    if (p == 0) {
        a1 = Low16((state.a1 * 255) >> 8);
        a2 = Low16((state.a2 * 254) >> 8);
    } else {
        // sp x s1 and sp x s2 as signs: negative when the two signs differ. Saturating the sum of the
        // zero history and the difference keeps its sign, so only the history itself is saturated.
        const bool negative1 = (p < 0) != (Clamp16(state.zeroHistory[0]) + state.dq[0] < 0);
        const bool negative2 = (p < 0) != (Clamp16(state.zeroHistory[1]) + state.dq[1] < 0);
        a1 = Low16((state.a1 * 255 + (negative1 ? -3072 : 3072)) >> 8);
        const std::int32_t f = std::clamp<std::int32_t>(Low16(a1 * 4), -2048, 2048);
        const std::int16_t x = Low16((negative2 ? -1024 : 1024) - (negative1 ? -f : f));
        a2 = Low16(((x + state.a2 * 127) * 2) >> 8);
    }
    state.a2 = static_cast<std::int16_t>(std::clamp<std::int32_t>(a2, -768, 768));
    const std::int32_t a1Bound = Clamp16(Clamp16(a1 + a2 + 31807) - (a2 + 31807));
    state.a1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(a1Bound, state.a2 - 960, 960 - state.a2));

    const bool dqNegative = Low16(dq) < 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::int32_t step = dqNegative != (state.dq[k] < 0) ? -2048 : 2048;
        state.b[k] = static_cast<std::int16_t>(Clamp16(step + Low16(state.b[k] * 255)) >> 8);
    }

    state.sr2 = state.sr1;
    state.sr1 = Low16(result);
    for (std::size_t k = 4; k > 0; --k)
        state.dq[k] = state.dq[k - 1];
    state.dq[0] = Low16(dq);
    state.zeroHistory[1] = state.zeroHistory[0];
    state.zeroHistory[0] = sez;
    return result;
}

// Codes taken most significant bit first from little-endian 32-bit words. A word is loaded only when a
// code needs its bits, so a frame never reads beyond the words that hold it.
class AdpcmBitReader {
public:
    AdpcmBitReader(const std::uint8_t* bytes, std::uint32_t bitOffset)
        : next_(bytes + 4), cache_(static_cast<std::uint64_t>(LoadU32(bytes)) << (32 + bitOffset)),
          available_(32 - bitOffset) {}

    [[gnu::always_inline]] std::uint32_t Take(std::uint32_t bits) {
        if (available_ < bits) {
            cache_ |= static_cast<std::uint64_t>(LoadU32(next_)) << (32 - available_);
            next_ += 4;
            available_ += 32;
        }
        const auto code = static_cast<std::uint32_t>(cache_ >> (64 - bits));
        cache_ <<= bits;
        available_ -= bits;
        return code;
    }

    // Whether the next code starts a word: then Words gives the bytes from that word on, and TakeWords
    // moves past whole words of them.
    bool AtWordStart() const { return available_ % 32 == 0; }
    const std::uint8_t* Words() const { return available_ != 0 ? next_ - 4 : next_; }
    void TakeWords(std::size_t count) {
        next_ = Words() + 4 * count;
        cache_ = 0;
        available_ = 0;
    }

private:
    const std::uint8_t* next_;
    std::uint64_t cache_;
    std::uint32_t available_;
};

// Whether a word holds the 4-bit code 15 in any of its eight places.
bool HoldsCode15(std::uint32_t word) {
    return (word & word >> 1 & word >> 2 & word >> 3 & 0x11111111u) != 0;
}

// The bounds every 4-bit channel state keeps once it has decoded a few codes, whatever its header held:
// the step scale within 271..2560, a2 within -768..768 and a1 within a2 - 960..960 - a2, the zero
// coefficients within -128..127, the differences dq1 to dq4 within 15712 (1964 shifted left by 13, right
// by 10) and the zero-section history within 16 bits. Inside them no sum or product wraps, no 16-bit
// truncation changes a value, only the code 7 gives a zero difference and the saturations that can act
// are the ones SteadyZeros4 and SteadyPoles4 keep, so the steady step computes DecodeCode4's results in
// plain 32-bit arithmetic.
// The zero-section history and the difference of a step enter the next two steps only through the sign of
// their sum, which is that step's p, so the channel keeps p1 and p2 instead.
struct SteadyChannel4 {
    std::size_t scale; // the step scale less 271, the steady tables' column
    std::int32_t a1, a2, sr1, sr2, p1, p2;
#if defined(__SSE2__)
    __m128i b;  // b1 to b4 in the high bytes of their lanes (low bytes 0), then lanes no sum reads
    __m128i dq; // dq1 to dq5, then values the zeros cancel
#else
    std::array<std::int32_t, 4> b;
    std::array<std::int32_t, 5> dq;
#endif
};

bool IsSteady4(const AdpcmChannelState& s) {
    constexpr std::int32_t LargestDifference = 15712;
    const auto within = [](std::int32_t v, std::int32_t low, std::int32_t high) {
        return v >= low && v <= high;
    };
    bool steady = within(s.stepScale, 271, 2560) && within(s.a2, -768, 768) &&
                  within(s.a1, s.a2 - 960, 960 - s.a2) && within(s.zeroHistory[0], -32768, 32767) &&
                  within(s.zeroHistory[1], -32768, 32767);
    // A zero coefficient is at most 127 once updated; 128 only comes from a header.
    for (std::size_t k = 0; k < 4; ++k)
        steady =
            steady && within(s.b[k], -128, 127) && within(s.dq[k], -LargestDifference, LargestDifference);
    return steady;
}

SteadyChannel4 ToSteady(const AdpcmChannelState& s) {
    const auto column = static_cast<std::size_t>(s.stepScale - 271);
    SteadyChannel4 steady{
        column, s.a1, s.a2, s.sr1, s.sr2, s.zeroHistory[0] + s.dq[0], s.zeroHistory[1] + s.dq[1], {}, {}};
#if defined(__SSE2__)
    steady.b = _mm_slli_epi16(_mm_setr_epi16(s.b[0], s.b[1], s.b[2], s.b[3], 0, 0, 0, 0), 8);
    steady.dq = _mm_setr_epi16(s.dq[0], s.dq[1], s.dq[2], s.dq[3], s.dq[4], 0, 0, 0);
#else
    std::copy(s.b.begin(), s.b.end(), steady.b.begin());
    std::copy(s.dq.begin(), s.dq.end(), steady.dq.begin());
#endif
    return steady;
}

void FromSteady(const SteadyChannel4& s, AdpcmChannelState& state) {
    state.stepScale = static_cast<std::int32_t>(s.scale) + 271;
    state.a1 = static_cast<std::int16_t>(s.a1);
    state.a2 = static_cast<std::int16_t>(s.a2);
    state.sr1 = static_cast<std::int16_t>(s.sr1);
    state.sr2 = static_cast<std::int16_t>(s.sr2);
#if defined(__SSE2__)
    alignas(16) std::array<std::int16_t, 8> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), _mm_srai_epi16(s.b, 8));
    std::copy_n(lanes.begin(), 4, state.b.begin());
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), s.dq);
    std::copy_n(lanes.begin(), 5, state.dq.begin());
#else
    for (std::size_t k = 0; k < 4; ++k)
        state.b[k] = static_cast<std::int16_t>(s.b[k]);
    for (std::size_t k = 0; k < 5; ++k)
        state.dq[k] = static_cast<std::int16_t>(s.dq[k]);
#endif
    state.zeroHistory = {s.p1 - state.dq[0], s.p2 - state.dq[1]};
}

// The zero section's sum b1 x dq1 + ... + b4 x dq4 over 1024, rounded down. With b scaled by 256 the sum
// stays below 4 x 128 x 15712 x 256 < 2^31.
[[gnu::always_inline]] inline std::int32_t SteadyZeroSum(const SteadyChannel4& s) {
#if defined(__SSE2__)
    const __m128i pairs = _mm_madd_epi16(s.b, s.dq);
    return _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x55))) >> 18;
#else
    return (s.b[0] * s.dq[0] + s.b[1] * s.dq[1] + s.b[2] * s.dq[2] + s.b[3] * s.dq[3]) >> 10;
#endif
}

// Each bk moves by 2048 / 256 towards the sign agreement of dq and dqk; then the differences shift.
// stepByDq is the step's four lanes for a history of non-negative differences: 2048 where dq >= 0, -2048
// where dq < 0.
[[gnu::always_inline]] inline void SteadyZeroUpdate(SteadyChannel4& s, std::int32_t dq,
                                                    [[maybe_unused]] const std::uint64_t& stepByDq) {
#if defined(__SSE2__)
    // The step is 2048 less 4096 where the signs differ, so its high byte is 8 or -8 and its low byte 0: a
    // negative dqk turns the high byte's top four bits, which takes 8 to -8 and back.
    const __m128i shifted = _mm_insert_epi16(_mm_slli_si128(s.dq, 2), dq, 0);
    const __m128i turn = _mm_and_si128(_mm_srai_epi16(s.dq, 15), _mm_set1_epi16(-4096));
    const __m128i step = _mm_xor_si128(turn, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stepByDq)));
    // For b within -128..127, saturate(b x 255 + 8 x 256 x e) / 256 (e = 1 or -1, rounded down) is
    // b + 8 x e less 1 where b > 0, cut to -128..127: the high bytes' own saturating add, with no multiply
    // on the chain from one code to the next.
    const __m128i positive = _mm_cmpgt_epi8(s.b, _mm_setzero_si128());
    s.b = _mm_adds_epi8(_mm_add_epi8(s.b, positive), step);
    s.dq = shifted;
#else
    for (std::size_t k = 0; k < 4; ++k) {
        const std::int32_t step = (dq < 0) != (s.dq[k] < 0) ? -2048 : 2048;
        s.b[k] = std::clamp(step + s.b[k] * 255, -32768, 32767) >> 8;
    }
    for (std::size_t k = 4; k > 0; --k)
        s.dq[k] = s.dq[k - 1];
    s.dq[0] = dq;
#endif
}

// A table by |c| laid out by the code itself, c = code - center.
template <std::size_t Codes, std::size_t Magnitudes>
constexpr std::array<std::int32_t, Codes> ByCode(const std::array<std::int32_t, Magnitudes>& byMagnitude,
                                                 std::int32_t center) {
    std::array<std::int32_t, Codes> table{};
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(Codes); ++code)
        table[static_cast<std::size_t>(code)] =
            byMagnitude[static_cast<std::size_t>(code < center ? center - code : code - center)];
    return table;
}

// The sign of c by code, 0 for c = 0.
template <std::size_t Codes> constexpr std::array<std::int32_t, Codes> SignByCode(std::int32_t center) {
    std::array<std::int32_t, Codes> table{};
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(Codes); ++code)
        table[static_cast<std::size_t>(code)] = code < center ? -1 : code > center ? 1 : 0;
    return table;
}

// The 6-bit tables by code (0 to 62).
constexpr std::array<std::int32_t, 63> CodeLogStep6 = ByCode<63>(LogStep6, 31);
constexpr std::array<std::int32_t, 63> CodeAdaptation6 = ByCode<63>(ScaleAdaptation6, 31);
constexpr std::array<std::int32_t, 63> CodeSign6 = SignByCode<63>(31);

// The 4-bit difference of a steady channel by code and step scale, both signs of c and the code 7 (whose
// difference is 0) in one table: a code's row starts where its log step plus the lowest steady step scale
// falls, and the step scale less 271 is the column. The shift of a negative mantissa rounds down, so the two
// signs are tabled apart. The adapted step scale likewise, less 271, in a row by |c|.
constexpr std::int32_t SteadyLowestD4 = 8 + 271;
constexpr std::int32_t SteadyDSpan4 = 850 + 2560 - SteadyLowestD4 + 1;
constexpr std::int32_t SteadyScaleSpan4 = 2560 - 271 + 1;

// The tables in one object. What the pole update of a steady step takes from the signs of p and of the two
// p before it: the pull of a1 (3072 / 256 towards agreement), the sign by which a1 enters a2's pull, and
// a2's own pull; all 0 when p is 0. Index: bit 0 the sign of p, bit 1 of the p before, bit 2 of the one
// before that (1 = negative), or 8 for p = 0. The differences: positive c, negative c, then zeros for the
// code 7.
struct SteadyTables4 {
    std::array<std::int32_t, 9> a1Target;
    std::array<std::int32_t, 9> a1Sign;
    std::array<std::int32_t, 9> a2Target;
    std::array<std::int16_t, 3 * SteadyDSpan4> differences;
    // The adapted step scale by |c| and steady step scale: one load on the step scale's chain from code to
    // code, where the multiply, shift and two clamps took several steps.
    std::array<std::uint16_t, 8 * SteadyScaleSpan4> scales;
};
static_assert(SteadyDSpan4 >= SteadyScaleSpan4, "the code 7 reads zeros at every steady step scale");

constexpr SteadyTables4 MakeSteadyTables4() {
    SteadyTables4 tables{};
    for (std::int32_t negative = 0; negative < 2; ++negative)
        for (std::int32_t d = SteadyLowestD4; d < SteadyLowestD4 + SteadyDSpan4; ++d) {
            const std::int32_t mantissa = Mantissa[static_cast<std::size_t>((d >> 3) & 31)];
            const std::uint32_t shifted = static_cast<std::uint32_t>(negative != 0 ? -mantissa : mantissa)
                                          << (d >> 8);
            tables.differences[static_cast<std::size_t>(negative * SteadyDSpan4 + d - SteadyLowestD4)] =
                static_cast<std::int16_t>(static_cast<std::int32_t>(shifted) >> 10);
        }
    for (std::size_t m = 0; m < 8; ++m)
        for (std::int32_t scale = 271; scale <= 2560; ++scale)
            tables.scales[m * SteadyScaleSpan4 + static_cast<std::size_t>(scale - 271)] =
                static_cast<std::uint16_t>(std::clamp((scale * 246 + ScaleAdaptation4[m]) >> 8, 271, 2560) -
                                           271);
    for (std::uint32_t signs = 0; signs < 8; ++signs) {
        const bool negative1 = (signs & 1) != ((signs >> 1) & 1);
        const bool negative2 = (signs & 1) != ((signs >> 2) & 1);
        tables.a1Target[signs] = negative1 ? -3072 : 3072;
        tables.a1Sign[signs] = negative1 ? 1 : -1;
        tables.a2Target[signs] = negative2 ? -1024 : 1024;
    }
    return tables;
}
constexpr SteadyTables4 Steady4 = MakeSteadyTables4();

// Each code's rows of the steady tables, so that a step reads its difference and its next step scale from
// a row at the step scale's column.
struct SteadyRows4 {
    std::array<const std::int16_t*, 16> differences;
    std::array<const std::uint16_t*, 16> scales;
    std::array<std::uint64_t, 16> zeroSteps; // SteadyZeroUpdate's steps by the sign of the code's dq
};
constexpr SteadyRows4 MakeSteadyRows4() {
    SteadyRows4 rows{};
    for (std::int32_t code = 0; code < 16; ++code) {
        // The code 15 never reaches a steady step; its rows are the code 7's.
        const std::int32_t c = code == 15 ? 0 : code - 7;
        const std::int32_t m = c < 0 ? -c : c;
        const std::int32_t start =
            c == 0 ? 2 * SteadyDSpan4
                   : (c < 0 ? SteadyDSpan4 : 0) + LogStep4[static_cast<std::size_t>(m)] - 8;
        rows.differences[static_cast<std::size_t>(code)] = Steady4.differences.data() + start;
        rows.scales[static_cast<std::size_t>(code)] = Steady4.scales.data() + m * SteadyScaleSpan4;
        rows.zeroSteps[static_cast<std::size_t>(code)] =
            c < 0 ? 0xF800F800F800F800ull : 0x0800080008000800ull;
    }
    return rows;
}
constexpr SteadyRows4 SteadyRows = MakeSteadyRows4();

// A 6-bit channel whose step scale is within 271..2560, as it is after its first code: the log step
// never wraps and never reaches the shift of 32, so DecodeCode6 needs neither test.
bool IsSteady6(const AdpcmChannelState& s) {
    return s.stepScale >= 271 && s.stepScale <= 2560;
}

[[gnu::always_inline]] inline std::int32_t SteadyStep6(std::uint32_t code, AdpcmChannelState& s) {
    const std::int32_t d = CodeLogStep6[code] + s.stepScale;
    const std::int32_t mantissa = Mantissa[static_cast<std::size_t>((d >> 3) & 31)] * CodeSign6[code];
    const std::int32_t shifted =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(mantissa) << ((d >> 8) & 31)) >> 10;
    const std::int32_t dq = d >= 256 ? shifted : 0;
    s.stepScale = std::clamp((s.stepScale * 246 + CodeAdaptation6[code]) >> 8, 271, 2560);
    s.accumulator = WrapAdd(WrapAdd(s.accumulator, s.previousDifference), dq);
    s.previousDifference = dq;
    return s.accumulator;
}

// A clamp kept as two branches rather than selects: the coefficients stay on one side of their bounds for
// long runs, and a predicted branch takes the bound off the chain from one sample to the next.
[[gnu::always_inline]] inline std::int32_t Bound(std::int32_t v, std::int32_t low, std::int32_t high) {
    if (v > high) [[unlikely]] {
        v = high;
        asm volatile("");
    }
    if (v < low) [[unlikely]] {
        v = low;
        asm volatile("");
    }
    return v;
}

// The sign bits of a channel's last two p, the last in bit 0, as the pole steps' index carries them.
std::uint32_t SignBits4(const SteadyChannel4& s) {
    return static_cast<std::uint32_t>(s.p1) >> 31 | (static_cast<std::uint32_t>(s.p2) >> 31) << 1;
}

// The zero section of a steady step: the code's difference at the step scale, the scale adapted, b and
// the differences moved on; p = sez + dq, which the poles do not feed back into.
[[gnu::always_inline]] inline std::int32_t SteadyZeros4(std::uint32_t code, SteadyChannel4& s) {
    const std::int32_t dq = SteadyRows.differences[code][s.scale];
    s.scale = SteadyRows.scales[code][s.scale];
    const std::int32_t p = SteadyZeroSum(s) + dq;
    SteadyZeroUpdate(s, dq, SteadyRows.zeroSteps[code]);
    return p;
}

#if defined(__SSE2__)
// SteadyZeros4 without its sum and p: the products of the step's zero sum added in pairs, in lanes 0 and
// 1 (lanes 2 and 3 are 0), for words that add many steps' sums at once.
[[gnu::always_inline]] inline __m128i SteadyZeroPairs4(std::uint32_t code, SteadyChannel4& s) {
    const std::int32_t dq = SteadyRows.differences[code][s.scale];
    s.scale = SteadyRows.scales[code][s.scale];
    const __m128i pairs = _mm_madd_epi16(s.b, s.dq);
    SteadyZeroUpdate(s, dq, SteadyRows.zeroSteps[code]);
    return pairs;
}

// The zero sums of four steps from their SteadyZeroPairs4, in the order given, as SteadyZeroSum gives them.
[[gnu::always_inline]] inline __m128i FourZeroSums(__m128i first, __m128i second, __m128i third,
                                                   __m128i fourth) {
    const __m128i low = _mm_unpacklo_epi32(first, second);
    const __m128i high = _mm_unpacklo_epi32(third, fourth);
    return _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high)), 18);
}
#endif

// What the pole update of a steady step takes from the signs of its p and of the two p before it: the pull
// of a1, the sign by which a1 enters a2's pull, and the pull of a2 (Steady4's rows).
struct PolePulls4 {
    std::int32_t a1Target, a1Sign, a2Target;
};

// The pole section of a steady step for its p and its pulls: the sample, and a1, a2 and the sample history
// moved on.
// a1 x 255 + t over 256 is a1 + (t - a1) / 256, and a2 x 127 + t over 128 is a2 + (t - a2) / 128, both
// rounded down; with p = 0 both t are 0 (a2 x 254 / 256 rounds down as a2 - a2 / 128 does), which the
// pulls for p = 0 give. Within the bounds the saturation of a1 + a2 + 31807 never cuts deeper than the
// clamp to 960 - a2 that follows it (checked over every a1 and a2 the bounds allow), so only that clamp
// remains.
// The usual step tests only |a1| <= 512 and |a2| <= 448: then 4 x a1 needs no clamp, a2 is inside its
// bounds and |a1| <= 512 <= 960 - |a2|, so a1 is inside its own. Each of the four other cases clamps
// what it must on a path of its own; together they decide what the full clamps would.
[[gnu::always_inline]] inline std::int32_t SteadyPolesWith(std::int32_t p, PolePulls4 pulls,
                                                           SteadyChannel4& s) {
    const std::int32_t result = ((s.a1 * s.sr1 + s.a2 * s.sr2) >> 10) + p;
    const std::int32_t a1 = s.a1 + ((pulls.a1Target - s.a1) >> 8);
    s.sr2 = s.sr1;
    s.sr1 = Low16(result);
    // a2 pulled towards its target and by f, which is 4 x a1 cut to -2048..2048.
    const auto pullA2 = [&](std::int32_t f) {
        return s.a2 + ((pulls.a2Target + f * pulls.a1Sign - s.a2) >> 7);
    };
    const auto boundBoth = [&](std::int32_t a2) {
        s.a2 = Bound(a2, -768, 768);
        s.a1 = Bound(a1, s.a2 - 960, 960 - s.a2);
    };
    // Each case's path differs from the others', so that the compiler keeps them as separate predicted
    // branches rather than range tests, which take more instructions.
    if (a1 > 512) [[unlikely]] {
        boundBoth(pullA2(2048));
        return result;
    }
    if (a1 < -512) [[unlikely]] {
        boundBoth(pullA2(-2048));
        return result;
    }
    const std::int32_t a2 = pullA2(a1 * 4);
    if (a2 > 448) [[unlikely]] {
        s.a2 = std::min(a2, 768);
        s.a1 = Bound(a1, s.a2 - 960, 960 - s.a2);
        return result;
    }
    if (a2 < -448) [[unlikely]] {
        s.a2 = std::max(a2, -768);
        s.a1 = Bound(a1, s.a2 - 960, 960 - s.a2);
        return result;
    }
    s.a2 = a2;
    s.a1 = a1;
    return result;
}

// The pole section of a steady step for its p, its pulls read from Steady4's rows. signs carries the sign
// bits of the channel's p (SignBits4) and takes this one's.
[[gnu::always_inline]] inline std::int32_t SteadyPoles4(std::int32_t p, std::uint32_t& signs,
                                                        SteadyChannel4& s) {
    signs = (signs << 1 & 6) | static_cast<std::uint32_t>(p) >> 31;
    // A predicted branch rather than a select: p is 0 for long runs in silence and seldom otherwise.
    std::size_t row = signs;
    if (p == 0) [[unlikely]] {
        row = 8;
        asm volatile("");
    }
    return SteadyPolesWith(p, {Steady4.a1Target[row], Steady4.a1Sign[row], Steady4.a2Target[row]}, s);
}

// One steady 4-bit code, frame by frame.
std::int32_t SteadyStep4(std::uint32_t code, SteadyChannel4& s) {
    const std::int32_t p = SteadyZeros4(code, s);
    std::uint32_t signs = SignBits4(s);
    const std::int32_t result = SteadyPoles4(p, signs, s);
    s.p2 = s.p1;
    s.p1 = p;
    return result;
}

// How many of the words come before the first that holds the code 15; four words at a time in SSE2,
// which takes the test out of the decoding loop.
std::size_t WordsWithoutCode15(const std::uint8_t* words, std::size_t count) {
    std::size_t w = 0;
#if defined(__SSE2__)
    const __m128i lowBits = _mm_set1_epi32(0x11111111);
    for (; w + 4 <= count; w += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * w));
        const __m128i allSet = _mm_and_si128(_mm_and_si128(x, _mm_srli_epi32(x, 1)),
                                             _mm_and_si128(_mm_srli_epi32(x, 2), _mm_srli_epi32(x, 3)));
        const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(allSet, lowBits), _mm_setzero_si128());
        if (_mm_movemask_epi8(none) != 0xFFFF)
            break;
    }
#endif
    while (w < count && !HoldsCode15(LoadU32(words + 4 * w)))
        ++w;
    return w;
}

#if defined(__SSE2__)
// The pole pulls of a word's eight steps from their p (16-bit lanes, the last code's in lane 0) and the
// previous word's p, for codes of that many interleaved channels: a lane's p before is the one Channels
// lanes up, and the one before that 2 x Channels up. The lanes of SteadyPolesWith's pulls: a1's target is
// 3072 where p and the p before have the same sign and -3072 where they differ, a1's sign -1 and 1
// likewise, a2's target 1024 or -1024 by p and the p two before; all three 0 where p is 0. The sign of a p
// of 0 is not negative.
template <std::uint32_t Channels> struct PolePullLanes4 {
    __m128i a1Target, a1Sign, a2Target;

    PolePullLanes4(__m128i p, __m128i previousP) {
        const __m128i negative = _mm_srai_epi16(p, 15);
        const __m128i previousNegative = _mm_srai_epi16(previousP, 15);
        const __m128i negative1 = _mm_or_si128(_mm_srli_si128(negative, 2 * Channels),
                                               _mm_slli_si128(previousNegative, 16 - 2 * Channels));
        const __m128i negative2 = _mm_or_si128(_mm_srli_si128(negative, 4 * Channels),
                                               _mm_slli_si128(previousNegative, 16 - 4 * Channels));
        const __m128i differ1 = _mm_xor_si128(negative, negative1);
        const __m128i differ2 = _mm_xor_si128(negative, negative2);
        const __m128i zero = _mm_cmpeq_epi16(p, _mm_setzero_si128());
        // (v ^ m) - m is v where m is 0 and -v where m is -1.
        const auto signed_ = [&](__m128i v, __m128i m) {
            return _mm_andnot_si128(zero, _mm_sub_epi16(_mm_xor_si128(v, m), m));
        };
        a1Sign = signed_(_mm_set1_epi16(-1), differ1);
        a1Target = _mm_mullo_epi16(a1Sign, _mm_set1_epi16(-3072));
        a2Target = signed_(_mm_set1_epi16(1024), differ2);
    }
};

// A word's lanes, the last code's first: its p and its pole pulls. Each p fits 16 bits:
// |sez| <= 4 x 128 x 15712 / 1024 and |dq| <= 15712, 23568 in all.
struct alignas(16) WordLanes4 {
    std::array<std::int16_t, 8> p, a1Target, a1Sign, a2Target;
};

// The zero pass of a word (its four bytes as stored, little-endian: the first code in the high bits of the
// last byte): every code's step scale, difference and zero section, then the word's p and pole pulls into
// its lanes. The word's p, for the pulls of the next.
template <std::uint32_t Channels>
[[gnu::always_inline]] inline __m128i ZeroWord4(const std::uint8_t* word,
                                                std::array<SteadyChannel4, Channels>& s, __m128i previousP,
                                                WordLanes4& lanes) {
    __m128i pairs[8];
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < 8; ++k)
        pairs[k] =
            SteadyZeroPairs4(k % 2 == 0 ? word[3 - k / 2] >> 4 : word[3 - k / 2] & 15u, s[k % Channels]);
    // Each channel's differences, newest first, hold the word's dq; the sums fit 16 bits.
    const __m128i dq = Channels == 1 ? s[0].dq : _mm_unpacklo_epi16(s[Channels - 1].dq, s[0].dq);
    const __m128i p = _mm_add_epi16(_mm_packs_epi32(FourZeroSums(pairs[7], pairs[6], pairs[5], pairs[4]),
                                                    FourZeroSums(pairs[3], pairs[2], pairs[1], pairs[0])),
                                    dq);
    const PolePullLanes4<Channels> pulls(p, previousP);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.p.data()), p);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.a1Target.data()), pulls.a1Target);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.a1Sign.data()), pulls.a1Sign);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.a2Target.data()), pulls.a2Target);
    return p;
}
#endif

// Words of eight 4-bit codes of one or two steady channels, up to count of them or the first word that
// holds an invalid code; the words decoded. Each word runs in two passes: the step scales and the zero
// section give every code's p, whose chain does not pass through the poles, and then the poles give the
// samples from the p. The passes stay apart in the instruction stream, so that the processor overlaps the
// pole pass of one word with the zero pass of another. With SSE2 the zero pass also works out the word's p
// and pole pulls in vector lanes, eight at a time, and runs a word ahead of the poles, which need the whole
// word's lanes.
template <std::uint32_t Channels>
[[gnu::noinline]] std::size_t SteadyWords4(const std::uint8_t* words, std::size_t count, bool midSide,
                                           std::array<SteadyChannel4, Channels>& channels,
                                           std::int16_t* out) {
    std::array<SteadyChannel4, Channels> s = channels;
    count = WordsWithoutCode15(words, count);
#if defined(__SSE2__)
    std::array<WordLanes4, 2> lanes;
    // The signs of the channels' p1 and p2 (which need not fit 16 bits before the first word) where the
    // last word's lanes would hold them.
    alignas(16) std::array<std::int16_t, 8> signs{};
    for (std::uint32_t c = 0; c < Channels; ++c) {
        signs[Channels - 1 - c] = s[c].p1 < 0 ? -1 : 0;
        signs[2 * Channels - 1 - c] = s[c].p2 < 0 ? -1 : 0;
    }
    __m128i previousP = _mm_load_si128(reinterpret_cast<const __m128i*>(signs.data()));
    if (count > 0)
        previousP = ZeroWord4<Channels>(words, s, previousP, lanes[0]);
#else
    std::array<std::uint32_t, Channels> signs;
    for (std::uint32_t c = 0; c < Channels; ++c)
        signs[c] = SignBits4(s[c]);
#endif
    std::size_t w = 0;
    for (; w < count; ++w, out += 8) {
#if defined(__SSE2__)
        if (w + 1 < count)
            previousP = ZeroWord4<Channels>(words + 4 * (w + 1), s, previousP, lanes[(w + 1) & 1]);
        // The passes apart, and the lanes read from memory: taken out of the registers lane by lane they
        // cost more.
        asm volatile("" : : "r"(lanes.data()) : "memory");
        const WordLanes4& word = lanes[w & 1];
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < 8; ++k)
            out[k] = Low16(SteadyPolesWith(word.p[7 - k],
                                           {word.a1Target[7 - k], word.a1Sign[7 - k], word.a2Target[7 - k]},
                                           s[k % Channels]));
#else
        const std::uint32_t word = LoadU32(words + 4 * w);
        std::array<std::int32_t, 8> p;
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < 8; ++k)
            p[k] = SteadyZeros4(word >> (28 - 4 * k) & 15, s[k % Channels]);
        // The passes apart: without this the compiler merges them code by code, which runs slower.
        asm volatile("" : : "r"(p.data()) : "memory");
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < 8; ++k)
            out[k] = Low16(SteadyPoles4(p[k], signs[k % Channels], s[k % Channels]));
        // p1 and p2 as the per-frame step keeps them.
        for (std::uint32_t c = 0; c < Channels; ++c) {
            s[c].p1 = p[8 - Channels + c];
            s[c].p2 = p[8 - 2 * Channels + c];
        }
#endif
        if (Channels == 2 && midSide)
            for (std::size_t f = 0; f < 8; f += 2) {
                const std::int32_t mid = out[f];
                const std::int32_t side = out[f + 1];
                out[f] = static_cast<std::int16_t>(Clamp16(mid + side));
                out[f + 1] = static_cast<std::int16_t>(Clamp16(mid - side));
            }
    }
#if defined(__SSE2__)
    // p1 and p2 as the per-frame step keeps them.
    if (w > 0)
        for (std::uint32_t c = 0; c < Channels; ++c) {
            s[c].p1 = lanes[(w - 1) & 1].p[Channels - 1 - c];
            s[c].p2 = lanes[(w - 1) & 1].p[2 * Channels - 1 - c];
        }
#endif
    channels = s;
    return w;
}

// Frames in a row on copies of the channel states, written back at the end. Channels is the count when
// known at compile time, 0 for any.
template <bool SixBit, std::uint32_t Channels>
std::size_t DecodeFrameRun(const std::uint8_t* bytes, std::uint32_t bitOffset, std::size_t frames,
                           std::uint32_t channelCount, bool midSide,
                           std::array<AdpcmChannelState, AdpcmDecoder::MaxChannels>& states,
                           std::int16_t* out) {
    constexpr std::uint32_t Bits = SixBit ? 6 : 4;
    constexpr std::uint32_t Invalid = SixBit ? 63 : 15;
    constexpr std::size_t Slots = Channels != 0 ? Channels : AdpcmDecoder::MaxChannels;
    const std::uint32_t channels = Channels != 0 ? Channels : channelCount;
    std::array<AdpcmChannelState, Slots> local;
    std::copy_n(states.begin(), channels, local.begin());
    AdpcmBitReader reader(bytes, bitOffset);
    std::array<std::uint32_t, Slots> codes;
    // The codes of the next frame; false for a code no encoder writes.
    const auto readCodes = [&] {
        bool valid = true;
        for (std::uint32_t c = 0; c < channels; ++c) {
            codes[c] = reader.Take(Bits);
            valid &= codes[c] != Invalid;
        }
        return valid;
    };
    const auto finishFrame = [&](std::int16_t* frameOut) {
        if (Channels != 1 && midSide) {
            const std::int32_t mid = frameOut[0];
            const std::int32_t side = frameOut[1];
            frameOut[0] = static_cast<std::int16_t>(Clamp16(mid + side));
            frameOut[1] = static_cast<std::int16_t>(Clamp16(mid - side));
        }
    };
    const auto allSteady = [&] {
        bool steady = true;
        for (std::uint32_t c = 0; c < channels; ++c)
            steady = steady && (SixBit ? IsSteady6(local[c]) : IsSteady4(local[c]));
        return steady;
    };

    std::size_t frame = 0;
    for (; frame < frames && !allSteady(); ++frame) {
        if (!readCodes())
            break;
        std::int16_t* frameOut = out + frame * channels;
        for (std::uint32_t c = 0; c < channels; ++c)
            frameOut[c] = Low16(SixBit ? DecodeCode6(codes[c], local[c]) : DecodeCode4(codes[c], local[c]));
        finishFrame(frameOut);
    }
    if (frame < frames && allSteady()) {
        if constexpr (SixBit) {
            for (; frame < frames; ++frame) {
                if (!readCodes())
                    break;
                std::int16_t* frameOut = out + frame * channels;
                for (std::uint32_t c = 0; c < channels; ++c)
                    frameOut[c] = Low16(SteadyStep6(codes[c], local[c]));
                finishFrame(frameOut);
            }
        } else {
            std::array<SteadyChannel4, Slots> steady;
            for (std::uint32_t c = 0; c < channels; ++c)
                steady[c] = ToSteady(local[c]);
            while (frame < frames) {
                // One or two channels: whole words of valid codes while there are any.
                if constexpr (Channels == 1 || Channels == 2) {
                    constexpr std::size_t WordFrames = 8 / Channels;
                    const std::size_t words = (frames - frame) / WordFrames;
                    if (reader.AtWordStart() && words > 0) {
                        const std::size_t done = SteadyWords4<Channels>(reader.Words(), words, midSide,
                                                                        steady, out + frame * Channels);
                        reader.TakeWords(done);
                        frame += done * WordFrames;
                        if (done == words)
                            continue;
                    }
                }
                if (!readCodes())
                    break;
                std::int16_t* frameOut = out + frame * channels;
                for (std::uint32_t c = 0; c < channels; ++c)
                    frameOut[c] = Low16(SteadyStep4(codes[c], steady[c]));
                finishFrame(frameOut);
                ++frame;
            }
            for (std::uint32_t c = 0; c < channels; ++c)
                FromSteady(steady[c], local[c]);
        }
    }
    std::copy_n(local.begin(), channels, states.begin());
    return frame;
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

std::size_t AdpcmDecoder::DecodeFrames(const std::uint8_t* bytes, std::size_t length, std::uint32_t bitOffset,
                                       std::size_t frames, std::int16_t* out) {
    if (!bytes || !out || channels == 0 || channels > MaxChannels || bitOffset >= 32 || frames == 0)
        return 0;
    const std::size_t frameBits = std::size_t{channels} * BitsPerCode(sixBit);
    // Whole frames inside the bytes, read in whole words.
    frames =
        std::min(frames, (length / 4 * 32 - std::min<std::size_t>(length / 4 * 32, bitOffset)) / frameBits);
    std::size_t done = 0;
    if (initialSamplesPending && frames > 0) {
        if (!DecodeFrame(bytes, length, bitOffset, out, channels))
            return 0;
        done = 1;
        bytes += (bitOffset + frameBits) / 32 * 4;
        bitOffset = static_cast<std::uint32_t>((bitOffset + frameBits) % 32);
    }
    if (done == frames)
        return done;
    std::int16_t* rest = out + done * channels;
    const std::size_t left = frames - done;
    if (channels == 1)
        return done + (sixBit ? DecodeFrameRun<true, 1>(bytes, bitOffset, left, 1, false, states, rest)
                              : DecodeFrameRun<false, 1>(bytes, bitOffset, left, 1, false, states, rest));
    if (channels == 2)
        return done + (sixBit ? DecodeFrameRun<true, 2>(bytes, bitOffset, left, 2, midSide, states, rest)
                              : DecodeFrameRun<false, 2>(bytes, bitOffset, left, 2, midSide, states, rest));
    return done + (sixBit
                       ? DecodeFrameRun<true, 0>(bytes, bitOffset, left, channels, midSide, states, rest)
                       : DecodeFrameRun<false, 0>(bytes, bitOffset, left, channels, midSide, states, rest));
}

std::int32_t AdpcmDecoder::DecodeCode(std::uint32_t code, AdpcmChannelState& state) const {
    const std::uint32_t invalid = sixBit ? 63 : 15;
    if (code >= invalid)
        return 0; // no code of the format gets here: DecodeFrame reads only b bits and refuses the top one
    return sixBit ? DecodeCode6(code, state) : DecodeCode4(code, state);
}

} // namespace Engine::Audio::Decode
