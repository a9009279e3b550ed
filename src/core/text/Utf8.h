// Strict UTF-8 checking for names that become paths.
#pragma once

#include <string_view>

namespace Engine::Text {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogate code points and nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

} // namespace Engine::Text
