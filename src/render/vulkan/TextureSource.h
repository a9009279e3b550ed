// What a draw hands the texture cache: the texture store's description of a record's pixel bytes, and
// the sampling options that choose one of the 36 samplers.
#pragma once

#include "resources/textures/MipLayout.h"

#include <cstdint>

namespace Engine::Render::Vulkan {

// The fields the cache reads, under the texture store's names: `data` the pixels, all levels back to back
// (its address is also the cache key); `size` the bytes there; `width`, `height` and `mipCount` of the
// data; `blockClass` the pixel format (below); `version` the identity of the owning record; `unversioned`
// the bytes may change in place; `topLevelOnly` the mip chain is built on the GPU; `key` the texture key.
using TextureSource = Resource::Textures::MipLayout;
static_assert(sizeof(TextureSource) == 48);

// Pixel formats of a texture source.
inline constexpr std::uint32_t PixelB8G8R8A8 = 0;   // 4 bytes a pixel
inline constexpr std::uint32_t PixelBC1 = 1;        // 8-byte blocks
inline constexpr std::uint32_t PixelBC2 = 2;        // 16-byte blocks
inline constexpr std::uint32_t PixelBC3 = 3;        // 16-byte blocks
inline constexpr std::uint32_t PixelR8G8Signed = 4; // 2 bytes a pixel

struct SamplingOptions {
    std::uint8_t repeatU = 0;
    std::uint8_t repeatV = 0;
    std::uint8_t linearFilter = 1;
    std::uint8_t linearMipmaps = 1;
    std::uint8_t mipmaps = 1;
    std::uint32_t border = 0; // 0 none, 1 transparent black, 2 opaque white
};

// 6 x (linear ? 0 : 1) + 12 x (mipmaps ? (linear mipmaps ? 0 : 1) : 2) + addressing, addressing 4 and 5
// for the borders, else 2 x repeatV + repeatU. The UI's options (the defaults) are sampler 0.
inline std::uint32_t SamplerIndex(const SamplingOptions& options) {
    const std::uint32_t addressing = options.border == 1 ? 4
                                     : options.border == 2
                                         ? 5
                                         : 2u * (options.repeatV != 0) + (options.repeatU != 0);
    const std::uint32_t mipMode = options.mipmaps ? (options.linearMipmaps ? 0 : 1) : 2;
    return 6 * (options.linearFilter ? 0 : 1) + 12 * mipMode + addressing;
}

} // namespace Engine::Render::Vulkan
