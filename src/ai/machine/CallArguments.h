// The call-argument stack through which scripts pass arguments and results between functions, and engine
// code passes arguments to script handlers: 1024 typed entries. Its faults are out-of-range errors that
// the machine does not catch.
#pragma once

#include "ai/machine/ValueTypes.h"

#include <cstdint>

namespace Engine::AI {

inline constexpr std::int32_t CallArgumentCapacity = 1024;

// Room for any value a copy by class moves.
struct CallArgumentValue {
    alignas(4) std::uint8_t bytes[LargestValue] = {};
};

struct CallArgument {
    std::uint16_t type = 0;
    CallArgumentValue value;
};

extern CallArgument CallArguments[CallArgumentCapacity];

// Adds a copy of the value: "AI call argument stack overflow" when the stack is full, "AI call argument
// type" for a type index of 29 or more.
void AddCallArgument(const void* value, std::uint16_t type);
// Takes the newest entry into the output (cleared first) and returns its type: "AI call argument index"
// when the stack is empty.
std::uint16_t TakeCallArgument(CallArgumentValue& output);
// A copy of the entry `index` places below the newest (0 = the newest): "AI call argument index" when
// there is none.
const CallArgument& PeekCallArgument(std::int32_t index);

} // namespace Engine::AI
