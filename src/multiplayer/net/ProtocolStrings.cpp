/*
 * Judges text by byte value alone, independent of the locale, and changes nothing but the case of
 * invite letters.
 */
#include "multiplayer/net/ProtocolStrings.h"

#include <algorithm>

namespace Engine::Multiplayer {

bool IsProtocolString(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength)
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 is -61 and would count as below 32; as
        // unsigned it is 195 and passes.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

std::optional<std::string> NormalizeInviteCode(std::string_view code) {
    if (code.size() != InviteCodeLength)
        return std::nullopt;
    std::string normalized(code);
    for (char& c : normalized) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    return normalized;
}

} // namespace Engine::Multiplayer
