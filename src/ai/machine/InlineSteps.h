// The interpreter's in-line steps: the machine's most frequent nodes run one after another without their
// handlers, the value stack's counters kept in registers. Word locals and constants, the jumps, the
// take-and-jumps, int comparisons, int arithmetic, increment and decrement, assignment of like-typed
// words, the call-argument operators and the library natives declared pure (PureLibrary) run in line; a call
// runs in the runner itself, its arguments and body stepped by the same runner (a node among them that does
// not run in line goes to its handler there), with its callee remembered per call node; and so, fused into
// one step each, do the sequences that loops and calls repeat: a word local compared with an int constant and
// tested by a take-and-jump, a word local stepped by one (and the jump after it), a word local passed as a
// call argument, a word local assigned the newest call argument of its type (and the jump after it), an int
// constant applied to the int on top, an int call argument taken, computed with an int constant and passed
// back. A call whose arguments or body are one such fused step (a local passed, a local assigned the newest
// argument, an argument computed in place) runs it straight from what the call node remembers, once a run of
// the call has checked it.
//
// Each in-line step leaves the state the handlers of its nodes leave: the registers (Regs.currentNode is
// its last node), the live values with their items and slots, the locals with the frame's high-water
// mark, the call arguments. Only the values a fused step pushes and takes again are left out, as nothing
// reads the stack above its top, and a call run in line keeps its register frames, descriptor stack entry
// and code bounds to itself until something other than the in-line steps runs. A node runs in line only when
// none of its checks could fail, the node after it (or its jump target) lies in the code, and its operator
// slot still holds the machine's own operator; otherwise the runner stops there and the loop gives the node
// to its handler, which reports any fault as always. Once checked, a fused sequence is remembered until other
// code may have changed the code or the operator table (ForgetInlineSequences).
#pragma once

#include "ai/machine/Interpreter.h"
#include "ai/machine/Node.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"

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

namespace InlineState {
inline bool enabled = true;
// The operator slots that run in line: the call-argument operators (12, 13, 18), assignment (21),
// increment and decrement (24, 25), the comparisons and int arithmetic (30 to 38), the jump (52) and the
// take-and-jumps (55, 56).
inline constexpr std::uint64_t OperatorSlots = (1ull << 12) | (1ull << 13) | (1ull << 18) | (1ull << 21) |
                                               (1ull << 24) | (1ull << 25) | (0x1FFull << 30) | (1ull << 52) |
                                               (1ull << 55) | (1ull << 56);
} // namespace InlineState

// Only constants (kind 0), locals (4), calls (15) and the operators above start in-line steps.
inline Node* RunInline(Node* node) {
    const std::uint8_t kind = node->kind;
    const bool starts =
        kind == Kind::Immediate || kind == Kind::Local || kind == Kind::Call ||
        (kind == Kind::Operator && node->b < 64 && ((InlineState::OperatorSlots >> node->b) & 1u) != 0);
    return InlineState::enabled && starts ? RunInlineFrom(node) : node;
}

// What the in-line steps remember of the code, the operator table and the marker kinds holds until code
// other than their own and the machine's calls may have changed those: ForgetInlineSequences ends it (at
// the start and end of every run, after any handler but a call's or a pure native's run in line, when a
// call starts that the machine's loops did not dispatch, and when a value is written into code).
namespace InlineState {
inline bool remembered = false; // something was remembered since the last forgetting
inline std::uint64_t epoch = 1; // what was remembered holds in its own epoch only
inline bool loopCall = false;   // the call about to start comes from the machine's loops
} // namespace InlineState

inline void ForgetInlineSequences() {
    if (InlineState::remembered) {
        InlineState::remembered = false;
        ++InlineState::epoch;
    }
}

// Runs one node through its handler (DispatchNode), forgetting what the in-line steps remember after any
// handler but a call's.
inline Node* DispatchByHandler(Node* node) {
    if (node->kind == Kind::Call) {
        InlineState::loopCall = true;
        return DispatchNode(node);
    }
    Node* next = DispatchNode(node);
    ForgetInlineSequences();
    return next;
}

// At the start of a call: forgets unless the machine's loops dispatched it.
inline void StartInlineCall() {
    if (!InlineState::loopCall)
        ForgetInlineSequences();
    InlineState::loopCall = false;
}

// Forgets at the start and end of a run (RunNodes).
class InlineRunScope {
public:
    InlineRunScope() { ForgetInlineSequences(); }
    ~InlineRunScope() { ForgetInlineSequences(); }
    InlineRunScope(const InlineRunScope&) = delete;
    InlineRunScope& operator=(const InlineRunScope&) = delete;
};

// The frame's high-water mark takes the end of the local the node touches (kinds 4 to 7 and 13).
inline void RaiseHighWaterTo(const Node* node) {
    const std::int64_t end = static_cast<std::int64_t>(node->a) + TypeSize(node->kind);
    const auto capped =
        static_cast<std::int32_t>(std::min<std::int64_t>(end, std::numeric_limits<std::int32_t>::max()));
    if (capped > Regs.localsHighWater)
        Regs.localsHighWater = capped;
}

// While a call is active, the highest end of a local touched in the frame.
inline void RaiseHighWater(const Node* node) {
    if (Regs.callDepth != 0)
        RaiseHighWaterTo(node);
}

} // namespace Engine::AI
