// The script machine's running state: one global register set, the typed value stack and the locals
// arena, one instance per process, used by one thread at a time (the main thread, or the world loader
// thread during its turns while the main thread waits).
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct CodeBlock;
struct Instance;

// One entry of the value stack's item array. value: the item's own slot for a plain value, the variable,
// local or array element for a reference (an l-value). room: the bytes that may be read or written at
// value (to the end of the slot area, the locals arena or the variable buffer it lies in).
struct ValueItem {
    std::uint16_t type = 0;
    std::uint32_t room = 0;
    std::uint8_t* value = nullptr;
};

inline constexpr std::int32_t ValueAreaBytes = 24300; // 759 slots of 32 bytes
inline constexpr std::int32_t SlotBytes = 32;
inline constexpr std::int32_t ValueItemCount = 8224;
inline constexpr std::int32_t LocalsArenaBytes = 15360;
// A nested run works this far above its caller in both the locals arena and the value area.
inline constexpr std::int32_t NestedRunOffset = 128;

struct ValueStack {
    // A 52-byte record pushed into the last slot runs past the slot into this spare tail.
    alignas(16) std::uint8_t area[ValueAreaBytes + 32] = {};
    ValueItem items[ValueItemCount] = {};
};

struct Registers {
    Node* currentNode = nullptr;
    CodeBlock* codeBlock = nullptr;
    Node** resumeSlot = nullptr;
    Instance* worldA = nullptr; // the running instance
    Instance* worldB = nullptr; // the selected instance
    vur::ziz::GameObject* currentObject = nullptr;
    vur::ziz::GameObject* selectedObject = nullptr;
    std::int32_t track = 0;
    std::int32_t localsBase = 0;
    std::int32_t localsHighWater = 0;
    std::int32_t arenaTop = 0;
    std::int32_t valueCount = 0;
    std::int32_t argCount = 0;
    std::int32_t argBytes = 0;
    std::int32_t callDepth = 0;
    std::int32_t frameCount = 0;
    float timeStep = 0.0f;
    std::uint16_t boolType = 0;
    std::uint16_t stringRefType = 0;
    std::uint16_t headerKind = Kind::FunctionHeader;
    std::uint16_t endKind = Kind::FunctionEnd;
    // The node array of the code being run (the run's block, or the called body's block): every node the
    // machine steps to must lie in it.
    Node* codeBegin = nullptr;
    Node* codeEnd = nullptr;
};

extern Registers Regs;
extern ValueStack Stack;
alignas(16) extern std::uint8_t LocalsArena[LocalsArenaBytes];

// Zeroes the run registers, the stacks' counters and the code bounds, keeping the marker kinds and the
// special type indexes of the machine's set-up (the end of the loader's purge).
void ClearCurrentObjectRegisters();

} // namespace Engine::AI
