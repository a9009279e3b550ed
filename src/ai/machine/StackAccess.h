// What natives and engine code use of the value stack: take, peek and push with the machine's
// conversions (a float is rounded for an int, an int widened for a float, any other type passes its raw
// bits), strings, and the length of a local array passed by reference.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::AI {

// Take the top value (its slot: the copy made when it was pushed).
std::int32_t TakeInt();
float TakeFloat();
// The address of the top item's target: the variable of a reference, the slot of a plain value.
void* TakeReference();
// A string value's text: the pointer of its token (null for an unknown token); for any other value the
// pair {string-table key, index}: key 0xFFFFFFFF is the empty text, other keys are looked up in the game
// resource loader's string tables.
const char* TakeString();
// The value `depth` items below the top (0 = the top), as TakeInt converts it, left on the stack.
std::int32_t PeekInt(std::int32_t depth);

void PushInt(std::int32_t value);
void PushFloat(float value);
// A copy of a value by its type's class (the type index must be below 29).
void PushValue(const void* value, std::uint16_t type);
// A copy of the variable, remembering the variable (an l-value).
void PushReference(void* variable, std::uint16_t type);
// A string value: the pointer's token.
void PushPointerToken(const void* pointer);

// The declared element count of a constant-size 1-D local array that starts at the element address, found
// in the code that runs up to the end node; 0 when there is no such declaration.
std::int32_t LocalArrayLength(const Node* endNode, const void* elementAddress, std::uint16_t elementType);

} // namespace Engine::AI
