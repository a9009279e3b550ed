/*
 * Runs a script function call from its call node to the node after its arguments. The target is
 * checked first, then the arguments run in the caller's frame, then the body runs in a zeroed
 * frame of its own, and the caller's registers are put back. The frame's size comes from a scan of
 * the body that is cached in the descriptor until the body or the function-end kind changes.
 * Nested calls come back here through the node handlers, so the order of entering and leaving must
 * stay paired.
 */
#include "ai/machine/Calls.h"

#include "ai/code/CodeBlock.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/InlineSteps.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"

#include <algorithm>
#include <cstring>

namespace Engine::AI {

Node* StepInCall(Node* node) {
    Node* next = DispatchByHandler(node);
    // A status is not a real node, so it is ruled out before the code bounds are tested.
    if (IsStatus(next))
        FatalAtNode(node, "status inside a function call");
    if (!InCode(next))
        FatalAtNode(node, "next node outside its code block");
    return next;
}

namespace {

std::uint32_t ClassSizeOf(std::uint16_t type) {
    return CopyBytes(type);
}

} // namespace

FunctionDescriptor* DescriptorStack[StackCapacity];

FunctionDescriptor* InnermostCall() {
    const std::int32_t depth = Regs.callDepth;
    return depth >= 1 && depth <= StackCapacity ? DescriptorStack[depth - 1] : nullptr;
}

void ClearDescriptorStack() {
    // The clamp keeps the fill inside the array even when the depth register is out of range.
    const std::int32_t used = std::clamp(Regs.callDepth, 0, StackCapacity);
    std::fill(DescriptorStack, DescriptorStack + used, nullptr);
    Regs.callDepth = 0;
}

std::int32_t ConstantArrayCount(const Node* first, std::size_t i) {
    if (i < 2)
        return 0;
    const Node& nearer = first[i - 1];
    const Node& farther = first[i - 2];
    if (nearer.kind != Kind::Immediate || farther.kind != Kind::Immediate || nearer.b != Type::Int ||
        farther.b != Type::Int || nearer.a != 1)
        return 0;
    const auto count = static_cast<std::int32_t>(farther.a);
    return count > 0 ? count : 0;
}

std::uint32_t FrameSize(const Node* firstNode, const Node* endNode) {
    std::uint64_t largest = 0;
    bool any = false;
    const auto n = static_cast<std::size_t>(endNode - firstNode);
    for (std::size_t i = 0; i < n; ++i) {
        const Node& node = firstNode[i];
        if (!(node.kind >= Kind::Local && node.kind <= Kind::LocalArray3) &&
            node.kind != Kind::ArrayDimensions)
            continue;
        any = true;
        // Reserves the larger of the two sizes, since a copy by class may move more bytes than the
        // type itself takes.
        std::uint64_t extent = node.a + std::max<std::uint64_t>(ClassSizeOf(node.b), TypeSize(node.kind));
        if (node.kind == Kind::ArrayDimensions)
            if (const std::int32_t count = ConstantArrayCount(firstNode, i)) {
                // The last element gets the room of a class copy. With a = 16, 4-byte elements and
                // copies and a count of 5, the extent is 16 + 4 + 16 + 4 = 40, and a frame with
                // nothing larger takes 40 + 128 = 168 bytes.
                const std::uint64_t size = TypeSize(node.b);
                extent = std::max(extent, node.a + 4 + size * static_cast<std::uint64_t>(count - 1) +
                                              std::max<std::uint64_t>(size, ClassSizeOf(node.b)));
            }
        largest = std::max(largest, extent);
    }
    if (!any)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(largest + FrameGap, LocalsArenaBytes));
}

bool RefreshFrameCache(FunctionDescriptor& descriptor) {
    if (FrameCacheValid(descriptor))
        return true;
    const CodeBlock* block = descriptor.codeBlock;
    if (!block || !block->Holds(descriptor.body))
        return false;
    const Node* end = block->nodes.data() + block->nodes.size();
    const Node* node = descriptor.body + 1;
    while (node != end && node->kind != Regs.endKind)
        ++node;
    if (node == end)
        return false;
    // Written only once the end node is found, so a failed search leaves the old cache untouched.
    descriptor.cache.bodyStart = descriptor.body;
    descriptor.cache.endNode = const_cast<Node*>(node);
    descriptor.cache.localsSize = FrameSize(descriptor.body + 1, node);
    descriptor.cache.endKind = static_cast<std::uint8_t>(Regs.endKind);
    return true;
}

void FrameOutsideArena(const Node* node) {
    FatalAtNode(node, "call frame outside the locals arena");
}

Node* CallFunction(Node* node) {
    StartInlineCall();
    FunctionDescriptor* const target = CallTarget(node);
    // CallTarget gives no reason for a null, so its tests are repeated in the same order; when the
    // index and the body both pass, only the lack of stack room is left.
    if (!target) [[unlikely]] {
        const FunctionTable& table = Functions();
        if (node->b >= table.count)
            FatalAtNode(node, "call of an unlinked function");
        FunctionDescriptor& descriptor = *table.byIndex[node->b];
        if (!descriptor.body || !RefreshFrameCache(descriptor))
            FatalAtNode(node, "call of a function without a body");
        FatalAtNode(node, "call stack overflow");
    }
    // Noted before the arguments run, because LeaveCall does not put these two back. The argument
    // count is left alone, so results the body adds stay on the argument stack.
    const std::int32_t arenaTop = Regs.arenaTop;
    const std::int32_t valueCount = Regs.valueCount;
    CallInProgress call = BeginCall(*target);

    // The arguments run in the caller's frame.
    Node* argument = node + 1;
    if (!InCode(argument))
        FatalAtNode(node, "call without its end of arguments");
    while (argument->kind != Kind::EndOfArguments) {
        argument = RunInline(argument);
        // The in-line steps may already have reached the end of the arguments, which must not be
        // dispatched as a node.
        if (argument->kind != Kind::EndOfArguments)
            argument = StepInCall(argument);
    }
    Node* const endOfArguments = argument;

    CodeBlock* const block = target->codeBlock;
    // Entered only now because the frame's place depends on the locals the arguments used: a
    // nested call with locals base 7168 and high-water mark 200 starts at 7168 + 200 + 128 = 7496.
    EnterCallBody(call, node, block->nodes.data(), block->nodes.data() + block->nodes.size());
    for (Node* body = RunInline(target->body + 1); body->kind != Regs.endKind; body = RunInline(body))
        body = StepInCall(body);
    LeaveCall(call);
    Regs.arenaTop = arenaTop;
    Regs.valueCount = valueCount;
    // Lies in the caller's code, whose bounds LeaveCall has put back, so a surrounding StepInCall
    // checks it against the right block.
    return endOfArguments + 1;
}

} // namespace Engine::AI
