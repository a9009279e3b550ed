// The texture entry points over the game resource loader. The decoders above work on a ResourceReader;
// these adapt the loader to it: texture reads in modes 1 and 2 and palette and font-descriptor reads go
// through the loader's streamed read with the key as stop key while it streams, otherwise through its read
// by key; mode 0 reads through ReadStreamedTexture over the loader's streamed records of the current
// load. Defined with the loader (each is a thin wrapper that builds the adapter and calls the decoder).
#pragma once

#include "resources/textures/ResourceReader.h"
#include "resources/textures/Texture.h"

#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Resource::Textures {

void DecodeTextureResource(GameResourceLoader& loader, std::uint32_t key, DecodeMode mode);
bool LoadPalette(GameResourceLoader& loader, std::uint32_t key);
bool ApplyPalette(GameResourceLoader& loader, Texture& record);

} // namespace Engine::Resource::Textures
