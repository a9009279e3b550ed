// Lightmap vertex data for tests: secondary vertex elements whose first twelve bytes are a packed colour
// and a second texture coordinate, with the element count and stride a case asks for.
//
//   auto data = LightmapVertexData(4, 16);   // colours 0xFF000000 + i, uv (i, 10 i)
#pragma once

#include "render/SecondaryVertexData.h"

#include <cstdint>
#include <memory>

namespace Karnwick::Testing {

// count elements of stride bytes: element i holds colour 0xFF000000 + i and (u, v) = (i, 10 i) where the
// stride has room for them; the rest of each element is 0xEE.
std::shared_ptr<Engine::Render::SecondaryVertexData> LightmapVertexData(std::uint32_t count, std::uint32_t stride);

} // namespace Karnwick::Testing
