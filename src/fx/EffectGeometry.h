// The quad appender of generated effect geometry: four corners with their colours go into the four lists
// that the renderers draw (positions of three floats, texture coordinates of two, 16-bit indices, packed
// colours).
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::EffectGeometry {

// Past this many bytes of positions a further quad's indices could pass 65535.
inline constexpr std::size_t PositionByteLimit = 786395;

// Appends the corners in the order given with texture coordinates (0, 0), (0, 1), (1, 0), (1, 1), the
// two triangles n, n + 1, n + 2 and n + 1, n + 2, n + 3, and the colours. False, with nothing appended,
// when the position list already holds more than PositionByteLimit bytes.
bool AppendQuad(const Math::Vec3 (&corners)[4], const std::uint32_t (&colors)[4],
                std::vector<float>& positions, std::vector<float>& textureCoordinates,
                std::vector<std::uint16_t>& indices, std::vector<std::uint32_t>& colorList);

} // namespace Engine::FX::EffectGeometry
