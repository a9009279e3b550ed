// The text rules of the race wire protocol: which strings a frame may carry, and the relay server's
// five-character invite codes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Multiplayer {

inline constexpr std::size_t InviteCodeLength = 5;

// Whether the text is 1 to maxLength bytes with no control byte (below 32, or 127); bytes of 128 and
// above are allowed, so UTF-8 names pass.
bool IsProtocolString(std::string_view text, std::size_t maxLength);

// The code in upper case when it is exactly five bytes of letters and digits; nothing otherwise.
std::optional<std::string> NormalizeInviteCode(std::string_view code);

} // namespace Engine::Multiplayer
