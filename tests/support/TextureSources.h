// Texture sources for the Vulkan texture cache's tests: the description of pixel bytes held by a test.
#pragma once

#include "render/vulkan/TextureSource.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// All of `bytes` as a square-or-not texture of `levels` levels; with generateMipmaps only level 0 is in
// the bytes and the GPU builds the rest.
inline Engine::Render::Vulkan::TextureSource TextureSourceOf(const std::vector<std::uint8_t>& bytes,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::uint32_t levels, std::uint32_t format,
                                                             bool generateMipmaps = false) {
    Engine::Render::Vulkan::TextureSource source;
    source.data = bytes.data();
    source.size = bytes.size();
    source.width = width;
    source.height = height;
    source.mipCount = levels;
    source.blockClass = format;
    source.topLevelOnly = generateMipmaps;
    return source;
}

} // namespace Karnwick::Testing
