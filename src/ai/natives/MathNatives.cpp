/*
 * Does arithmetic on the top of the script stack. The float and vector handlers check the item
 * count, read operands by depth (0 is the last pushed) and overwrite the lowest operand's slot
 * with the result, while the integer ones take values off and push one back. Some tests compare
 * raw float bits instead of floats, which settles how NaN and negative zero behave. Two setters at
 * the end act on the selected object and reset the shared selection.
 */
#include "ai/natives/MathNatives.h"
#include "ai/natives/Rows.h"

#include "ai/machine/Fatal.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Engine::AI::Natives {
namespace {

using namespace StackOps;

// Clears the sign bit of a float's bits, giving the bits of its absolute value. Such patterns sort
// as integers in the same order as the floats they stand for.
constexpr std::uint32_t Magnitude = 0x7FFFFFFFu;
constexpr std::uint32_t SmallBits = 0x38D1B717u; // 0.0001

// The item `depth` places down as a float: a float as it is, anything else widened.
float Operand(std::int32_t depth) {
    const std::uint32_t bits = ReadWord(Slot(depth));
    return Item(depth).type == Type::Float ? AsFloat(bits) : Widen(static_cast<std::int32_t>(bits));
}

// The result into the slot of the lowest of n operands, the others removed.
void ReplaceWithFloat(std::int32_t operands, float value) {
    // After the drop, slot 0 is the one that held the deepest operand. The operands must have been
    // read by then. The new type is needed because the slot may have held an int or a vector.
    Drop(operands - 1);
    WriteWord(Slot(0), BitsOf(value));
    Retype(0, Type::Float);
}
void ReplaceWithInt(std::int32_t operands, std::int32_t value) {
    Drop(operands - 1);
    WriteWord(Slot(0), static_cast<std::uint32_t>(value));
    Retype(0, Type::Int);
}

// Kept as raw words so that the vector tests can mask and compare bits without float rules.
struct Vec {
    std::uint32_t bits[3];
};
Vec VecOperand(std::int32_t depth) {
    Vec v;
    std::memcpy(v.bits, Slot(depth), 12);
    return v;
}

template <float (*F)(float)> Node* Unary(Node* node) {
    RequireItems(1);
    ReplaceWithFloat(1, F(Operand(0)));
    return node + 1;
}

float Abs(float x) {
    return std::fabs(x);
}
float Sqrt(float x) {
    return std::sqrt(x);
}
float Log10(float x) {
    return std::log10(x);
}
float Acos(float x) {
    return std::acos(x);
}
float Sin(float x) {
    return Math::FastSin(x);
}
float Cos(float x) {
    return Math::FastCos(x);
}
float Sign(float x) {
    // Both zeros give 1, unlike IntSign, which gives 0 for 0.
    return std::signbit(x) && x != 0.0f ? -1.0f : 1.0f;
}

Node* NearZero(Node* node) {
    RequireItems(1);
    ReplaceWithInt(1, std::fabs(Operand(0)) < 0.0001f ? 1 : 0);
    return node + 1;
}

Node* WithinBox(Node* node) {
    RequireItems(2);
    // The bound is compared as a signed integer, so a negative one, even -0.0, is below every
    // magnitude and nothing is inside. A component equal to the bound counts as inside: with 2.0,
    // both -1.5 and -2.0 pass.
    const auto s = static_cast<std::int32_t>(BitsOf(Operand(0)));
    const Vec v = VecOperand(1);
    bool inside = true;
    for (const std::uint32_t bits : v.bits)
        inside = inside && static_cast<std::int32_t>(bits & Magnitude) <= s;
    ReplaceWithInt(2, inside ? 1 : 0);
    return node + 1;
}

Node* Within(Node* node) {
    RequireItems(2);
    const float s = Operand(0);
    const float x = Operand(1);
    // The bound itself is outside here, in contrast to WithinBox. A NaN on either side gives 0.
    ReplaceWithInt(2, s > std::fabs(x) ? 1 : 0);
    return node + 1;
}

Node* Close(Node* node) {
    RequireItems(3);
    const float t = Operand(0);
    const float y = Operand(1);
    const float x = Operand(2);
    // Subtracted in double, so two huge floats of opposite sign do not overflow to infinity.
    const double difference = static_cast<double>(x) - static_cast<double>(y);
    ReplaceWithInt(3, static_cast<double>(t) > std::fabs(difference) ? 1 : 0);
    return node + 1;
}

Node* ZeroVector(Node* node) {
    RequireItems(1);
    const Vec v = VecOperand(0);
    // One OR gathers the bits of all three components. With the signs masked off, -0.0 counts as
    // zero, but the tiniest other value does not.
    const bool zero = ((v.bits[0] | v.bits[1] | v.bits[2]) & Magnitude) == 0;
    ReplaceWithInt(1, zero ? 1 : 0);
    return node + 1;
}

Node* SmallVector(Node* node) {
    RequireItems(1);
    const Vec v = VecOperand(0);
    bool small = true;
    // Tests components, not length, and includes the limit. Infinity and NaN have larger bit
    // patterns and fail.
    for (const std::uint32_t bits : v.bits)
        small = small && (bits & Magnitude) <= SmallBits;
    ReplaceWithInt(1, small ? 1 : 0);
    return node + 1;
}

Node* Clamp(Node* node) {
    RequireItems(3);
    const float hi = Operand(0);
    const float lo = Operand(1);
    const float x = Operand(2);
    // The upper bound is tested first and wins when the bounds are swapped: x = 7, lo = 6, hi = 5
    // gives 5. A NaN x fails both comparisons and gives lo.
    ReplaceWithFloat(3, hi < x ? hi : (lo < x ? x : lo));
    return node + 1;
}

template <bool Larger> Node* MinMax(Node* node) {
    RequireItems(2);
    const float a = Operand(0);
    const float b = Operand(1);
    // With a NaN on either side the top item is the result, whether or not it is the NaN.
    const bool takeA = (Larger ? a > b : a < b) || std::isnan(a) || std::isnan(b);
    ReplaceWithFloat(2, takeA ? a : b);
    return node + 1;
}

template <bool Larger> Node* IntMinMax(Node* node) {
    // Stays in integers, since a float cannot hold every int above 16777216 exactly.
    const std::int32_t a = TakeInt();
    const std::int32_t b = TakeInt();
    PushInt(Larger ? std::max(a, b) : std::min(a, b));
    return node + 1;
}

Node* Interpolate(Node* node) {
    RequireItems(3);
    float t = Operand(0);
    const float b = Operand(1);
    const float a = Operand(2);
    // Keeps the result between the ends: a = 10, b = 20 and t = 1.5 give 20. A NaN t passes
    // through.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    ReplaceWithFloat(3, (b - a) * t + a);
    return node + 1;
}

Node* IntRemainder(Node* node) {
    const std::int32_t divisor = TakeInt();
    const std::int32_t dividend = TakeInt();
    if (divisor == 0) {
        // A zero divisor raises an exception in game 0 and gives 0 in the others.
        if (Core::CurrentGame() == 0)
            throw std::domain_error("AI integer remainder division by zero");
        PushInt(0);
        return node + 1;
    }
    // The quotient would not fit in 32 bits, which makes the remainder undefined in C++, so it is
    // stopped before the operator. Otherwise the result takes the dividend's sign: -7 and 3 give
    // -1.
    if (dividend == INT32_MIN && divisor == -1)
        throw std::domain_error("AI integer remainder overflow");
    PushInt(dividend % divisor);
    return node + 1;
}

Node* FloatRemainder(Node* node) {
    RequireItems(2);
    const float e = Operand(0);
    const float d = Operand(1);
    const double q = static_cast<double>(d) / static_cast<double>(e);
    std::int32_t k = 0;
    // Converting a NaN or a quotient outside the 64-bit range would be undefined, so k stays 0
    // then; a zero divisor with a finite dividend thus gives the dividend back. Otherwise the
    // quotient is cut towards zero and kept to its low 32 bits: 7.5 and 2 give 3.75, k = 3 and a
    // remainder of 1.5.
    if (q >= -9223372036854775808.0 && q < 9223372036854775808.0)
        k = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(q))));
    ReplaceWithFloat(2, d - static_cast<float>(k) * e);
    return node + 1;
}

Node* Power(Node* node) {
    RequireItems(2);
    const float e = Operand(0);
    const float b = Operand(1);
    ReplaceWithFloat(2, std::pow(b, e));
    return node + 1;
}

Node* IntAbs(Node* node) {
    const std::int32_t v = TakeInt();
    // The lowest int has no positive counterpart, and negating it would overflow, so it is
    // returned unchanged.
    PushInt(v == INT32_MIN ? v : (v < 0 ? -v : v));
    return node + 1;
}

Node* IntSign(Node* node) {
    const std::int32_t v = TakeInt();
    PushInt(v < 0 ? -1 : (v > 0 ? 1 : 0));
    return node + 1;
}

// The two setters work on the object selected before them, and use the selection up.
vur::ziz::GameObject* TakeSelection(Node* node) {
    // Saved before the reset, which happens even when the missing object then ends in the fatal
    // error.
    vur::ziz::GameObject* selected = Regs.selectedObject;
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
    if (!selected)
        FatalVMError(LibraryTableNumber, node->b, node, "object setter without a selected object");
    return selected;
}

Node* SetScaleFactor(Node* node) {
    vur::ziz::GameObject* selected = TakeSelection(node);
    const float scale = TakeFloat();
    // An object whose behaviour is not prepared is passed over quietly, with the argument already
    // taken. SetBehaviourByte treats the same state as fatal.
    if (selected->behaviourPrepared)
        selected->scaleFactor = scale;
    return node + 1;
}

Node* SetBehaviourByte(Node* node) {
    vur::ziz::GameObject* selected = TakeSelection(node);
    const std::int32_t value = TakeInt();
    if (!selected->behaviourPrepared)
        FatalVMError(LibraryTableNumber, node->b, node, "behaviour byte of an object without behaviour");
    // Keeps the low byte: 300 is stored as 44 and -1 as 255.
    selected->behaviour.priority = static_cast<std::uint8_t>(value & 0xFF);
    return node + 1;
}

constexpr NativeRow MathTable[] = {
    {6120, AllGames, NearZero},        {6134, AllGames, WithinBox},
    {6135, LaterGames, Within},        {6153, AllGames, Close},
    {6109, AllGames, ZeroVector},      {6110, AllGames, SmallVector},
    {6117, AllGames, Clamp},           {6118, AllGames, MinMax<false>},
    {6119, AllGames, MinMax<true>},    {6167, AllGames, IntMinMax<false>},
    {6168, AllGames, IntMinMax<true>}, {6133, AllGames, Interpolate},
    {6141, AllGames, IntRemainder},    {6148, AllGames, FloatRemainder},
    {6043, AllGames, Unary<Sin>},      {6044, AllGames, Unary<Cos>},
    {6107, AllGames, Unary<Abs>},      {6108, AllGames, IntAbs},
    {6136, AllGames, Unary<Sign>},     {6137, AllGames, IntSign},
    {6138, AllGames, Unary<Sqrt>},     {6140, AllGames, Unary<Log10>},
    {6162, AllGames, Unary<Acos>},     {6163, AllGames, Power},
    {8470, AllGames, SetScaleFactor},  {6030, AllGames, SetBehaviourByte},
};

} // namespace

NativeRows MathRows() {
    return MathTable;
}

} // namespace Engine::AI::Natives
