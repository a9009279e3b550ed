// The interpreter: RunNodes walks a code block from a resume node, calling the handler of each node's
// kind until a handler returns a status or the end of the block is reached.
#pragma once

#include "ai/code/CodeBlock.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Node.h"
#include "ai/machine/Registers.h"

#include <array>
#include <cstdint>

namespace Engine::AI {

// Runs from the node the resume slot holds: not nested with locals base a and value-stack top n; nested
// 128 bytes above the caller in both, keeping the caller's frame and arguments. Returns the status 0..6 a
// handler ended the run with, or 7 when it reached the end of the block.
int RunNodes(CodeBlock* block, Node** resumeSlot, std::int32_t localsBase, std::int32_t valueTop,
             bool nested);

// The kind handlers by kind byte (kinds outside 0..21 are fatal).
extern std::array<Handler, 256> KindHandlers;

// Runs one node by its kind (operators straight through the operator table).
inline Node* DispatchNode(Node* node) {
    Regs.currentNode = node;
    return node->kind == Kind::Operator ? DispatchOperator(node) : KindHandlers[node->kind](node);
}

// Whether a node lies in the node array of the code being run.
inline bool InCode(const Node* node) {
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const auto begin = reinterpret_cast<std::uintptr_t>(Regs.codeBegin);
    return at - begin < reinterpret_cast<std::uintptr_t>(Regs.codeEnd) - begin &&
           (at - begin) % sizeof(Node) == 0;
}

// Code bounds of a block's node array (both null for no block).
inline void SetCodeBounds(const CodeBlock* block) {
    if (block && !block->nodes.empty()) {
        Regs.codeBegin = const_cast<Node*>(block->nodes.data());
        Regs.codeEnd = Regs.codeBegin + block->nodes.size();
    } else {
        Regs.codeBegin = nullptr;
        Regs.codeEnd = nullptr;
    }
}

// The node `offset` nodes from a node of the running code; fatal when that lies outside it.
[[noreturn]] void JumpOutside(Node* node);
inline Node* NodeAtOffset(Node* node, std::int32_t offset) {
    const std::int64_t index = (node - Regs.codeBegin) + static_cast<std::int64_t>(offset);
    if (!InCode(node) || index < 0 || index >= Regs.codeEnd - Regs.codeBegin)
        JumpOutside(node);
    return Regs.codeBegin + index;
}

// The node after a function body met in line (its header at `header`); fatal when the body has no end or
// nothing follows it.
Node* SkipFunctionBody(Node* header);

} // namespace Engine::AI
