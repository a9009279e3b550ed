// What part of a record's pixel bytes a renderer uploads: the first level, the level count and the
// block class, dropping the top level when full texture resolution is off.
#pragma once

#include "resources/textures/Texture.h"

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

struct MipLayoutOptions {
    bool fullTextureResolution = true;
    int gameIndex = 0;
};

// interfaceTexture: the UI's drawing of texts and images (never drops or truncates levels).
MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture, const MipLayoutOptions& options);
// With the video settings and the current game.
MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture);

} // namespace Engine::Resource::Textures
