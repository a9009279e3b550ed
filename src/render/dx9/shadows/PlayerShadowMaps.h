// The second game's player shadow maps on the Direct3D 9 device. While the world frame draws, the lit
// draw keeps a record of every draw that casts into the player's shadow in the renderer's pool B; at the
// end of the frame up to two lights are chosen around the player and, for each, the records that light
// shadows are drawn again from the light's point of view into its map, as depth (R16F maps) or into the
// depth surface alone (depth-texture maps). The receivers read the maps in the next frame's lit draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Chooses up to two lights for the player from the records of pool B (their matrices and the light count
// go to the renderer's shadow-map fields) and, per light, the indices of the records it shadows; the
// light count.
std::uint32_t SelectShadowLights(std::array<std::vector<std::size_t>, 2>& lists,
                                 vur::render::PcRenderContext* context, const vur::ziz::GameObject& player);

// Flag-word bit of a drawn object whose records are loaded but not drawn into the maps.
inline constexpr std::uint32_t NotInShadowMaps = 1u << 23;

} // namespace Engine::Render::DX9
