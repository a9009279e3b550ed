// Decoding texture resources into the texture store: reads a key's resource, decodes it by type, follows
// the textures it names, and inserts the record.
#pragma once

#include "resources/textures/ResourceReader.h"
#include "resources/textures/TextureHeader.h"

#include <cstdint>
#include <memory>

namespace Engine::Resource::Textures {

// Decodes the texture of a key into the store (see DecodeMode). Throws std::logic_error without a store.
void DecodeTextureResource(ResourceReader& reader, std::uint32_t key, DecodeMode mode);
// Completes a decoded record (its font descriptor, the plain form's format byte) and inserts it.
void StoreDecoded(ResourceReader& reader, const TextureHeader& header, std::unique_ptr<Texture> record);
// Forgets the keys being decoded (world unload).
void ClearDecodesInProgress();
// Forgets the type-4 parameter blocks kept for the run, so that their keys decode afresh.
void ClearSharedDescriptors();
// Registers a key, decodes it in full and, when it resolves, marks its slot loaded and commits it.
bool LoadTextureSlot(ResourceReader& reader, std::uint32_t key);

} // namespace Engine::Resource::Textures
