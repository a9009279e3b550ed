// The texture entry points over the game resource loader. The decoders work on a ResourceReader; the
// loader's reader adapts the loader to it:
// - a full decode (mode 0) takes its texture from the streamed records of the current load
//   (ReadStreamedTexture), reading further records of the open pack while it needs them;
// - describe and complete decodes, palettes and font descriptors read through the loader's streamed read
//   with the key as stop key while it streams, otherwise through its read by key.
#pragma once

#include "resources/textures/ResourceReader.h"
#include "resources/textures/Texture.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Resource::Textures {

class LoaderResourceReader final : public ResourceReader {
public:
    explicit LoaderResourceReader(GameResourceLoader& loader) : loader_(loader) {}
    bool ReadTexture(std::uint32_t key, DecodeMode mode, std::vector<std::uint8_t>& out) override;
    bool ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out) override;

private:
    GameResourceLoader& loader_;
};

void DecodeTextureResource(GameResourceLoader& loader, std::uint32_t key, DecodeMode mode);
bool LoadPalette(GameResourceLoader& loader, std::uint32_t key);
bool ApplyPalette(GameResourceLoader& loader, Texture& record);

} // namespace Engine::Resource::Textures
