// The renderers' shared 64 x 64 table of two-byte noise texels (4096 values), read as a distortion
// texture. Until the renderer front end builds its values, the table holds zeros.
#pragma once

#include <cstdint>

namespace Engine::Render {

inline constexpr std::uint32_t SharedNoiseTableSize = 4096;

const std::uint16_t* SharedNoiseTable();

} // namespace Engine::Render
