// The description of a texture's pixel data that the renderers upload: the texture store describes its
// records with it (resources/textures/MipLayout.h) and the UI frame names each batch's image by it.
#pragma once

#include <cstdint>

namespace Engine::Resource::Textures {

struct MipLayout {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 1;
    // 0 32-bit pixels, 1 DXT1, 2 DXT3, 3 DXT5, 4 two-channel signed 8-bit (2 bytes a pixel).
    std::uint32_t blockClass = 0;
    std::uint64_t version = 0;
    bool unversioned = false;
    // size covers only the first level although mipCount is larger (the renderer builds the rest).
    bool topLevelOnly = false;
    std::uint32_t key = 0;
};

} // namespace Engine::Resource::Textures
