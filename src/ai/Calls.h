// Function calls (node kind 15): the call's register frames, the descriptor stack, the frame of locals a
// call places in the locals arena and the frame size computed once per body.
#pragma once

#include "ai/FunctionTable.h"
#include "ai/Node.h"

#include <cstdint>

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
extern RegisterFrame RegisterFrames[StackCapacity];

// The innermost running call's descriptor (depth 1..8172), else null.
FunctionDescriptor* InnermostCall();
// Nulls the used entries of the descriptor stack and sets the depth to 0.
void ClearDescriptorStack();

// The kind 15 handler.
Node* CallFunction(Node* node);

// The element count B when the kind 13 node at index i of the nodes from `first` declares a constant-size
// 1-D array: the two nodes before it (both at or after `first`) are int immediates, the nearer with a = 1,
// the farther with a = B > 0; 0 otherwise.
std::int32_t ConstantArrayCount(const Node* first, std::size_t i);

// The locals size of a body (from the node after its header up to its end node): the largest extent of
// its local nodes + 128, at most the arena; 0 when it touches no local.
std::uint32_t FrameSize(const Node* firstNode, const Node* endNode);

// The descriptor's cached end node and frame size, computed again when the cache does not hold the
// current body start and function-end kind; false when the body has no end node inside its block.
bool RefreshFrameCache(FunctionDescriptor& descriptor);
// Whether the cache holds the descriptor's current body and the current function-end kind.
bool FrameCacheValid(const FunctionDescriptor& descriptor);

} // namespace Engine::AI
