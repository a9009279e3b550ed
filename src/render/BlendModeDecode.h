// The blend mode of a render-mode word, as the material pass decodes it for the game in play.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct DecodedBlendMode {
    std::uint32_t mode = 0;      // 0-16
    bool carriesFactors = false; // the blend flag: the mode's factors apply
    bool valid = false;
};
using BlendMode = DecodedBlendMode;

// The blend kind (bits 16 to 19 with the bits 0x1000 and 0x80) as one of the 17 blend modes; not valid
// for a kind the game has no mode for (8 and 9 always; 7 outside the first game; 10 to 14 in it).
DecodedBlendMode DecodeBlendMode(int gameIndex, std::uint32_t word);

} // namespace Engine::Render
