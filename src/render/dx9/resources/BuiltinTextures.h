// The renderer's built-in textures: eight power-curve lookups (256 x 256, colour by column, alpha by row),
// the screen-effect palette and the noise texture, bound by number.
#pragma once

#include <array>
#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// 8 curves of 256 entries: curve j at i = trunc(255 x min(1, (i / 255)^(2^j))).
using PowerCurveTable = std::array<std::array<std::uint8_t, 256>, 8>;
const PowerCurveTable& PowerCurves();

// 0-7 the power-curve texture, 8 the palette (uploaded again when the palette changed), 9 the noise
// texture; any other number, a null context or one without a device does nothing.
void BindBuiltinTexture(vur::render::PcRenderContext* context, std::uint32_t sampler, std::uint32_t which);

} // namespace Engine::Render::DX9
