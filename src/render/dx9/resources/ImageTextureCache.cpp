/*
 * Keeps managed Direct3D 9 textures for images known only by their layout and drops them by age.
 * Get scans the entries in order; on a miss it has the level records built, creates the texture,
 * fills it and stores it with the current UI frame counter. BeginUiFrame releases what has gone
 * stale and then advances that counter. Attach has to come before the first Get, which returns
 * null without a device, and ReleaseAll has to come before a second Attach.
 */
#include "render/dx9/resources/ImageTextureCache.h"

#include "render/dx9/resources/TextureCache.h"

#include <vector>

namespace Engine::Render::DX9::ImageTextureCache {
namespace {

struct ImageEntry {
    Resource::Textures::MipLayout layout;
    IDirect3DTexture9* texture = nullptr;
    std::uint64_t lastUsed = 0;
};

struct Cache {
    IDirect3DDevice9* device = nullptr;
    std::uint64_t counter = 0;
    std::vector<ImageEntry> entries;
    std::vector<LevelRecord> levels; // reused by every creation
};

Cache& State() {
    static Cache cache;
    return cache;
}

// The pixel data is compared by address, not by content, so new pixels at the same address are
// noticed only when another field, such as the version, changes too.
bool SameLayout(const Resource::Textures::MipLayout& a, const Resource::Textures::MipLayout& b) {
    return a.data == b.data && a.size == b.size && a.width == b.width && a.height == b.height &&
           a.mipCount == b.mipCount && a.blockClass == b.blockClass && a.version == b.version &&
           a.unversioned == b.unversioned && a.topLevelOnly == b.topLevelOnly && a.key == b.key;
}

IDirect3DTexture9* CreateTexture(Cache& cache, const Resource::Textures::MipLayout& layout) {
    const D3DFORMAT format = BlockClassFormat(layout.blockClass);
    if (!cache.device || layout.width == 0 || layout.height == 0 || !layout.data || layout.mipCount > 32 ||
        format == D3DFMT_UNKNOWN)
        return nullptr;
    // A mip count of 0 becomes 1 because CreateTexture takes 0 as a request for the full chain,
    // whose lower levels nothing here would fill.
    const std::uint32_t levels = layout.mipCount > 1 ? layout.mipCount : 1;
    if (!BuildLevelRecords(layout, levels, cache.levels))
        return nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(cache.device->CreateTexture(layout.width, layout.height, levels, 0, format, D3DPOOL_MANAGED,
                                           &texture, nullptr)))
        return nullptr;
    if (!UploadLevels(texture, layout, cache.levels)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

} // namespace

IDirect3DTexture9* Get(const Resource::Textures::MipLayout& layout) {
    Cache& cache = State();
    if (!cache.device)
        return nullptr;
    for (ImageEntry& entry : cache.entries)
        if (SameLayout(entry.layout, layout)) {
            entry.lastUsed = cache.counter;
            // No reference is added for the caller: the pointer holds until the entry ages out or
            // ReleaseAll runs.
            return entry.texture;
        }
    IDirect3DTexture9* texture = CreateTexture(cache, layout);
    if (!texture)
        return nullptr;
    cache.entries.push_back({layout, texture, cache.counter});
    return texture;
}

void BeginUiFrame() {
    Cache& cache = State();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cache.entries.size(); ++i) {
        ImageEntry& entry = cache.entries[i];
        // An entry last used at counter 5 survives the calls that find 5, 6 and 7 and is released
        // by the one that finds 8. Adding 2 on the left, rather than subtracting it on the right,
        // keeps the unsigned counter from wrapping below 2.
        if (entry.lastUsed + 2 < cache.counter) {
            entry.texture->Release();
            continue;
        }
        cache.entries[kept++] = entry;
    }
    // The cut-off tail needs no Release: its textures were either released above or copied to a
    // slot further forward.
    cache.entries.resize(kept);
    ++cache.counter;
}

void ReleaseAll() {
    Cache& cache = State();
    for (ImageEntry& entry : cache.entries)
        entry.texture->Release();
    cache.entries.clear();
    cache.device = nullptr;
}

bool Attach(IDirect3DDevice9* device) {
    Cache& cache = State();
    if (cache.device)
        return false;
    cache.device = device;
    // The list is empty at this point, since Get adds nothing without a device and ReleaseAll
    // clears it, so no entry can carry a stamp from the old count.
    cache.counter = 0;
    return true;
}

IDirect3DDevice9* Device() {
    return State().device;
}

std::uint64_t UiFrameCounter() {
    return State().counter;
}

std::size_t EntryCount() {
    return State().entries.size();
}

} // namespace Engine::Render::DX9::ImageTextureCache
