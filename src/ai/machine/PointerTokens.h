// Pointer tokens: 32-bit stand-ins for native pointers that scripts hold (texts of code blocks, strings
// pushed by natives). The same pointer always gets the same token; tokens count up from 4 in steps of 4,
// are never reused in a process, and run out (0) after 0xFFFFFFFC. Object and world tokens are another
// scheme (world/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::AI {

// 0 for null; the pointer's token, made on first use; 0 once the tokens have run out.
std::uint32_t TokenFromPointer(const void* pointer);
// The pointer of a token; null when the token names none.
void* PointerFromToken(std::uint32_t token);
// Forgets every token whose pointer lies in [start, start + length); nothing for null or 0 bytes.
void ForgetTokensInRange(const void* start, std::size_t length);

// Tests: the next token to hand out, and setting it (to reach the end of the range).
std::uint32_t NextPointerToken();
void SetNextPointerTokenForTesting(std::uint32_t next);

} // namespace Engine::AI
