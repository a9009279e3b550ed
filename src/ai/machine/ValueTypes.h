// The script machine's 29 value types: their codes and sizes, their copy classes, the copy by class
// (which resolves the symbolic object references), the two conversions every operator and native uses,
// and the two designated objects.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace Engine::AI {

inline constexpr int TypeCount = 29;

// Type indexes the machine itself names.
namespace Type {
inline constexpr std::uint16_t Bool = 0;
inline constexpr std::uint16_t Int = 1;
inline constexpr std::uint16_t Float = 2;
inline constexpr std::uint16_t Vec3 = 3;
inline constexpr std::uint16_t String = 4;
inline constexpr std::uint16_t ObjectRef = 6;
inline constexpr std::uint16_t Record = 7;
inline constexpr std::uint16_t StringRef = 10;
} // namespace Type

// The value type table, by type index: the type code in the low 16 bits and the size in bytes in the high
// 16 bits. Sizes decide strides and extents; the classes below decide how many bytes a copy moves.
extern std::array<std::int32_t, TypeCount> TypeTable;

inline std::uint32_t TypeSize(std::uint32_t index) {
    return index < TypeCount ? static_cast<std::uint32_t>(TypeTable[index]) >> 16 : 0;
}
inline std::uint16_t TypeCode(std::uint32_t index) {
    return index < TypeCount ? static_cast<std::uint16_t>(TypeTable[index] & 0xFFFF) : 0;
}

enum class ValueClass : std::uint8_t { Word, ObjectRef, Pair, Vec3, Record };

inline constexpr std::array<ValueClass, TypeCount> TypeClasses = {
    ValueClass::Word, ValueClass::Word,      ValueClass::Word,   ValueClass::Vec3, ValueClass::Word,
    ValueClass::Word, ValueClass::ObjectRef, ValueClass::Record, ValueClass::Word, ValueClass::Word,
    ValueClass::Pair, ValueClass::Word,      ValueClass::Word,   ValueClass::Word, ValueClass::Word,
    ValueClass::Word, ValueClass::Pair,      ValueClass::Vec3,   ValueClass::Vec3, ValueClass::Vec3,
    ValueClass::Vec3, ValueClass::Vec3,      ValueClass::Vec3,   ValueClass::Vec3, ValueClass::Vec3,
    ValueClass::Vec3, // index 25: size 4, yet a copy moves 12 bytes
    ValueClass::Vec3, ValueClass::Word,      ValueClass::Pair,
};

constexpr std::uint32_t ClassBytes(ValueClass c) {
    switch (c) {
    case ValueClass::Pair:
        return 8;
    case ValueClass::Vec3:
        return 12;
    case ValueClass::Record:
        return 52;
    default:
        return 4;
    }
}

// Bytes a copy of a type moves; 0 for an index of 29 or more.
inline std::uint32_t CopyBytes(std::uint32_t index) {
    return index < TypeCount ? ClassBytes(TypeClasses[index]) : 0;
}

// The largest value any copy moves.
inline constexpr std::uint32_t LargestValue = 52;

// The symbolic object_ref values resolved (what a copy stores for the value).
std::uint32_t ResolveObjectRef(std::uint32_t value);

// Copies one value by the class of its type; an object_ref of 1 or 2 becomes the token in designated slot
// 0 or 1, and 3, in Caldreth only, the token of the current object. Nothing is copied for an index of 29
// or more. Source and destination may be the same.
void CopyWideValue(ValueClass valueClass, const void* source, void* destination);
inline void CopyValueByType(std::uint16_t type, const void* source, void* destination) {
    if (type >= TypeCount) [[unlikely]]
        return;
    const ValueClass valueClass = TypeClasses[type];
    if (valueClass == ValueClass::Word) [[likely]] {
        std::uint32_t word;
        std::memcpy(&word, source, 4);
        std::memcpy(destination, &word, 4);
        return;
    }
    CopyWideValue(valueClass, source, destination);
}

// Conversions of a 4-byte value. Rounded: the float to the nearest integer, ties to even, through a
// double, kept to its low 32 bits; NaN, the infinities and values beyond the 64-bit range give 0 (the low
// bits of the processor's out-of-range result). Widened: the signed int as a float.
std::int32_t RoundToInt32(float value);
inline float Widen(std::int32_t value) {
    return static_cast<float>(value);
}

// The conversions the natives name: "truncated" (toward zero through 64 bits; NaN and values beyond the
// 64-bit range give 0), "wrapped" (the low 32 bits), "low byte", and a float stored only when finite.
inline std::int64_t TruncToInt64OrZero(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(value);
}
inline std::uint32_t WrapToUInt32(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}
inline std::uint8_t ToByte(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

inline float AsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Two object tokens: slot 0 holds the player object. object_ref values 1 and 2 stand for them.
struct DesignatedObjects {
    std::uint32_t slot[2] = {0, 0};
};
extern DesignatedObjects Designated;

} // namespace Engine::AI
