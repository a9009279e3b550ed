// The three versions of the audio project and bank formats, told apart by the magic word both files
// start with. The format index equals the game index.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Engine::Audio::Vusk {

inline constexpr std::array<std::uint32_t, 3> FormatMagics{0x000A0004u, 0x00120009u, 0x00150000u};

inline std::optional<std::uint32_t> FormatOfMagic(std::uint32_t magic) {
    for (std::uint32_t format = 0; format < FormatMagics.size(); ++format)
        if (FormatMagics[format] == magic)
            return format;
    return std::nullopt;
}

// Record sizes of the format; 0 for another index.
std::uint32_t EventRecordSize(std::uint32_t format);
std::uint32_t ItemRecordSize(std::uint32_t format);

// A 16.16 time of -1.0: take the project's default.
inline constexpr std::uint32_t DefaultTimeWord = 0xFFFF0000u;

} // namespace Engine::Audio::Vusk
