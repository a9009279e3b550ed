// A material record's colour in the order the Direct3D 9 draws take it. The record keeps 0xAARRGGBB (red
// in bits 16-23, as it is read and as Vulkan draws it); the draws take red in the low byte and exchange
// red and blue again only where the colour reaches the device as a D3DCOLOR.
#pragma once

#include "render/Material.h"
#include "render/scene/PackedColor.h"

#include <cstdint>

namespace Engine::Render::DX9 {

inline std::uint32_t MaterialDrawColour(const Material& material) {
    return SwapRedBlue(material.colour);
}

} // namespace Engine::Render::DX9
