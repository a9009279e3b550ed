/*
 * Finds how many elements a one-dimensional local array has, given the address of its first
 * element, by searching the running code for the node that set the array's dimensions. It picks
 * the called function's body or else the run's block, scans up to a given node and matches by
 * frame offset. The answer is 0 whenever the match is missing, ambiguous or does not fit.
 */
#include "ai/code/CodeBlock.h"
#include "ai/machine/Calls.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/ValueTypes.h"

namespace Engine::AI {

std::int32_t LocalArrayLength(const Node* endNode, const void* elementAddress, std::uint16_t elementType) {
    if (!endNode || Regs.localsBase < 0 || Regs.localsBase >= LocalsArenaBytes || elementType >= TypeCount)
        return 0;
    const auto address = reinterpret_cast<std::uintptr_t>(elementAddress);
    const auto frame = reinterpret_cast<std::uintptr_t>(LocalsArena + Regs.localsBase);
    const auto arenaEnd = reinterpret_cast<std::uintptr_t>(LocalsArena + LocalsArenaBytes);
    // The first 4 bytes of a frame can at best be an array's header, so no element starts there.
    if (address < frame + 4 || address >= arenaEnd)
        return 0;
    const std::uint64_t offsetInFrame = address - frame;

    // The code that is running: the called body with its frame size as the bound, else the run's block
    // with the rest of the arena.
    const Node* first = nullptr;
    const Node* last = nullptr; // one past the last node a match may stand at
    std::uint64_t bound = 0;
    const FunctionDescriptor* call = InnermostCall();
    if (call && FrameCacheValid(*call)) {
        first = call->body + 1;
        last = call->cache.endNode + 1;
        bound = call->cache.localsSize;
    } else if (Regs.codeBlock && !Regs.codeBlock->nodes.empty()) {
        first = Regs.codeBlock->nodes.data();
        last = first + Regs.codeBlock->nodes.size();
        bound = static_cast<std::uint64_t>(LocalsArenaBytes - Regs.localsBase);
    } else {
        return 0;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(endNode);
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    // The search limit must itself be a node of the chosen code, on a node boundary.
    if (at < begin || at >= reinterpret_cast<std::uintptr_t>(last) || (at - begin) % sizeof(Node) != 0)
        return 0;
    const auto endIndex = static_cast<std::size_t>((at - begin) / sizeof(Node));

    std::int32_t answer = 0;
    bool matched = false;
    for (std::size_t i = 0; i < endIndex; ++i) {
        const Node& node = first[i];
        // Dimension nodes inside an in-line function body describe another frame, so the whole
        // body is skipped.
        if (node.kind == Regs.headerKind && Regs.headerKind != Regs.endKind) {
            while (i + 1 < endIndex && first[i + 1].kind != Regs.endKind)
                ++i;
            ++i; // the end node
            continue;
        }
        // The operand is the array's frame offset and its header takes 4 bytes: an array at 16
        // matches element address 20, and no later element.
        if (node.kind != Kind::ArrayDimensions || static_cast<std::uint64_t>(node.a) + 4 != offsetInFrame)
            continue;
        const std::int32_t count = ConstantArrayCount(first, i);
        const std::uint64_t end = offsetInFrame + static_cast<std::uint64_t>(count) * CopyBytes(elementType);
        // A second match, an unknown count, another element type or an array that overruns the
        // frame all make the answer uncertain. Ten 4-byte elements from offset 20 end at 60, which
        // must not exceed the bound.
        if (matched || count == 0 || node.b != elementType || end > bound)
            return 0;
        matched = true;
        answer = count;
    }
    return answer;
}

} // namespace Engine::AI
