/*
 * Holds the value type table, the copies that are more than one plain word, and float rounding.
 * The header's inline copy handles plain words itself and sends the other classes here, where
 * object references are resolved through the designated slots and the current object register.
 */
#include "ai/machine/ValueTypes.h"

#include "ai/machine/Registers.h"
#include "ai/machine/VmHooks.h"
#include "core/AppState.h"

#include <cmath>

namespace Engine::AI {
namespace {

// Entry(37, 12) packs to 0x000C0025, from which TypeSize reads 12 and TypeCode 37.
constexpr std::int32_t Entry(std::uint16_t code, std::uint16_t size) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) | static_cast<std::uint32_t>(size)
                                                                            << 16);
}

} // namespace

// The position is the type index, so the order must agree with TypeClasses and the Type constants:
// Entry(41, 52) stands at 7, Type::Record.
std::array<std::int32_t, TypeCount> TypeTable = {
    Entry(32, 4),   Entry(33, 4),   Entry(34, 4),   Entry(37, 12),  Entry(38, 4),   Entry(39, 4),
    Entry(40, 4),   Entry(41, 52),  Entry(42, 4),   Entry(43, 4),   Entry(44, 8),   Entry(45, 4),
    Entry(46, 4),   Entry(47, 4),   Entry(48, 4),   Entry(49, 4),   Entry(51, 8),   Entry(124, 12),
    Entry(125, 12), Entry(126, 12), Entry(127, 12), Entry(128, 12), Entry(129, 12), Entry(130, 12),
    Entry(131, 12), Entry(132, 4),  Entry(133, 12), Entry(52, 4),   Entry(50, 8),
};

DesignatedObjects Designated;

std::uint32_t ResolveObjectRef(std::uint32_t value) {
    if (value == 1)
        return Designated.slot[0];
    if (value == 2)
        return Designated.slot[1];
    // In other games 3 passes through unchanged, like an ordinary token.
    if (value == 3 && Core::CurrentGame() == 2)
        return ObjectTokenOf(Regs.currentObject);
    return value;
}

void CopyWideValue(ValueClass valueClass, const void* source, void* destination) {
    switch (valueClass) {
    case ValueClass::Word:
        std::memmove(destination, source, 4);
        return;
    // The copy stores the resolved token, so a later change of the designated slots doesn't affect
    // values already copied.
    case ValueClass::ObjectRef: {
        std::uint32_t value;
        std::memcpy(&value, source, 4);
        value = ResolveObjectRef(value);
        std::memcpy(destination, &value, 4);
        return;
    }
    case ValueClass::Pair:
        std::memmove(destination, source, 8);
        return;
    case ValueClass::Vec3:
        std::memmove(destination, source, 12);
        return;
    case ValueClass::Record:
        std::memmove(destination, source, 52);
        return;
    }
}

std::int32_t RoundToInt32(float value) {
    double d = value;
    constexpr double TwoTo52 = 4503599627370496.0;
    constexpr double TwoTo63 = 9223372036854775808.0;
    // The negated test also catches NaN, which fails both comparisons, and keeps the 64-bit cast
    // below in range.
    if (!(d >= -TwoTo63 && d < TwoTo63))
        return 0;
    // Below 2^52 the sum rounds to an integer at the default rounding mode (ties to even); above it every
    // double already is one.
    if (std::fabs(d) < TwoTo52)
        d = std::copysign((std::fabs(d) + TwoTo52) - TwoTo52, d);
    // Going through 64 bits lets large values wrap instead of saturating: 3000000000 becomes
    // -1294967296. Smaller ones are already rounded by the step above, which restores the sign
    // after working on the magnitude, so -2.5 gives -2.
    const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

} // namespace Engine::AI
