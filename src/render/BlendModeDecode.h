// The blend mode of a render-mode word, as the material pass decodes it for the game in play.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct DecodedBlendMode {
    std::uint32_t mode = 0; // 0-16
    bool carriesFactors = false;
    bool valid = false;
};

// The blend kind (bits 16 to 19 with the bits 0x1000 and 0x80) as one of the 17 blend modes; not valid
// for a combination that has no mode.
DecodedBlendMode DecodeBlendMode(int gameIndex, std::uint32_t word);

} // namespace Engine::Render
