// A visual's secondary vertex data: count elements of stride bytes each, and, for strides of at least
// four bytes, the first 32-bit word of every element. Shared by the visuals that show it.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Render {

struct SecondaryVertexData {
    std::uint32_t count = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> bytes;       // count x stride
    std::vector<std::uint32_t> firstWords; // one per element when stride >= 4
};

} // namespace Engine::Render
