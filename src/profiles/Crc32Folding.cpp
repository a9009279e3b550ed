// CRC-32 by carry-less multiplication: four 128-bit lanes are folded forward 512 bits at a time, then
// into one lane, then to 64 and 32 bits, with the constants of the reflected polynomial 0xEDB88320
// (x^n mod P for the fold distances, and P with its Barrett quotient for the last step). The code is
// compiled for PCLMULQDQ and SSE4.1 through a target attribute only, so the rest of the engine keeps
// the baseline instruction set and the caller checks the processor first.
#include "core/platform/ProcessorFeatures.h"
#include "profiles/Crc32Methods.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Engine::Saves::Crc32Methods {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Fold by 512 bits (four lanes).
constexpr std::uint64_t Fold512Low = 0x0154442BD4;
constexpr std::uint64_t Fold512High = 0x01C6E41596;
// Fold by 128 bits (one lane).
constexpr std::uint64_t Fold128Low = 0x01751997D0;
constexpr std::uint64_t Fold128High = 0x00CCAA009E;
// 64 to 32 bits.
constexpr std::uint64_t Fold64 = 0x0163CD6124;
// The polynomial and its Barrett quotient, both bit-reflected.
constexpr std::uint64_t Polynomial = 0x01DB710641;
constexpr std::uint64_t BarrettQuotient = 0x01F7011641;

constexpr std::size_t Round = 64;

__attribute__((target("pclmul,sse4.1"))) __m128i Load(const std::uint8_t* data) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// lane x^128 forward by the constants' distance, plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) __m128i FoldInto(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Whole 16-byte blocks only, at least one round of 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(std::uint32_t crc, const std::uint8_t* data,
                                                                  std::size_t length) {
    __m128i lane0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i lane1 = Load(data + 16);
    __m128i lane2 = Load(data + 32);
    __m128i lane3 = Load(data + 48);
    data += Round;
    length -= Round;

    const __m128i fold512 =
        _mm_set_epi64x(static_cast<long long>(Fold512High), static_cast<long long>(Fold512Low));
    while (length >= Round) {
        lane0 = FoldInto(lane0, fold512, Load(data));
        lane1 = FoldInto(lane1, fold512, Load(data + 16));
        lane2 = FoldInto(lane2, fold512, Load(data + 32));
        lane3 = FoldInto(lane3, fold512, Load(data + 48));
        data += Round;
        length -= Round;
    }

    const __m128i fold128 =
        _mm_set_epi64x(static_cast<long long>(Fold128High), static_cast<long long>(Fold128Low));
    __m128i lane = FoldInto(lane0, fold128, lane1);
    lane = FoldInto(lane, fold128, lane2);
    lane = FoldInto(lane, fold128, lane3);
    while (length >= 16) {
        lane = FoldInto(lane, fold128, Load(data));
        data += 16;
        length -= 16;
    }

    // 128 to 64 bits, then 64 to 32 bits.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    lane = _mm_xor_si128(_mm_srli_si128(lane, 8), _mm_clmulepi64_si128(lane, fold128, 0x10));
    const __m128i fold64 = _mm_set_epi64x(0, static_cast<long long>(Fold64));
    lane = _mm_xor_si128(_mm_srli_si128(lane, 4),
                         _mm_clmulepi64_si128(_mm_and_si128(lane, low32), fold64, 0x00));

    // Barrett reduction to the 32-bit remainder.
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(BarrettQuotient), static_cast<long long>(Polynomial));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(lane, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(lane, quotient), 1));
}

} // namespace

bool FoldingSupported() {
    const Engine::Platform::ProcessorFeatures& processor = Engine::Platform::Processor();
    return processor.pclmul && processor.sse41;
}

std::uint32_t Folding(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    if (length < Round)
        return Tables(crc, data, length);
    const std::size_t blocks = length & ~static_cast<std::size_t>(15);
    crc = FoldBlocks(crc, data, blocks);
    return Tables(crc, data + blocks, length - blocks);
}

#else

bool FoldingSupported() {
    return false;
}

std::uint32_t Folding(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return Tables(crc, data, length);
}

#endif

} // namespace Engine::Saves::Crc32Methods
