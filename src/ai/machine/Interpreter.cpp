/*
 * Walks the nodes of a script code block and carries out those that push values: constants,
 * locals, instance variables, array elements and string references. RunNodes keeps the caller's
 * registers, sets up the frame and passes nodes to their handlers; the pointer a handler returns
 * is either the next node or a small status number that ends the run. Handlers share Regs and the
 * value stack, so array indexes pushed by earlier nodes are taken off by the later node that uses
 * them. Offsets into the locals arena or an instance's variables are checked against that buffer
 * before use, and a failed check is fatal.
 */
#include "ai/machine/Interpreter.h"

#include "ai/code/CodeBlock.h"
#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Calls.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/InlineSteps.h"
#include "ai/machine/StackOps.h"
#include "animation/channels/EvaluationRecord.h"
#include "core/AppState.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace Engine::AI {
namespace {

using namespace StackOps;

std::uint16_t CheckedType(const Node* node) {
    // The type goes on to index per-type tables such as TypeClasses, so it has to be below
    // TypeCount before anything else uses it.
    if (node->b >= TypeCount)
        FatalAtNode(node, "invalid value type");
    return node->b;
}

// An index operand: the value copied by its own type, its first 4 bytes as a signed int.
std::int32_t TakeIndex() {
    const Taken taken = Take();
    // Zeroed so that a type narrower than 4 bytes still gives a defined word.
    alignas(4) std::uint8_t copy[LargestValue] = {};
    CopyValueByType(taken.item.type, taken.slot, copy);
    return static_cast<std::int32_t>(ReadWord(copy));
}

std::int32_t Wrap(std::int64_t v) {
    // Goes through unsigned types to keep just the low 32 bits: 0x100000005 becomes 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Element index of a 2-D or 3-D array, in 32-bit arithmetic that wraps.
std::int32_t Index2(std::int32_t i, std::int32_t j, std::int32_t d1) {
    // The product is unsigned because signed overflow would be undefined. With i = 2, j = 3 and d1
    // = 5 the index is 13.
    return Wrap(static_cast<std::int64_t>(static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(d1) +
                                          static_cast<std::uint32_t>(j)));
}

// A buffer that references may address: the locals arena or an instance's live variables.
struct Buffer {
    std::uint8_t* data;
    // In bytes, and signed 64-bit so that sums with negative offsets compare correctly.
    std::int64_t size;
    const char* outside; // the fault's message
};

// [offset, offset + bytes) inside the buffer, else fatal.
std::uint8_t* At(const Buffer& buffer, const Node* node, std::int64_t offset, std::uint32_t bytes) {
    // The sum is 64-bit and cannot wrap. In a buffer of 100 bytes, offset 96 with 4 bytes passes
    // and offset 97 does not.
    if (offset < 0 || offset + bytes > buffer.size)
        FatalAtNode(node, buffer.outside);
    return buffer.data + offset;
}

std::int32_t HeaderWord(const Buffer& buffer, const Node* node, std::int64_t base, int word) {
    return static_cast<std::int32_t>(ReadWord(At(buffer, node, base + 4 * word, 4)));
}

// Element i of the 1-D array at base.
void PushElementAt(const Buffer& buffer, Node* node, std::int64_t base, std::int32_t i) {
    const std::uint16_t type = CheckedType(node);
    // One 4-byte header word comes before the elements: with size 4 and i = 3 the offset is base +
    // 16.
    const std::int64_t offset = base + 4 + static_cast<std::int64_t>(TypeSize(type)) * i;
    std::uint8_t* element = At(buffer, node, offset, CopyBytes(type));
    // The reference also carries the number of bytes from the element to the end of the buffer.
    PushRef(type, element, static_cast<std::uint32_t>(buffer.size - offset));
}

// The element a node of kinds 4..7 (or 8..11 on a variable buffer) addresses: dims 0 for a plain
// variable, else 1..3 array dimensions, whose indexes come off the stack last first.
void PushElement(const Buffer& buffer, Node* node, std::int64_t base, int dims) {
    const std::uint16_t type = CheckedType(node);
    const std::int64_t size = TypeSize(type);
    std::int64_t offset = base;
    if (dims == 1) {
        const std::int32_t i = TakeIndex();
        offset = base + 4 + size * i;
    } else if (dims == 2) {
        // The indexes were pushed in source order, so the last one is on top; taking them in
        // another order would swap the dimensions.
        const std::int32_t j = TakeIndex();
        const std::int32_t i = TakeIndex();
        const std::int32_t d1 = HeaderWord(buffer, node, base, 1);
        // The header holds one word per dimension, 8 bytes here. For i = 1, j = 2, d1 = 3 and size
        // 4, the index is 5 and the offset base + 28.
        offset = base + 8 + size * Index2(i, j, d1);
    } else if (dims == 3) {
        const std::int32_t k = TakeIndex();
        const std::int32_t j = TakeIndex();
        const std::int32_t i = TakeIndex();
        const std::int32_t d1 = HeaderWord(buffer, node, base, 1);
        const std::int32_t d2 = HeaderWord(buffer, node, base, 2);
        // Row-major order, (i * d1 + j) * d2 + k. For i = 1, j = 2, k = 3, d1 = 4 and d2 = 5 the
        // index is 6 * 5 + 3 = 33, so with size 4 the offset is base + 144.
        offset = base + 12 + size * Index2(Index2(i, j, d1), k, d2);
    }
    std::uint8_t* element = At(buffer, node, offset, CopyBytes(type));
    PushRef(type, element, static_cast<std::uint32_t>(buffer.size - offset));
}

Buffer Locals() {
    return {LocalsArena, LocalsArenaBytes, "local outside the locals arena"};
}

// Kind 4: a plain local, the most frequent reference of all; word-sized locals take the short way.
[[gnu::noinline]] Node* WideLocalVariable(Node* node) {
    const std::uint16_t type = CheckedType(node);
    // The operand is unsigned and the sum 64-bit, so a large operand fails the range check instead
    // of wrapping back into the arena.
    const std::int64_t offset = static_cast<std::int64_t>(Regs.localsBase) + node->a;
    if (offset < 0 || offset + CopyBytes(type) > LocalsArenaBytes)
        FatalAtNode(node, "local outside the locals arena");
    PushRef(type, LocalsArena + offset, static_cast<std::uint32_t>(LocalsArenaBytes - offset));
    RaiseHighWater(node);
    return node + 1;
}

Node* LocalVariable(Node* node) {
    const std::uint16_t type = node->b;
    const std::int64_t offset = static_cast<std::int64_t>(Regs.localsBase) + node->a;
    // Any condition the short way cannot handle, bad input included, goes to WideLocalVariable,
    // which repeats the checks and raises the fault where there is one.
    if (type >= TypeCount || TypeClasses[type] != ValueClass::Word || offset < 0 ||
        offset > LocalsArenaBytes - 4) [[unlikely]]
        return WideLocalVariable(node);
    // Has to come before the slot is written, since the push below is done by hand.
    RequireRoomForPush();
    std::uint8_t* variable = LocalsArena + offset;
    std::uint8_t* slot = Stack.area + Regs.arenaTop;
    WriteWord(slot, ReadWord(variable));
    // The item keeps the variable's own address beside the copied value, so that a later operator
    // can write to the variable and not just read it.
    Stack.items[Regs.valueCount] = {type, static_cast<std::uint32_t>(LocalsArenaBytes - offset), variable};
    Regs.arenaTop += SlotBytes;
    ++Regs.valueCount;
    RaiseHighWater(node);
    return node + 1;
}

// Kinds 5 to 7: local array elements.
Node* LocalArray(Node* node) {
    // The kind's distance from Local is the number of dimensions: 5 - 4 = 1 up to 7 - 4 = 3.
    PushElement(Locals(), node, static_cast<std::int64_t>(Regs.localsBase) + node->a,
                node->kind - Kind::Local);
    RaiseHighWater(node);
    return node + 1;
}

// Uses the instance noted in Regs.worldB and at once resets the selection to the current one, so a
// selection lasts for a single access.
Node* InstanceNode(Node* node) {
    Instance* noted = Regs.worldB;
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
    if (!noted)
        FatalAtNode(node, "instance variable without an instance");
    const Buffer variables{noted->liveVariables.data(),
                           static_cast<std::int64_t>(noted->liveVariables.size()),
                           "instance variable outside the variable buffer"};
    // The per-game hooks may answer some reads with a plain value in place of the reference.
    if (node->kind == Kind::InstanceVariable && (node->b == Type::Int || node->b == Type::Float)) {
        if (const std::optional<Hooks::ReadAnswer> answer = Hooks::ReadOverride(noted, node->b, node->a)) {
            // The pushed type follows the answer, so an int variable can be answered with a float
            // and the other way round.
            PushWord(answer->isFloat ? Type::Float : Type::Int, answer->bits);
            return node + 1;
        }
    } else if (node->kind == Kind::InstanceArray1 && node->b == Type::Vec3 &&
               !Hooks::HooksOf(Core::CurrentGame()).elements.empty()) {
        // The hook needs the index, so it is taken here. The fallback must then be PushElementAt,
        // because PushElement would take a second index off the stack.
        const std::int32_t i = TakeIndex();
        if (const std::optional<Hooks::Vec3> answer = Hooks::ElementOverride(noted, node->a, i))
            PushPlain(Type::Vec3, answer->data());
        else
            PushElementAt(variables, node, node->a, i);
        return node + 1;
    }
    // As with locals, the distance from the first instance kind gives the number of dimensions, 0
    // to 3.
    PushElement(variables, node, node->a, node->kind - Kind::InstanceVariable);
    return node + 1;
}

// A word constant sits in the node's first field; a wider one begins at the same place and is
// copied from the node's own bytes.
Node* Immediate(Node* node) {
    const std::uint16_t type = CheckedType(node);
    if (TypeClasses[type] == ValueClass::Word) {
        // Inside a call the per-game hooks may replace an int constant.
        if (type == Type::Int && Regs.callDepth >= 1 && Regs.callDepth <= StackCapacity) [[unlikely]] {
            const std::optional<std::int32_t> answer =
                Hooks::ConstantOverride(static_cast<std::int32_t>(node->a));
            PushWord(type, answer ? static_cast<std::uint32_t>(*answer) : node->a);
            return node + 1;
        }
        PushWord(type, node->a);
        return node + 1;
    }
    // Wider constants run on into the following nodes' bytes, which must belong to the code.
    const std::uint32_t bytes = CopyBytes(type);
    // Rounds up to whole 8-byte nodes: a 12-byte constant spans 2 nodes, an 8-byte one just this
    // node.
    const std::int64_t nodesSpanned = (bytes + sizeof(Node) - 1) / sizeof(Node);
    if (nodesSpanned > 1 && (node - Regs.codeBegin) + nodesSpanned > Regs.codeEnd - Regs.codeBegin)
        FatalAtNode(node, "constant runs past its code block");
    PushPlain(type, node);
    return node + 1;
}

Node* StringReferenceNode(Node* node) {
    alignas(4) std::uint8_t pair[LargestValue] = {};
    WriteWord(pair, node->a);
    // The second word is the 16-bit operand sign-extended, so 0xFFFF becomes -1.
    WriteWord(pair + 4,
              static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(node->b))));
    PushPlain(Regs.stringRefType, pair);
    return node + 1;
}

// Takes the count off the stack, then that many dimensions, and writes them as the array's header
// words, which PushElement later reads back to compute offsets.
Node* ArrayDimensions(Node* node) {
    const Buffer locals = Locals();
    const std::int64_t base = static_cast<std::int64_t>(Regs.localsBase) + node->a;
    const auto count = static_cast<std::int32_t>(ReadWord(Take().slot));
    // The first dimension taken goes to word 0, the next to word 1. A count of zero or less writes
    // nothing.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t dimension = ReadWord(Take().slot);
        WriteWord(At(locals, node, base + 4 * static_cast<std::int64_t>(k), 4), dimension);
    }
    RaiseHighWater(node);
    return node + 1;
}

Node* AnimationValue(Node* node) {
    const std::uint16_t type = CheckedType(node);
    // Stands in when no evaluation record is current, so the node then pushes a default record's
    // value and never follows a null pointer.
    static const Animation::EvaluationRecord none{};
    const Animation::EvaluationRecord* record = Animation::CurrentEvaluationRecord();
    PushPlain(type, (record ? record : &none)->value);
    return node + 1;
}

Node* NoOperation(Node* node) {
    return node + 1;
}

// Serves the argument-end, function-header and function-end kinds, which are not meant to be
// reached through this table.
Node* OutOfPlace(Node* node) {
    FatalAtNode(node, "unexpected node kind");
}

Node* InvalidKind(Node* node) {
    FatalAtNode(node, "invalid node kind");
}

std::array<Handler, 256> MakeKindHandlers() {
    std::array<Handler, 256> table;
    // Filled first so that each possible kind byte has a handler; dispatch can then index by the
    // byte without a range check.
    table.fill(InvalidKind);
    table[Kind::Immediate] = Immediate;
    table[Kind::Operator] = DispatchOperator;
    table[Kind::Library] = DispatchLibrary;
    table[Kind::Auxiliary] = DispatchAuxiliary;
    table[Kind::Local] = LocalVariable;
    for (std::uint8_t kind = Kind::LocalArray1; kind <= Kind::LocalArray3; ++kind)
        table[kind] = LocalArray;
    for (std::uint8_t kind = Kind::InstanceVariable; kind <= Kind::InstanceArray3; ++kind)
        table[kind] = InstanceNode;
    table[Kind::StringReference] = StringReferenceNode;
    table[Kind::ArrayDimensions] = ArrayDimensions;
    table[Kind::AnimationValue] = AnimationValue;
    table[Kind::Call] = CallFunction;
    table[Kind::EndOfArguments] = OutOfPlace;
    table[17] = NoOperation;
    table[18] = NoOperation;
    table[Kind::FunctionHeader] = OutOfPlace;
    table[Kind::FunctionEnd] = OutOfPlace;
    table[21] = NoOperation;
    return table;
}

} // namespace

std::array<Handler, 256> KindHandlers = MakeKindHandlers();

// Kept apart from the inline NodeAtOffset. The node reported is the one that jumps, not the
// target.
void JumpOutside(Node* node) {
    FatalAtNode(node, "jump outside its code block");
}

Node* SkipFunctionBody(Node* header) {
    Node* node = header;
    // When both kinds are equal the header counts as its own end, and just that one node is
    // skipped.
    if (Regs.headerKind != Regs.endKind) {
        do {
            ++node;
            // Tested before the kind is read, because codeEnd is one past the last node.
            if (node == Regs.codeEnd)
                FatalAtNode(header, "function body without an end");
        } while (node->kind != Regs.endKind);
    }
    ++node;
    // The caller goes on to read the returned node, so a body may not be the last thing in its
    // block.
    if (node == Regs.codeEnd)
        FatalAtNode(header, "code runs past the end of its block");
    return node;
}

int RunNodes(CodeBlock* block, Node** resumeSlot, std::int32_t localsBase, std::int32_t valueTop,
             bool nested) {
    const InlineRunScope scope;
    // What a nested run must hand back. The value-stack top is not kept here; it is reset from
    // valueTop at the end.
    struct Kept {
        std::int32_t localsBase, localsHighWater, argBytes, argCount;
        Node* codeBegin;
        Node* codeEnd;
    } const kept{Regs.localsBase, Regs.localsHighWater, Regs.argBytes,
                 Regs.argCount,   Regs.codeBegin,       Regs.codeEnd};
    if (!nested) {
        Regs.localsBase = localsBase;
        Regs.arenaTop = valueTop;
        Regs.localsHighWater = 0;
        Regs.argBytes = 0;
        Regs.argCount = 0;
    } else {
        // A nested run ignores the localsBase argument and works a fixed distance above the caller
        // in both areas, so it does not overwrite the values there.
        Regs.arenaTop += NestedRunOffset;
        Regs.localsBase = kept.localsBase + NestedRunOffset;
    }
    Regs.resumeSlot = resumeSlot;
    Regs.codeBlock = block;
    SetCodeBounds(block);

    // A missing slot or a null resume node reads as status 0, so the loop is skipped and
    // Status::Yield is returned with nothing run.
    Node* node = resumeSlot ? *resumeSlot : nullptr;
    if (!IsStatus(node) && !InCode(node))
        FatalAtNode(node, "resume node outside its code block");
    // The bounds of this block for the loop's own check (a handler that changes them puts them back).
    const auto begin = reinterpret_cast<std::uintptr_t>(Regs.codeBegin);
    const std::uintptr_t length = reinterpret_cast<std::uintptr_t>(Regs.codeEnd) - begin;
    while (!IsStatus(node)) {
        node = RunInline(node);
        // Tested before dispatch, since the end marker lies outside the kinds that have a handler.
        if (node->kind == Kind::EndOfBlock)
            break;
        // Set again for each node because a run nested inside a handler stores its own slot here
        // and does not put the old one back.
        Regs.resumeSlot = resumeSlot;
        const std::uint8_t kind = node->kind;
        // A body met in line is stepped over; running into its header is not a call.
        if (kind == Regs.headerKind) {
            node = SkipFunctionBody(node);
            continue;
        }
        Node* next = DispatchByHandler(node);
        // One unsigned test covers both ends: an address below begin wraps to a huge value and
        // fails. The remainder rejects addresses inside a node.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(next) - begin;
        if (!IsStatus(next) && (at >= length || at % sizeof(Node) != 0))
            FatalAtNode(node, "next node outside its code block");
        node = next;
    }

    // Drops whatever the run left in the arena, so a nested caller has to pass its own current top
    // as valueTop.
    Regs.arenaTop = valueTop;
    if (!nested) {
        // Subtracts the base set at the start, which gives 0 once calls made during the run have
        // restored their own changes.
        Regs.localsBase -= localsBase;
    } else {
        Regs.localsBase = kept.localsBase;
        Regs.localsHighWater = kept.localsHighWater;
        Regs.argBytes = kept.argBytes;
        Regs.argCount = kept.argCount;
    }
    Regs.codeBegin = kept.codeBegin;
    Regs.codeEnd = kept.codeEnd;
    // After the break at the end marker, node is a real address and not a status, hence Completed.
    return IsStatus(node) ? StatusOf(node) : Status::Completed;
}

} // namespace Engine::AI
