/*
 * Implements the operator nodes: assignments, arithmetic, bit operations, comparisons, jumps,
 * waits, call arguments and vector operations. A handler finds its right operand on top of the
 * value stack and the left one below it, writes through the left item for an assignment or leaves
 * the result in its slot for an expression, and returns the next node or a status. Operand types
 * are looked at when the node runs, and mixed int and float operands are converted by rules that
 * differ between the groups. The handlers are gathered in one table indexed by operator slot,
 * built at compile time.
 */
#include "ai/machine/Operators.h"

#include "ai/instances/Instance.h"
#include "ai/machine/CallArguments.h"
#include "ai/machine/Calls.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/StackOps.h"

#include <cstring>
#include <stdexcept>

namespace Engine::AI::Operators {
namespace {

using namespace StackOps;

[[gnu::always_inline]] inline std::uint32_t ValueWord(const ValueItem& item) {
    // Reads through Access, the same route by which assignments reach their target, and not from
    // the stack slot.
    return ReadWord(Access(item, 4));
}

std::int32_t Signed(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// The rounded conversion of a 4-byte value read as a float.
std::uint32_t Rounded(std::uint32_t bits) {
    return static_cast<std::uint32_t>(RoundToInt32(AsFloat(bits)));
}

// The widened conversion: the bits as a signed int, as a float.
float Widened(std::uint32_t bits) {
    return Widen(Signed(bits));
}

// An operand as a float: a float as it is, anything else widened.
float AsFloatOperand(std::uint16_t type, std::uint32_t bits) {
    return type == Type::Float ? AsFloat(bits) : Widened(bits);
}

std::uint32_t Shl(std::uint32_t a, std::uint32_t b) {
    // Just the low 5 bits of the count are used, because a shift by 32 or more is undefined; a
    // count of 33 shifts by 1.
    return a << (b & 31);
}
std::uint32_t Shr(std::uint32_t a, std::uint32_t b) {
    // Shifts as a signed value so the sign is kept: -8 shifted by 1 is -4.
    return static_cast<std::uint32_t>(Signed(a) >> (b & 31));
}

std::uint32_t Divide(std::uint32_t a, std::uint32_t b, const char* message) {
    // Both cases are undefined in C++: a zero divisor, and -2147483648 / -1, whose quotient does
    // not fit in 32 bits. They throw instead. Other quotients truncate towards zero, so -7 / 2 is
    // -3.
    if (b == 0 || (a == 0x80000000u && b == 0xFFFFFFFFu))
        throw std::domain_error(message);
    return static_cast<std::uint32_t>(Signed(a) / Signed(b));
}

// --- Assignments: L's target op= R, the source converted by the target's type; both items removed. ---

enum class ArithmeticOp { Assign, Add, Subtract, Multiply, Divide };
enum class BitOp { Or, And, Xor, ShiftLeft, ShiftRight };

// The arithmetic of an operator on two floats, and on two ints with the division checked (`message`
// names the division that faulted).
template <ArithmeticOp Op> float Apply(float a, float b) {
    // Plain assignment has no arithmetic; ArithmeticAssign stores the source without calling this.
    static_assert(Op != ArithmeticOp::Assign);
    if constexpr (Op == ArithmeticOp::Add)
        return a + b;
    else if constexpr (Op == ArithmeticOp::Subtract)
        return a - b;
    else if constexpr (Op == ArithmeticOp::Multiply)
        return a * b;
    else
        return a / b;
}
// Add, subtract and multiply work on unsigned words, so they wrap with the same bits a signed
// result would have: 0xFFFFFFFF * 2 is 0xFFFFFFFE, which is -1 * 2 = -2. Division alone has to
// look at the sign.
template <ArithmeticOp Op> std::uint32_t Apply(std::uint32_t a, std::uint32_t b, const char* message) {
    static_assert(Op != ArithmeticOp::Assign);
    if constexpr (Op == ArithmeticOp::Add)
        return a + b;
    else if constexpr (Op == ArithmeticOp::Subtract)
        return a - b;
    else if constexpr (Op == ArithmeticOp::Multiply)
        return a * b;
    else
        return Divide(a, b, message);
}

std::uint32_t ApplyBits(BitOp op, std::uint32_t a, std::uint32_t b) {
    switch (op) {
    case BitOp::Or:
        return a | b;
    case BitOp::And:
        return a & b;
    case BitOp::Xor:
        return a ^ b;
    case BitOp::ShiftLeft:
        return Shl(a, b);
    case BitOp::ShiftRight:
        return Shr(a, b);
    }
    // Not reached for the listed operators; it gives the function a value on every path.
    return 0;
}

// The target's type picks the conversion. An int 3 going to a float target is stored as 3.0, a
// float 2.0 going to an int target as 2, and targets of other types get the bits unchanged.
std::uint32_t ConvertedSource(std::uint16_t targetType, const ValueItem& source) {
    const std::uint32_t bits = ValueWord(source);
    if (targetType == source.type)
        return bits;
    if (targetType == Type::Float)
        return BitsOf(Widened(bits));
    if (targetType == Type::Int)
        return Rounded(bits);
    return bits;
}

template <ArithmeticOp Op> Node* ArithmeticAssign(Node* node) {
    RequireItems(2);
    const ValueItem& target = Item(1);
    // The address of the variable itself, good for 4 bytes; the result is written back through it.
    std::uint8_t* at = Access(target, 4);
    const std::uint32_t source = ConvertedSource(target.type, Item(0));
    const std::uint32_t current = ReadWord(at);
    // Already the final value for plain assignment; the other operators replace it.
    std::uint32_t result = source;
    if constexpr (Op != ArithmeticOp::Assign) {
        if (target.type == Type::Float)
            result = BitsOf(Apply<Op>(AsFloat(current), AsFloat(source)));
        else
            result = Apply<Op>(current, source, "AI integer assignment division");
    }
    WriteWord(at, result);
    // Both items go, so an assignment leaves no value behind for an enclosing expression.
    Drop(2);
    return node + 1;
}

// A float target is rounded to an int, combined and widened again, so 6.0 or-ed with 1 becomes
// 7.0. Other targets work on the raw bits.
template <BitOp Op> Node* BitAssign(Node* node) {
    RequireItems(2);
    const ValueItem& target = Item(1);
    const ValueItem& sourceItem = Item(0);
    std::uint8_t* at = Access(target, 4);
    const std::uint32_t current = ReadWord(at);
    std::uint32_t result;
    if (target.type == Type::Float) {
        const std::uint32_t bits = ValueWord(sourceItem);
        // An int source also passes through float here, so values beyond 24 bits lose low digits:
        // 16777217 comes out as 16777216.
        const std::uint32_t source =
            sourceItem.type == Type::Float ? Rounded(bits) : Rounded(BitsOf(Widened(bits)));
        result = BitsOf(Widen(Signed(ApplyBits(Op, Rounded(current), source))));
    } else {
        result = ApplyBits(Op, current, ConvertedSource(target.type, sourceItem));
    }
    WriteWord(at, result);
    Drop(2);
    return node + 1;
}

// Increment and decrement: the target's value by its class, its first 4 bytes moved by one.
template <int Delta> Node* Step(Node* node) {
    const Taken taken = Take();
    const std::uint16_t type = taken.item.type;
    if (type == Type::Int) {
        std::uint8_t* at = Access(taken.item, 4);
        // Adding -1 as an unsigned word is a decrement that wraps.
        WriteWord(at, ReadWord(at) + static_cast<std::uint32_t>(Delta));
        return node + 1;
    }
    const std::uint32_t bytes = CopyBytes(type);
    std::uint8_t* at = Access(taken.item, bytes);
    // Other types are changed in a zeroed copy, so a type narrower than 4 bytes still gives a
    // defined first word, and are stored back by the rules of their type.
    alignas(4) std::uint8_t value[LargestValue] = {};
    std::memcpy(value, at, bytes);
    const std::uint32_t first = ReadWord(value);
    WriteWord(value, type == Type::Float ? BitsOf(AsFloat(first) + static_cast<float>(Delta))
                                         : first + static_cast<std::uint32_t>(Delta));
    CopyValueByType(type, value, at);
    return node + 1;
}

// --- Unary operators on R: the result replaces R in its slot. ---

Node* LogicalNot(Node* node) {
    RequireItems(1);
    const std::uint16_t type = Item(0).type;
    const std::uint32_t v = ValueWord(Item(0));
    // The result keeps the operand's type. For a float, 0.0 gives 1.0 and anything else 0.0; for
    // the rest, 0 gives 255, not 1.
    const std::uint32_t result =
        type == Type::Float ? BitsOf(AsFloat(v) == 0.0f ? 1.0f : 0.0f) : (v == 0 ? 255u : 0u);
    WriteWord(Slot(0), result);
    Retype(0, type);
    return node + 1;
}

Node* Negate(Node* node) {
    RequireItems(1);
    const std::uint16_t type = Item(0).type;
    const std::uint32_t v = ValueWord(Item(0));
    // A float has its sign bit flipped, so 0.0 becomes -0.0. An int is subtracted from 0 and
    // wraps, so -2147483648 stays as it is.
    WriteWord(Slot(0), type == Type::Float ? v ^ 0x80000000u : 0u - v);
    Retype(0, type);
    return node + 1;
}

Node* BitwiseNot(Node* node) {
    RequireItems(1);
    const std::uint16_t type = Item(0).type;
    const std::uint32_t v = ValueWord(Item(0));
    WriteWord(Slot(0), ~(type == Type::Float ? Rounded(v) : v));
    // The result is an int even for a float operand: 5.0 is rounded to 5 and gives -6.
    Retype(0, Type::Int);
    return node + 1;
}

// --- Two-operand expressions: the result in L's slot, R removed. ---

[[gnu::always_inline]] inline void SetResult(std::uint16_t type, std::uint32_t bits) {
    // After the drop, Slot(0) is the left operand's slot. Callers must have read both operands and
    // their types by now, because this overwrites them.
    Drop(1);
    WriteWord(Slot(0), bits);
    Retype(0, type);
}

template <ArithmeticOp Op> Node* Arithmetic(Node* node) {
    RequireItems(2);
    const ValueItem& l = Item(1);
    const ValueItem& r = Item(0);
    const std::uint32_t a = ValueWord(l);
    const std::uint32_t b = ValueWord(r);
    // One float operand makes the whole operation float: int 7 plus 0.5 is 7.5. With no float the
    // result is an int, so 7 / 2 is 3.
    if (l.type == Type::Float || r.type == Type::Float) {
        const float x = AsFloatOperand(l.type, a);
        const float y = AsFloatOperand(r.type, b);
        SetResult(Type::Float, BitsOf(Apply<Op>(x, y)));
    } else {
        SetResult(Type::Int, Apply<Op>(a, b, "AI integer expression division"));
    }
    return node + 1;
}

template <BitOp Op> Node* Bits(Node* node) {
    RequireItems(2);
    const ValueItem& l = Item(1);
    const ValueItem& r = Item(0);
    const std::uint32_t a = ValueWord(l);
    const std::uint32_t b = ValueWord(r);
    if (l.type == Type::Float || r.type == Type::Float) {
        // With a float on either side both operands pass through float and are rounded, and the
        // result is widened again: 6 and-ed with 3.0 gives 2.0.
        const std::uint32_t x = Rounded(BitsOf(AsFloatOperand(l.type, a)));
        const std::uint32_t y = Rounded(BitsOf(AsFloatOperand(r.type, b)));
        SetResult(Type::Float, BitsOf(Widen(Signed(ApplyBits(Op, x, y)))));
    } else {
        SetResult(Type::Int, ApplyBits(Op, a, b));
    }
    return node + 1;
}

// --- Comparisons, by L's type; the result a bool in L's slot. ---

enum class CompareOp { Equal, GreaterEqual, LessEqual, Greater, Less, NotEqual };

// With a NaN operand just NotEqual holds, as usual for floats.
template <CompareOp Op, class T> bool Holds(T a, T b) {
    if constexpr (Op == CompareOp::Equal)
        return a == b;
    else if constexpr (Op == CompareOp::GreaterEqual)
        return a >= b;
    else if constexpr (Op == CompareOp::LessEqual)
        return a <= b;
    else if constexpr (Op == CompareOp::Greater)
        return a > b;
    else if constexpr (Op == CompareOp::Less)
        return a < b;
    else
        return a != b;
}

template <CompareOp Op> Node* Compare(Node* node) {
    RequireItems(2);
    const ValueItem& l = Item(1);
    const ValueItem& r = Item(0);
    const std::uint32_t a = ValueWord(l);
    const std::uint32_t b = ValueWord(r);
    bool result;
    // The left type decides, so swapping the operands can change the answer: 2.25 == 2 compares as
    // floats and is false, while 2 == 2.25 rounds the right side to 2 and is true.
    if (l.type == Type::Float)
        result = Holds<Op>(AsFloat(a), r.type == Type::Float ? AsFloat(b) : Widened(b));
    else if (l.type == Type::Int)
        result = Holds<Op>(Signed(a), Signed(r.type == Type::Int ? b : Rounded(b)));
    else
        result = Holds<Op>(Signed(a), Signed(b));
    SetResult(Type::Bool, result ? 1u : 0u);
    return node + 1;
}

// --- Control. ---

Node* Return(Node* node) {
    // Outside any call a return ends the whole run, and the cleared slot leaves no node to resume
    // from.
    if (Regs.callDepth == 0) {
        if (Regs.resumeSlot)
            *Regs.resumeSlot = nullptr;
        return StatusResult(Status::Returned);
    }
    Node* next = node + 1;
    // Inside a call the result is the body's end node. The cheapest cases come first: the very
    // next node, then the end cached for the innermost call, then a forward scan.
    if (InCode(next) && next->kind == Regs.endKind)
        return next;
    // The cached end counts only while this node lies inside that call's body.
    if (const FunctionDescriptor* call = InnermostCall();
        call && FrameCacheValid(*call) && node > call->body && node < call->cache.endNode)
        return call->cache.endNode;
    for (Node* at = node; InCode(at); ++at)
        if (at->kind == Regs.endKind)
            return at;
    FatalVMError(NoTable, node->b, node, "return outside a function body");
}

Node* Yield(Node* node) {
    // Without a slot there is nowhere to keep the place to go on from.
    if (!Regs.resumeSlot)
        FatalVMError(NoTable, node->b, node, "yield without a resume slot");
    *Regs.resumeSlot = NodeAtOffset(node, Signed(node->a));
    return StatusResult(Status::Yield);
}

Node* EndStep(Node*) {
    // A null slot means the next run has no node to start at. EndTrack does the same and differs
    // just in its status.
    if (Regs.resumeSlot)
        *Regs.resumeSlot = nullptr;
    return StatusResult(Status::EndStep);
}

Node* EndTrack(Node*) {
    if (Regs.resumeSlot)
        *Regs.resumeSlot = nullptr;
    return StatusResult(Status::EndTrack);
}

// The selected instance's timer of the running track (the selection is used up); null without one.
float* SelectedTimer() {
    Instance* selected = Regs.worldB;
    // Reset before the checks, so the selection is used up even when no timer is returned.
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
    if (!selected || Regs.track < 0 || Regs.track >= TrackCount)
        return nullptr;
    return &selected->timers[static_cast<std::size_t>(Regs.track)];
}

// Timers count up from a negative value to zero, and each test adds one time step. A wait of 2
// seconds at steps of 0.5 goes -1.5, -1, -0.5 and is over at the fourth test.
Node* WaitPending(Node* node) {
    float* timer = SelectedTimer();
    // Without a timer nothing is pending, so the script does not wait.
    std::int32_t pending = 0;
    if (timer) {
        const float sum = *timer + Regs.timeStep;
        if (sum >= 0.0f) {
            *timer = 0.0f;
        } else {
            *timer = sum;
            pending = 1;
        }
    }
    PushWord(Type::Int, static_cast<std::uint32_t>(pending));
    return node + 1;
}

Node* BeginWait(Node* node) {
    float* timer = SelectedTimer();
    // Taken even when there is no timer, to keep the stack balanced.
    const Taken taken = Take();
    const std::uint32_t bits = ReadWord(taken.slot);
    const float seconds = taken.item.type == Type::Int ? Widened(bits) : AsFloat(bits);
    if (timer)
        *timer = -seconds;
    return node + 1;
}

Node* Jump(Node* node) {
    // The offset counts nodes from this one and may be negative: 0xFFFFFFFE is -2, so from node 10
    // the jump leads to node 8. A target outside the block is fatal.
    return NodeAtOffset(node, Signed(node->a));
}

// Leaves the tested value on the stack as an int on both paths, whereas TakeAndJump removes it.
// The raw word is tested, whatever its type.
template <bool WhenZero> Node* TestAndJump(Node* node) {
    RequireItems(1);
    const std::uint32_t v = ReadWord(Slot(0));
    Retype(0, Type::Int);
    return (v == 0) == WhenZero ? NodeAtOffset(node, Signed(node->a)) : node + 1;
}

template <bool WhenZero> Node* TakeAndJump(Node* node) {
    const std::uint32_t v = ReadWord(Take().slot);
    return (v == 0) == WhenZero ? NodeAtOffset(node, Signed(node->a)) : node + 1;
}

Node* FalseAndJump(Node* node) {
    // Pushed before jumping, so the code at the target finds a false value on the stack.
    PushWord(Regs.boolType, 0);
    return NodeAtOffset(node, Signed(node->a));
}

// --- Call arguments. ---

Node* PushCallArgument(Node* node) {
    const Taken taken = Take();
    // The slot's bytes are still there after Take, but the next push may overwrite them, so they
    // are handed over at once.
    AddCallArgument(taken.slot, taken.item.type);
    return node + 1;
}

Node* TakeCallArgumentOperator(Node* node) {
    CallArgumentValue value;
    // Moves one argument from the call's argument list to the value stack, with the type it was
    // stored with.
    const std::uint16_t type = TakeCallArgument(value);
    PushPlain(type, value.bytes);
    return node + 1;
}

Node* CopyCallArgument(Node* node) {
    const auto index = Signed(ReadWord(Take().slot));
    // The index comes from the stack; the argument itself stays in the list.
    const CallArgument& entry = PeekCallArgument(index);
    PushPlain(entry.type, entry.value.bytes);
    return node + 1;
}

Node* DropCallArguments(Node* node) {
    const auto count = Signed(ReadWord(Take().slot));
    CallArgumentValue value;
    // Values are read into one scratch buffer and discarded. A count of zero or less removes
    // nothing.
    for (std::int32_t i = 0; i < count; ++i)
        TakeCallArgument(value);
    return node + 1;
}

// --- Vectors (three floats). ---

struct Vec {
    // Exactly 12 bytes without padding; ReadVec and WriteVec copy it as raw memory.
    float x, y, z;
};

Vec ReadVec(const std::uint8_t* at) {
    Vec v;
    // Copied with memcpy so that the address needs no float alignment.
    std::memcpy(&v, at, 12);
    return v;
}
void WriteVec(std::uint8_t* at, const Vec& v) {
    std::memcpy(at, &v, 12);
}

// The scalar of a vector operation: a float as it is, anything else widened.
float Scalar(std::uint16_t type, const std::uint8_t* slot) {
    return AsFloatOperand(type, ReadWord(slot));
}

void SetVecResult(const Vec& v) {
    Drop(1);
    WriteVec(Slot(0), v);
    Retype(0, Type::Vec3);
}

enum class VecOp { Assign, Add, Subtract };

template <VecOp Op> Node* VecAssign(Node* node) {
    RequireItems(2);
    std::uint8_t* at = Access(Item(1), 12);
    // The source is the copy in the stack slot and the target is reached through its reference, so
    // assigning a variable to itself works.
    const Vec r = ReadVec(Slot(0));
    Vec v = ReadVec(at);
    if constexpr (Op == VecOp::Assign)
        v = r;
    else if constexpr (Op == VecOp::Add)
        v = {v.x + r.x, v.y + r.y, v.z + r.z};
    else
        v = {v.x - r.x, v.y - r.y, v.z - r.z};
    WriteVec(at, v);
    Drop(2);
    return node + 1;
}

template <bool Divide> Node* VecScaleAssign(Node* node) {
    RequireItems(2);
    std::uint8_t* at = Access(Item(1), 12);
    float s = Item(0).type == Type::Int ? Widened(ReadWord(Slot(0))) : AsFloat(ReadWord(Slot(0)));
    // Division multiplies by the reciprocal, so a zero divisor yields infinities or NaNs and no
    // fault, and results can differ in the last bit from dividing each component.
    if (Divide)
        s = 1.0f / s;
    const Vec v = ReadVec(at);
    WriteVec(at, {v.x * s, v.y * s, v.z * s});
    Drop(2);
    return node + 1;
}

template <bool Add> Node* VecSum(Node* node) {
    RequireItems(2);
    const Vec l = ReadVec(Slot(1));
    const Vec r = ReadVec(Slot(0));
    SetVecResult(Add ? Vec{l.x + r.x, l.y + r.y, l.z + r.z} : Vec{l.x - r.x, l.y - r.y, l.z - r.z});
    return node + 1;
}

template <bool Divide> Node* VecScaled(Node* node) {
    RequireItems(2);
    // The vector may be on either side; when the left item is not one, the right item is taken as
    // the vector and the left as the scalar.
    const bool vectorLeft = Item(1).type == Type::Vec3;
    const Vec v = ReadVec(Slot(vectorLeft ? 1 : 0));
    float s = Scalar(Item(vectorLeft ? 0 : 1).type, Slot(vectorLeft ? 0 : 1));
    if (Divide)
        s = 1.0f / s;
    SetVecResult({v.x * s, v.y * s, v.z * s});
    return node + 1;
}

Node* VecNegate(Node* node) {
    RequireItems(1);
    const Vec v = ReadVec(Slot(0));
    // Subtracting from zero turns 0.0 into 0.0, unlike Negate, which gives -0.0.
    WriteVec(Slot(0), {0.0f - v.x, 0.0f - v.y, 0.0f - v.z});
    Retype(0, Type::Vec3);
    return node + 1;
}

template <bool Equal> Node* VecCompare(Node* node) {
    RequireItems(2);
    const Vec l = ReadVec(Slot(1));
    const Vec r = ReadVec(Slot(0));
    const bool same = l.x == r.x && l.y == r.y && l.z == r.z;
    // The result is an int, not the bool that Compare gives. Components are compared exactly, and
    // a NaN in any of them makes the vectors unequal.
    SetResult(Type::Int, same == Equal ? 1u : 0u);
    return node + 1;
}

Node* ScalarTimesVec(Node* node) {
    RequireItems(2);
    // Order is fixed here: the scalar on the left, the vector on top.
    const float s = Scalar(Item(1).type, Slot(1));
    const Vec v = ReadVec(Slot(0));
    SetVecResult({s * v.x, s * v.y, s * v.z});
    return node + 1;
}

// --- Whole values and pairs. ---

Node* WholeAssign(Node* node) {
    RequireItems(2);
    // The target's type sets the size for both sides, with no conversion. The move allows source
    // and target to overlap.
    const std::uint32_t bytes = CopyBytes(Item(1).type);
    std::memmove(Access(Item(1), bytes), Access(Item(0), bytes), bytes);
    Drop(2);
    return node + 1;
}

Node* PairAssign(Node* node) {
    RequireItems(2);
    // Always 8 bytes, whatever types the items have.
    std::memmove(Access(Item(1), 8), Access(Item(0), 8), 8);
    Drop(2);
    return node + 1;
}

Node* PairOffset(Node* node) {
    RequireItems(2);
    const std::uint16_t type = Item(1).type;
    const std::uint32_t bytes = CopyBytes(type);
    alignas(4) std::uint8_t value[LargestValue] = {};
    std::memcpy(value, Access(Item(1), bytes), bytes);
    // Adds the right operand to the second word and leaves the first alone: the pair 7, 3 with
    // offset 2 becomes 7, 5.
    WriteWord(value + 4, ReadWord(value + 4) + ValueWord(Item(0)));
    Drop(1);
    // At least 8 bytes are stored, so the changed second word is kept even for a type with a
    // smaller copy size.
    std::memcpy(Slot(0), value, bytes < 8 ? 8 : bytes);
    Retype(0, type);
    return node + 1;
}

Node* WordAssign(Node* node) {
    RequireItems(2);
    // Copies the raw word without the type conversion that ArithmeticAssign makes.
    WriteWord(Access(Item(1), 4), ValueWord(Item(0)));
    Drop(2);
    return node + 1;
}

// The position is the operator number found in code nodes, so entries cannot be reordered. Slots
// that are not set here, 6 and 51 among them, stay null.
constexpr std::array<Handler, OperatorSlotCount> MakeOperators() {
    std::array<Handler, OperatorSlotCount> t{};
    for (int slot : {0, 1, 2, 3, 4, 9, 11, 19, 20})
        t[static_cast<std::size_t>(slot)] = NoEffect;
    t[5] = Yield;
    t[7] = WaitPending;
    t[8] = BeginWait;
    t[10] = Return;
    t[12] = PushCallArgument;
    t[13] = TakeCallArgumentOperator;
    t[14] = CopyCallArgument;
    t[15] = DropCallArguments;
    t[16] = EndStep;
    t[17] = EndTrack;
    t[18] = PushCallArgument;
    t[21] = ArithmeticAssign<ArithmeticOp::Assign>;
    t[22] = ArithmeticAssign<ArithmeticOp::Add>;
    t[23] = ArithmeticAssign<ArithmeticOp::Subtract>;
    t[24] = Step<1>;
    t[25] = Step<-1>;
    t[26] = ArithmeticAssign<ArithmeticOp::Multiply>;
    t[27] = ArithmeticAssign<ArithmeticOp::Divide>;
    t[28] = LogicalNot;
    t[29] = Negate;
    t[30] = Compare<CompareOp::Equal>;
    t[31] = Compare<CompareOp::GreaterEqual>;
    t[32] = Compare<CompareOp::LessEqual>;
    t[33] = Compare<CompareOp::Greater>;
    t[34] = Compare<CompareOp::Less>;
    t[35] = Compare<CompareOp::NotEqual>;
    t[36] = Arithmetic<ArithmeticOp::Subtract>;
    t[37] = Arithmetic<ArithmeticOp::Add>;
    t[38] = Arithmetic<ArithmeticOp::Multiply>;
    t[39] = Arithmetic<ArithmeticOp::Divide>;
    t[40] = BitAssign<BitOp::Or>;
    t[41] = BitAssign<BitOp::And>;
    t[42] = BitAssign<BitOp::Xor>;
    t[43] = Bits<BitOp::Or>;
    t[44] = Bits<BitOp::And>;
    t[45] = Bits<BitOp::Xor>;
    t[46] = Bits<BitOp::ShiftLeft>;
    t[47] = Bits<BitOp::ShiftRight>;
    t[48] = BitAssign<BitOp::ShiftLeft>;
    t[49] = BitAssign<BitOp::ShiftRight>;
    t[50] = BitwiseNot;
    t[52] = Jump;
    t[53] = TestAndJump<true>;
    t[54] = TestAndJump<false>;
    t[55] = TakeAndJump<true>;
    t[56] = TakeAndJump<false>;
    t[57] = FalseAndJump;
    t[58] = VecAssign<VecOp::Assign>;
    t[59] = VecAssign<VecOp::Add>;
    t[60] = VecAssign<VecOp::Subtract>;
    t[61] = VecScaleAssign<false>;
    t[62] = VecScaleAssign<true>;
    // For vectors subtraction comes before addition, as it does for scalars at 36 and 37.
    t[63] = VecSum<false>;
    t[64] = VecSum<true>;
    t[65] = VecScaled<false>;
    t[66] = VecScaled<true>;
    t[67] = VecNegate;
    t[68] = VecCompare<true>;
    t[69] = VecCompare<false>;
    t[70] = ScalarTimesVec;
    t[71] = WholeAssign;
    t[72] = PairAssign;
    t[73] = PairOffset;
    t[74] = WordAssign;
    return t;
}

} // namespace

Node* NoEffect(Node* node) {
    return node + 1;
}

// Initialised at compile time, so other static initialisers can read it whatever order they run
// in.
constinit const std::array<Handler, OperatorSlotCount> MachineOperatorTable = MakeOperators();

const std::array<Handler, OperatorSlotCount>& MachineOperators() {
    return MachineOperatorTable;
}

} // namespace Engine::AI::Operators
