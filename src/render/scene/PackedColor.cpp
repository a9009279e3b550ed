#include "render/scene/PackedColor.h"

#include "fx/Colors.h"

namespace Engine::Render {

// The effects' colour blend is the same rule, bit for bit.
std::uint32_t BlendPackedColor(std::uint32_t a, std::uint32_t b, float x) {
    return Engine::FX::BlendColor(a, b, x);
}

} // namespace Engine::Render
