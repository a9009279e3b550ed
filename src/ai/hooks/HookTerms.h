// What the hooks test: an instance's variable by name key and type, resources by key, and the running
// function.
#pragma once

#include "ai/hooks/Hook.h"

#include <cstdint>

namespace Engine::AI {
struct VariableDescriptor;
}

namespace Engine::AI::Hooks {

inline constexpr std::uint16_t IntCode = 33;
inline constexpr std::uint16_t FloatCode = 34;
inline constexpr std::uint16_t Vec3Code = 37;
inline constexpr std::uint16_t ObjectRefCode = 40;

// The first variable of the instance's model named `key` (later ones of that name do not count); null
// when there is none.
const VariableDescriptor* FirstVariableNamed(const Instance& instance, std::uint32_t key);
// A variable's type code, whether its set still holds codes or holds type indexes.
std::uint16_t TypeCodeOf(const Instance& instance, const VariableDescriptor& descriptor);

// The instance variable (key, type code): the first variable of that name, when it has that type, is a
// single value (count word 1, no header words) and its 4 bytes lie in the live buffer; its bytes there,
// else null.
std::uint8_t* InstanceVariable(Instance& instance, std::uint32_t key, std::uint16_t typeCode);
// The same, only when it lies at the offset.
std::uint8_t* InstanceVariableAt(Instance& instance, std::uint32_t key, std::uint16_t typeCode,
                                 std::uint32_t offset);

// Whether the instance's model is the loaded object of a key.
bool ModelIs(const Instance* instance, std::uint32_t key);

// The innermost running call of the machine.
CallContext CurrentCall();

float LoadFloat(const std::uint8_t* at);
std::int32_t LoadInt(const std::uint8_t* at);
void StoreFloat(std::uint8_t* at, float value);
void StoreInt(std::uint8_t* at, std::int32_t value);

} // namespace Engine::AI::Hooks
