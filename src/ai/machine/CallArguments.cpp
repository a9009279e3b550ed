/*
 * Keeps the argument stack in a fixed array whose depth is Regs.argCount, while Regs.argBytes
 * holds the sum of the entries' type sizes. Adding and taking change both together.
 */
#include "ai/machine/CallArguments.h"

#include "ai/machine/Registers.h"

#include <stdexcept>

namespace Engine::AI {

CallArgument CallArguments[CallArgumentCapacity];

void AddCallArgument(const void* value, std::uint16_t type) {
    // Both checks come before the first write, so a throw leaves the stack and its counters as
    // they were.
    if (Regs.argCount < 0 || Regs.argCount >= CallArgumentCapacity)
        throw std::out_of_range("AI call argument stack overflow");
    if (type >= TypeCount)
        throw std::out_of_range("AI call argument type");
    CallArgument& entry = CallArguments[Regs.argCount];
    entry.type = type;
    CopyValueByType(type, value, entry.value.bytes);
    Regs.argBytes += static_cast<std::int32_t>(TypeSize(type));
    ++Regs.argCount;
}

std::uint16_t TakeCallArgument(CallArgumentValue& output) {
    if (Regs.argCount <= 0 || Regs.argCount > CallArgumentCapacity)
        throw std::out_of_range("AI call argument index");
    output = {};
    const CallArgument& entry = CallArguments[--Regs.argCount];
    CopyValueByType(entry.type, entry.value.bytes, output.bytes);
    if (entry.type >= TypeCount)
        throw std::out_of_range("AI call argument type");
    Regs.argBytes -= static_cast<std::int32_t>(TypeSize(entry.type));
    return entry.type;
}

const CallArgument& PeekCallArgument(std::int32_t index) {
    if (index < 0 || index >= Regs.argCount || Regs.argCount > CallArgumentCapacity)
        throw std::out_of_range("AI call argument index");
    // With three entries, index 0 gives slot 2 and index 2 gives slot 0. The reference points into
    // the stack, so a take followed by an add can overwrite it.
    return CallArguments[Regs.argCount - 1 - index];
}

} // namespace Engine::AI
