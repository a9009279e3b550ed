// Device textures of the texture store's records, by texture key: made on first use in the managed pool,
// uploaded again when the record's content stamp changes, dropped when the store reports the key changed
// or removed (Evict, installed as the store's change callback while a device is attached).
#pragma once

#include "render/dx9/d3d9/D3D9.h"
#include "resources/textures/MipLayout.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Render::DX9 {

// One level of an upload: where its rows start in the layout's data, their pitch and count.
struct LevelRecord {
    std::uint64_t offset = 0;
    std::uint64_t rowPitch = 0;
    std::uint32_t rows = 0;
};

// The device format of a block class; D3DFMT_UNKNOWN for a class the renderer cannot upload.
D3DFORMAT BlockClassFormat(std::uint32_t blockClass);
// The level records of count levels of the layout; false when the data is too short for them.
bool BuildLevelRecords(const Resource::Textures::MipLayout& layout, std::uint32_t count,
                       std::vector<LevelRecord>& levels);
// Copies each level's rows into the locked level (row by row at the locked pitch).
bool UploadLevels(IDirect3DTexture9* texture, const Resource::Textures::MipLayout& layout,
                  const std::vector<LevelRecord>& levels);

namespace TextureCache {

// The device texture of the record (owned by the cache); null when it cannot be made.
IDirect3DTexture9* Get(const Resource::Textures::Texture& record);
// The same for a layout already described (tests; Get describes the record first).
IDirect3DTexture9* GetLayout(const Resource::Textures::MipLayout& layout, bool keepCopy);
void Evict(std::uint64_t key);
void Clear();
// Clears the store's callback (when attached), drops every entry and forgets the device.
void ReleaseAll();
// Attaches the device and installs Evict in the store; false when a device is attached already, there is
// no texture store, or the store's callback is another one.
bool Attach(IDirect3DDevice9* device);
IDirect3DDevice9* Device();
std::size_t EntryCount();

} // namespace TextureCache

} // namespace Engine::Render::DX9
