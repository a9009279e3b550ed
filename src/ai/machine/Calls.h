// Function calls (node kind 15): the call's register frames, the descriptor stack, the frame of locals a
// call places in the locals arena and the frame size computed once per body.
#pragma once

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/machine/Node.h"
#include "ai/machine/Registers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct CodeBlock;
struct Instance;

inline constexpr std::int32_t StackCapacity = 8172;
// The outermost call's frame starts here; deeper frames 128 bytes after their caller's used locals.
inline constexpr std::int32_t FirstFrameBase = 7168;
inline constexpr std::int32_t FrameGap = 128;

struct RegisterFrame {
    CodeBlock* codeBlock;
    Instance* worldA;
    Instance* worldB;
    Node** resumeSlot;
    vur::ziz::GameObject* currentObject;
    vur::ziz::GameObject* selectedObject;
};

extern FunctionDescriptor* DescriptorStack[StackCapacity];

// The innermost running call's descriptor (depth 1..8172), else null.
FunctionDescriptor* InnermostCall();
// Nulls the used entries of the descriptor stack and sets the depth to 0.
void ClearDescriptorStack();

// The kind 15 handler.
Node* CallFunction(Node* node);

// Runs a node of a call's arguments or body through its handler and checks where it leads: a status
// inside a call has no meaning to the call, and the next node must stay in the code.
Node* StepInCall(Node* node);

// A call between its call node and its return: what it noted of the caller to put back. The machine's
// loops and the interpreter's in-line steps run a call through the same steps: CallTarget, BeginCall, the
// arguments, EnterCallBody, the body, LeaveCall. The call's two register frames live in this record, where
// only the call itself reads them: the caller's registers as they were at the call node, and the same with
// the selection used up, which the call loads back at its return; the frame count counts both, as the
// bound on nested calls.
struct CallInProgress {
    FunctionDescriptor* descriptor;
    RegisterFrame caller;    // the caller's registers at the call node, its selection included
    std::int32_t frames;     // the register frames in use before the call's own two
    std::int32_t localsBase; // the caller's locals base and high-water mark after the arguments
    std::int32_t highWater;
    std::int32_t frameBase; // the call's frame in the locals arena
    Node* callerCodeBegin;  // the code bounds of the caller
    Node* callerCodeEnd;
};

// Whether the cache holds the descriptor's current body and the current function-end kind.
inline bool FrameCacheValid(const FunctionDescriptor& descriptor) {
    return descriptor.cache.bodyStart == descriptor.body && descriptor.cache.endNode &&
           descriptor.cache.endKind == static_cast<std::uint8_t>(Regs.endKind);
}

bool RefreshFrameCache(FunctionDescriptor& descriptor);

// The descriptor a call node calls, with its frame cache up to date and room on the call stacks; null
// when the call cannot be made (CallFunction reports why).
inline FunctionDescriptor* CallTarget(const Node* node) {
    const FunctionTable& table = Functions();
    if (node->b >= table.count) [[unlikely]]
        return nullptr;
    FunctionDescriptor* descriptor = table.byIndex[node->b];
    if (!descriptor->body || (!FrameCacheValid(*descriptor) && !RefreshFrameCache(*descriptor))) [[unlikely]]
        return nullptr;
    if (Regs.callDepth < 0 || Regs.callDepth >= StackCapacity || Regs.frameCount < 0 ||
        Regs.frameCount > StackCapacity - 2) [[unlikely]]
        return nullptr;
    return descriptor;
}

// At the call node: notes the caller's registers as they are, counts the call's two register frames and
// runs the arguments on the caller without a selection.
inline void NoteCaller(CallInProgress& call) {
    call.caller = {Regs.codeBlock,  Regs.worldA,        Regs.worldB,
                   Regs.resumeSlot, Regs.currentObject, Regs.selectedObject};
    call.frames = Regs.frameCount;
    Regs.frameCount = call.frames + 2;
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
}

// NoteCaller on a new record for the descriptor.
inline CallInProgress BeginCall(FunctionDescriptor& descriptor) {
    CallInProgress call{&descriptor, {}, 0, 0, 0, 0, nullptr, nullptr};
    NoteCaller(call);
    return call;
}

// Zeroes the part of a frame that lies in the arena.
inline void ClearFrame(std::int32_t base, std::uint32_t size) {
    if (size != 0 && base >= 0 && base < LocalsArenaBytes)
        std::memset(LocalsArena + base, 0,
                    std::min<std::uint32_t>(size, static_cast<std::uint32_t>(LocalsArenaBytes - base)));
}

[[noreturn]] void FrameOutsideArena(const Node* node);

// The descriptor stack and code bounds of a call whose frame is placed (EnterCallFrame's last steps).
inline void PushCallFrame(CallInProgress& call, Node* codeBegin, Node* codeEnd) {
    DescriptorStack[Regs.callDepth++] = call.descriptor;
    call.callerCodeBegin = Regs.codeBegin;
    call.callerCodeEnd = Regs.codeEnd;
    Regs.codeBegin = codeBegin;
    Regs.codeEnd = codeEnd;
}

// After the arguments: places the frame (fatal when it starts outside the arena), pushes the descriptor,
// sets the code bounds of the callee's block and zeroes the frame.
inline void EnterCallFrame(CallInProgress& call, const Node* node, Node* codeBegin, Node* codeEnd) {
    call.localsBase = Regs.localsBase;
    call.highWater = Regs.localsHighWater;
    Regs.localsHighWater = 0;
    const std::int64_t base = Regs.callDepth == 0
                                  ? FirstFrameBase
                                  : static_cast<std::int64_t>(call.localsBase) + call.highWater + FrameGap;
    if (base < 0 || base >= LocalsArenaBytes) [[unlikely]]
        FrameOutsideArena(node);
    call.frameBase = static_cast<std::int32_t>(base);
    Regs.localsBase = call.frameBase;
    PushCallFrame(call, codeBegin, codeEnd);
    ClearFrame(call.frameBase, call.descriptor->cache.localsSize);
}

// The registers the body runs with: the caller's as they were at the call node, on its selection when it
// made one.
inline void LoadBodyRegisters(const CallInProgress& call) {
    const RegisterFrame& a = call.caller;
    Regs.codeBlock = a.codeBlock;
    Regs.resumeSlot = a.resumeSlot;
    Regs.worldB = a.worldB;
    Regs.selectedObject = a.selectedObject;
    Regs.worldA = a.worldB;
    Regs.currentObject = a.selectedObject;
}

inline void EnterCallBody(CallInProgress& call, const Node* node, Node* codeBegin, Node* codeEnd) {
    EnterCallFrame(call, node, codeBegin, codeEnd);
    LoadBodyRegisters(call);
}

// After the body: zeroes the frame again, puts back the caller's frame and code bounds and pops the
// descriptor. (The value stack's counters are the caller's to put back.)
inline void LeaveCallFrame(const CallInProgress& call) {
    ClearFrame(call.frameBase, call.descriptor->cache.localsSize);
    Regs.localsHighWater = call.highWater;
    Regs.localsBase = call.localsBase;
    Regs.frameCount = call.frames;
    DescriptorStack[--Regs.callDepth] = nullptr;
    Regs.codeBegin = call.callerCodeBegin;
    Regs.codeEnd = call.callerCodeEnd;
}

// The caller's registers after the call, with its selection used up.
inline void LoadCallerRegisters(const CallInProgress& call) {
    const RegisterFrame& a = call.caller;
    Regs.codeBlock = a.codeBlock;
    Regs.worldA = a.worldA;
    Regs.worldB = a.worldA;
    Regs.resumeSlot = a.resumeSlot;
    Regs.currentObject = a.currentObject;
    Regs.selectedObject = a.currentObject;
}

inline void LeaveCall(const CallInProgress& call) {
    LeaveCallFrame(call);
    LoadCallerRegisters(call);
}

// The element count B when the kind 13 node at index i of the nodes from `first` declares a constant-size
// 1-D array: the two nodes before it (both at or after `first`) are int immediates, the nearer with a = 1,
// the farther with a = B > 0; 0 otherwise.
std::int32_t ConstantArrayCount(const Node* first, std::size_t i);

// The locals size of a body (from the node after its header up to its end node): the largest extent of
// its local nodes + 128, at most the arena; 0 when it touches no local.
std::uint32_t FrameSize(const Node* firstNode, const Node* endNode);

// RefreshFrameCache: the descriptor's cached end node and frame size, computed again when the cache does
// not hold the current body start and function-end kind; false when the body has no end node inside its
// block.

} // namespace Engine::AI
