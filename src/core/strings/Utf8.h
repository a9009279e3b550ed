// UTF-8: strict checking for names that become paths, and a stepper for texts that are drawn.
#pragma once

#include <cstddef>
#include <string_view>

namespace Engine::Text {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogate code points and nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// U+FFFD, what a malformed sequence decodes to.
inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at `position` and moves `position` past it. A malformed sequence (a stray
// continuation byte, a truncated, overlong or surrogate sequence, or one above U+10FFFF) gives
// U+FFFD and moves on by one byte; at the end of the text it gives 0 and `position` stays.
char32_t StepUtf8(std::string_view text, std::size_t& position);

} // namespace Engine::Text
