// Packed colours as the games' data store them, for the writers of light and material fixtures: red in
// byte 0, then green, blue and alpha, the order in which the engine unpacks light colours and the water
// tint.
#pragma once

#include <cstdint>

namespace Karnwick::Testing {

constexpr std::uint32_t GameColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t alpha = 0) {
    return std::uint32_t{red} | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16 |
           std::uint32_t{alpha} << 24;
}

} // namespace Karnwick::Testing
