// What part of a record's pixel bytes a renderer uploads: the first level, the level count and the
// block class, dropping the top level when full texture resolution is off.
#pragma once

#include "core/MipLayoutRecord.h"
#include "resources/textures/Texture.h"

#include <cstdint>

namespace Engine::Resource::Textures {

struct MipLayoutOptions {
    bool fullTextureResolution = true;
    int gameIndex = 0;
};

// interfaceTexture: the UI's drawing of texts and images (never drops or truncates levels).
MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture, const MipLayoutOptions& options);
// With the video settings and the current game.
MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture);

} // namespace Engine::Resource::Textures
