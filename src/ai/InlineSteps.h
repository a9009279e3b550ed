// The interpreter's in-line steps: the machine's most frequent nodes run one after another without their
// handlers, the value stack's counters kept in registers. Word locals and constants, the jumps, the
// take-and-jumps, int comparisons, int arithmetic, increment and decrement, assignment of like-typed
// words and the call-argument operators run in line, and so, fused into one step each, do the sequences
// that loops and calls repeat: a word local compared with an int constant and tested by a take-and-jump,
// a word local stepped by one (and the jump after it), a word local passed as a call argument, a word
// local assigned the newest call argument of its type, an int constant applied to the int on top.
//
// Each in-line step leaves the state the handlers of its nodes leave: the registers (Regs.currentNode is
// its last node), the live values with their items and slots, the locals with the frame's high-water
// mark, the call arguments. Only the values a fused step pushes and takes again are left out, as nothing
// reads the stack above its top. A node runs in line only when none of its checks could fail, the node
// after it (or its jump target) lies in the code, and its operator slot still holds the machine's own
// operator; otherwise the runner stops there and the loop gives the node to its handler, which reports
// any fault as always. Once checked, a fused sequence is remembered until other code may have changed
// the code or the operator table (ForgetInlineSequences).
#pragma once

#include "ai/Interpreter.h"
#include "ai/Node.h"
#include "ai/Registers.h"
#include "ai/ValueTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Engine::AI {

// Whether runs take the in-line steps (on from the start); off, every node goes through its handler.
bool InlineStepsEnabled();
void SetInlineSteps(bool enabled);

// Runs nodes of the running code in line from `node` (a node of that code) and returns the first node it
// does not run, which also lies in the code. Nodes of kinds 16, 19, 20 and 31 never run in line, and
// nothing runs in line while the function-header or function-end kinds are not the usual 19 and 20.
Node* RunInlineFrom(Node* node);
inline Node* RunInline(Node* node) {
    // Only constants (kind 0), operators (1) and locals (4) start in-line steps.
    const std::uint8_t kind = node->kind;
    return kind <= Kind::Local && ((0x13u >> kind) & 1u) != 0 ? RunInlineFrom(node) : node;
}

// Ends what the in-line steps checked of the code, the operator table and the marker kinds: at the start
// and end of every run, before any handler other than a call runs (it may change them), and when a call
// starts outside any run.
void ForgetInlineSequences();

// Runs one node through its handler (DispatchNode). Any handler but a call's may change what the in-line
// steps checked, so that is forgotten before and after it.
inline Node* DispatchByHandler(Node* node) {
    if (node->kind == Kind::Call)
        return DispatchNode(node);
    ForgetInlineSequences();
    Node* next = DispatchNode(node);
    ForgetInlineSequences();
    return next;
}

// Marks the span of a run (RunNodes) for the in-line steps.
class InlineRunScope {
public:
    InlineRunScope();
    ~InlineRunScope();
    InlineRunScope(const InlineRunScope&) = delete;
    InlineRunScope& operator=(const InlineRunScope&) = delete;
    // Whether a run is under way.
    static bool Active() { return depth > 0; }

private:
    static inline int depth = 0;
};

// While a call is active, the highest end of a local touched in the frame (kinds 4 to 7 and 13).
inline void RaiseHighWater(const Node* node) {
    if (Regs.callDepth == 0)
        return;
    const std::int64_t end = static_cast<std::int64_t>(node->a) + TypeSize(node->kind);
    const auto capped =
        static_cast<std::int32_t>(std::min<std::int64_t>(end, std::numeric_limits<std::int32_t>::max()));
    if (capped > Regs.localsHighWater)
        Regs.localsHighWater = capped;
}

} // namespace Engine::AI
