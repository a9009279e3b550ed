// Float-to-integer conversions with a result for every input: truncation toward zero, and for NaN,
// infinities and values outside the target's range the lowest integer of the target (the x86
// "integer indefinite" value), as the games' own conversions give, instead of undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine::Math {

// True when v truncates into a signed 64-bit integer (false for NaN and the infinities).
inline bool FitsInt64(float v) {
    return v > -9223372036854775808.0f && v < 9223372036854775808.0f;
}

inline std::int64_t TruncateToInt64(float v) {
    return FitsInt64(v) ? static_cast<std::int64_t>(v) : std::numeric_limits<std::int64_t>::min();
}

inline std::int32_t TruncateToInt32(float v) {
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<std::int32_t>(v)
                                                   : std::numeric_limits<std::int32_t>::min();
}

// The low 32 bits of the 64-bit truncation: trunc(v) modulo 2^32 for values in range, 0 otherwise.
inline std::uint32_t TruncateToUInt32(float v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncateToInt64(v)));
}

// The low byte of the 64-bit truncation: trunc(v) modulo 256 (a negative value wraps up by 256) for
// values in range, 0 otherwise.
inline std::uint8_t TruncateToByte(float v) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(TruncateToInt64(v)));
}

// std::trunc for every float, without the library call the baseline instruction set needs: a value of
// magnitude 2^23 or more (or NaN, or an infinity) is already whole; the sign of a zero result is kept.
inline float TruncFloat(float v) {
    return std::fabs(v) < 8388608.0f ? std::copysign(static_cast<float>(static_cast<std::int32_t>(v)), v) : v;
}

} // namespace Engine::Math
