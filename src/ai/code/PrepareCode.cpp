/*
 * Rewrites a block's nodes in place, from the codes of the resource to the form the interpreter
 * runs. One pass settles what the block alone can answer and leaves the rest to linking, by
 * storing node addresses in the pending lists. The node vector must therefore not be resized while
 * those entries exist.
 */
#include "ai/code/PrepareCode.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/PendingReferences.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/VmHooks.h"

namespace Engine::AI {
namespace {

constexpr std::uint16_t StringCode = 38;

bool IsReferenceCode(std::uint16_t code) {
    return code == 39 || code == 40 || code == 42 || code == 43 || code == 47;
}

// Codes whose 16-bit field is not an id: markers, string indexes, and the function ids of calls and
// bodies that linking reads.
bool KeepsField(std::uint8_t code) {
    return code == 16 || code == 17 || code == 18 || code == Code::StringRef || code == Code::Call ||
           code == Code::FunctionHeader || code == Code::FunctionEnd;
}

void PrepareNode(Node& node, CodeBlock& block) {
    const std::uint8_t code = node.kind;
    if (code == Code::Constant && node.b == StringCode) {
        // The operand is an offset into the data area. With 100 data bytes, offset 99 becomes a
        // token for that byte, while 100 becomes 0.
        node.a = node.a < block.DataSize() ? TokenFromPointer(block.data.data() + node.a) : 0;
    } else if (code == Code::Constant && IsReferenceCode(node.b)) {
        // The operand is still the resource key here and must be used as such before the next line
        // overwrites it with the run-time value.
        PendingReferences::Entry(node.a).places.push_back(&node.a);
        node.a = ResolveReferenceValue(node.b, node.a);
    } else if (code == Code::Call) {
        Functions().pendingCalls.push_back({&node, &block});
    } else if (code == Code::FunctionHeader) {
        Functions().pendingBodies.push_back({&node, &block});
    }
    if (!KeepsField(code))
        node.b = IdMapEntry(node.b);
    // The kind is replaced last, because the choices above compare the code as it was read.
    // Preparing a node twice would map an already mapped value.
    node.kind = static_cast<std::uint8_t>(IdMapEntry(code) & 0xFF);
}

} // namespace

void PrepareCode(CodeBlock& block) {
    std::vector<Node>& nodes = block.nodes;
    if (nodes.empty() || nodes.front().kind == Code::EndOfBlock)
        return;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        PrepareNode(nodes[i], block);
        // The following node is examined before it is prepared, while its kind is still the code
        // that marks the end. A block without an end node is prepared to its last node.
        if (i + 1 < nodes.size() && nodes[i + 1].kind == Code::EndOfBlock)
            return;
    }
}

} // namespace Engine::AI
