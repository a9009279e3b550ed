// The value stack as the machine's handlers use it: checked pushes, takes and reads of the top items. A
// push past the value area or the item array, a take from an empty stack and a read or write past the
// variable an item points at are fatal machine errors.
#pragma once

#include "ai/machine/Fatal.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"

#include <cstdint>

namespace Engine::AI::StackOps {

[[noreturn]] void Overflow();
[[noreturn]] void Underflow();
[[noreturn]] void OutsideVariable();

// (Negative counters compare as large unsigned values.)
inline void RequireRoomForPush() {
    if (static_cast<std::uint32_t>(Regs.valueCount) >= static_cast<std::uint32_t>(ValueItemCount) ||
        static_cast<std::uint32_t>(Regs.arenaTop) > static_cast<std::uint32_t>(ValueAreaBytes - SlotBytes))
        [[unlikely]]
        Overflow();
}

inline void RequireItems(std::int32_t n) {
    if (Regs.valueCount < n || Regs.arenaTop < SlotBytes * n || Regs.arenaTop > ValueAreaBytes) [[unlikely]]
        Underflow();
}

// The item and slot `depth` places below the top (0 = the top); RequireItems(depth + 1) first.
inline ValueItem& Item(std::int32_t depth) {
    return Stack.items[Regs.valueCount - 1 - depth];
}
inline std::uint8_t* Slot(std::int32_t depth) {
    return Stack.area + (Regs.arenaTop - SlotBytes * (depth + 1));
}
inline std::uint32_t SlotRoom(const std::uint8_t* slot) {
    return static_cast<std::uint32_t>(Stack.area + sizeof(Stack.area) - slot);
}

// The bytes an item points at, when `bytes` of them lie inside its variable.
inline std::uint8_t* Access(const ValueItem& item, std::uint32_t bytes) {
    if (bytes > item.room)
        OutsideVariable();
    return item.value;
}

inline std::uint32_t ReadWord(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline void WriteWord(std::uint8_t* at, std::uint32_t v) {
    std::memcpy(at, &v, 4);
}

// Pushes a copy of a value by its type's class; the item points at its own slot.
inline void PushPlain(std::uint16_t type, const void* value) {
    RequireRoomForPush();
    std::uint8_t* slot = Stack.area + Regs.arenaTop;
    CopyValueByType(type, value, slot);
    Stack.items[Regs.valueCount] = {type, SlotRoom(slot), slot};
    Regs.arenaTop += SlotBytes;
    ++Regs.valueCount;
}

inline void PushWord(std::uint16_t type, std::uint32_t bits) {
    RequireRoomForPush();
    std::uint8_t* slot = Stack.area + Regs.arenaTop;
    WriteWord(slot, bits);
    Stack.items[Regs.valueCount] = {type, SlotRoom(slot), slot};
    Regs.arenaTop += SlotBytes;
    ++Regs.valueCount;
}

// Pushes a reference: the slot holds a copy of the variable taken now, the item points at the variable,
// of which `room` bytes may be reached.
inline void PushRef(std::uint16_t type, std::uint8_t* variable, std::uint32_t room) {
    RequireRoomForPush();
    std::uint8_t* slot = Stack.area + Regs.arenaTop;
    CopyValueByType(type, variable, slot);
    Stack.items[Regs.valueCount] = {type, room, variable};
    Regs.arenaTop += SlotBytes;
    ++Regs.valueCount;
}

// Removes the top item; returns it (it stays readable until the next push), with its slot.
struct Taken {
    const ValueItem& item;
    std::uint8_t* slot;
};
inline Taken Take() {
    RequireItems(1);
    --Regs.valueCount;
    Regs.arenaTop -= SlotBytes;
    return {Stack.items[Regs.valueCount], Stack.area + Regs.arenaTop};
}

inline void Drop(std::int32_t n) {
    RequireItems(n);
    Regs.valueCount -= n;
    Regs.arenaTop -= SlotBytes * n;
}

// Makes the item `depth` places down a plain value of a type in its own slot.
inline void Retype(std::int32_t depth, std::uint16_t type) {
    std::uint8_t* slot = Slot(depth);
    Item(depth) = {type, SlotRoom(slot), slot};
}

} // namespace Engine::AI::StackOps
