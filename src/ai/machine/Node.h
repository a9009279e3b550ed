// Script code: the 8-byte node that the interpreter walks, the node kinds, the run statuses and the
// handler form shared by the kind handlers, the operators and the natives.
#pragma once

#include <cstdint>

namespace Engine::AI {

// One node, the same layout in a loaded ".ofc" code block and in memory. Preparation rewrites the file's
// node codes and value-type codes into kinds and type indexes, so the interpreter only ever sees those.
struct Node {
    std::uint32_t a = 0;    // constant, offset, token or count, by kind
    std::uint16_t b = 0;    // type index, handler slot, descriptor index or string index, by kind
    std::uint8_t flags = 0; // PreparedFlag on a block's first node; never read by the interpreter
    std::uint8_t kind = 0;  // 0..21; EndOfBlock ends a code block
};
static_assert(sizeof(Node) == 8);

inline constexpr std::uint8_t PreparedFlag = 0x04;

// Node kinds after preparation.
namespace Kind {
inline constexpr std::uint8_t Immediate = 0;
inline constexpr std::uint8_t Operator = 1;
inline constexpr std::uint8_t Library = 2;
inline constexpr std::uint8_t Auxiliary = 3;
inline constexpr std::uint8_t Local = 4;
inline constexpr std::uint8_t LocalArray1 = 5;
inline constexpr std::uint8_t LocalArray2 = 6;
inline constexpr std::uint8_t LocalArray3 = 7;
inline constexpr std::uint8_t InstanceVariable = 8;
inline constexpr std::uint8_t InstanceArray1 = 9;
inline constexpr std::uint8_t InstanceArray2 = 10;
inline constexpr std::uint8_t InstanceArray3 = 11;
inline constexpr std::uint8_t StringReference = 12;
inline constexpr std::uint8_t ArrayDimensions = 13;
inline constexpr std::uint8_t AnimationValue = 14;
inline constexpr std::uint8_t Call = 15;
inline constexpr std::uint8_t EndOfArguments = 16;
inline constexpr std::uint8_t FunctionHeader = 19;
inline constexpr std::uint8_t FunctionEnd = 20;
inline constexpr std::uint8_t Count = 22;
inline constexpr std::uint8_t EndOfBlock = 31;
} // namespace Kind

// Node codes of the ".ofc" file that preparation and linking look at.
namespace Code {
inline constexpr std::uint8_t Constant = 1;
inline constexpr std::uint8_t StringRef = 24;
inline constexpr std::uint8_t Call = 27;
inline constexpr std::uint8_t FunctionHeader = 28;
inline constexpr std::uint8_t FunctionEnd = 29;
inline constexpr std::uint8_t EndOfBlock = 31;
} // namespace Code

// What a run ends with: a handler's status 0..6, or Completed when the run reached the end of its block.
namespace Status {
inline constexpr int Yield = 0;
inline constexpr int EndStep = 1;
inline constexpr int Returned = 2;
inline constexpr int Abort = 3;
inline constexpr int EndTrack = 4;
inline constexpr int RerunTrack = 5;
inline constexpr int Halt = 6;
inline constexpr int Completed = 7;
} // namespace Status

// Every handler (kind handler, operator, native) takes the node being run and returns the next node, or
// a status 0..6 in place of a node address.
using Handler = Node* (*)(Node* node);

inline Node* StatusResult(int status) {
    return reinterpret_cast<Node*>(static_cast<std::uintptr_t>(status));
}
inline bool IsStatus(const Node* result) {
    return reinterpret_cast<std::uintptr_t>(result) <= 6;
}
inline int StatusOf(const Node* result) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(result));
}

} // namespace Engine::AI
