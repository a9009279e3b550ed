// Hexadecimal numbers written as text (either letter case), for settings and subtitle files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Engine::Text {

// One or more hexadecimal digits, nothing else, whose value is at most limit.
std::optional<std::uint32_t> ParseHexDigits(std::string_view text, std::uint32_t limit);

} // namespace Engine::Text
