// The 17 vertex formats of the world drawing as declaration element tables (format 17: none), and the
// texture-coordinate set count of each.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <span>

namespace Engine::Render::DX9 {

inline constexpr std::uint32_t VertexFormatCount = 17;
inline constexpr std::uint32_t NoVertexFormat = 17;

// The elements of a format (without the end marker); empty for 17 and above.
std::span<const D3DVERTEXELEMENT9> VertexFormatElements(std::uint32_t format);
std::uint32_t VertexFormatTexcoordSets(std::uint32_t format);

} // namespace Engine::Render::DX9
