/*
 * Parses hexadecimal text digit by digit, giving up at the first foreign character or once the
 * value passes the limit.
 */
#include "core/strings/HexDigits.h"

namespace Engine::Text {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::uint32_t> ParseHexDigits(std::string_view text, std::uint32_t limit) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checking after each digit keeps the 64-bit value from overflowing, however long the
        // text. With limit 0xFF, "100" goes 1, 16, 256 and fails at the last digit, while "00FF"
        // passes.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace Engine::Text
