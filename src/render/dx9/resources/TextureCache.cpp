/*
 * Uploads mip layouts into managed Direct3D 9 textures and caches them by the layout's key. Get
 * describes a texture record and passes it to GetLayout, which returns the cached texture, refills
 * it or replaces it. BuildLevelRecords works out where each level lies in the data and
 * UploadLevels copies them; the image cache uses both as well. Attach needs a current texture
 * store and hooks its change callback, through which changed keys are evicted until ReleaseAll
 * unhooks it.
 */
#include "render/dx9/resources/TextureCache.h"

#include "resources/textures/TextureStore.h"

#include <cstring>
#include <unordered_map>

namespace Engine::Render::DX9 {
namespace {

struct KeyHash {
    // 64-bit FNV-1a over the key's eight little-endian bytes.
    std::size_t operator()(std::uint64_t key) const {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int i = 0; i < 8; ++i) {
            hash ^= (key >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

// The level records are kept so that a refill need not rebuild them, and the stamp is the layout
// version last uploaded. The copy is filled only for callers that ask for comparison by content.
// Nothing releases the texture on destruction, so ReleaseEntry must run before an entry is erased
// or overwritten.
struct CacheEntry {
    IDirect3DTexture9* texture = nullptr;
    std::vector<LevelRecord> levels;
    std::vector<std::uint8_t> copy;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool generate = false;
    std::uint64_t stamp = 0;
};

struct Cache {
    IDirect3DDevice9* device = nullptr;
    std::unordered_map<std::uint64_t, CacheEntry, KeyHash> entries;
};

Cache& State() {
    static Cache cache;
    return cache;
}

// A plain function has an address that Attach and ReleaseAll can compare, which is how they
// recognise their own callback in the store.
void EvictStoreKey(std::uint32_t key) {
    TextureCache::Evict(key);
}

void ReleaseEntry(CacheEntry& entry) {
    if (entry.texture)
        entry.texture->Release();
    entry.texture = nullptr;
}

bool Upload(CacheEntry& entry, const Resource::Textures::MipLayout& layout) {
    if (!UploadLevels(entry.texture, layout, entry.levels))
        return false;
    // When only the top level was supplied, D3DX filters the remaining levels from level 0, so
    // this has to follow the upload.
    return !entry.generate || SUCCEEDED(D3DXFilterTexture(entry.texture, nullptr, 0, D3DX_DEFAULT));
}

} // namespace

D3DFORMAT BlockClassFormat(std::uint32_t blockClass) {
    switch (blockClass) {
    case 0:
        return D3DFMT_A8R8G8B8;
    case 1:
        return D3DFMT_DXT1;
    case 2:
        return D3DFMT_DXT3;
    case 3:
        return D3DFMT_DXT5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// Levels lie one after another without gaps. An 8 x 8 image of class 1 has 2 x 2 blocks of 8
// bytes, so level 0 takes 32 bytes, the 4 x 4 level starts at 32 and the 2 x 2 level at 40.
bool BuildLevelRecords(const Resource::Textures::MipLayout& layout, std::uint32_t count,
                       std::vector<LevelRecord>& levels) {
    levels.clear();
    std::uint64_t offset = 0;
    std::uint32_t width = layout.width;
    std::uint32_t height = layout.height;
    for (std::uint32_t level = 0; level < count; ++level) {
        LevelRecord record;
        record.offset = offset;
        if (layout.blockClass == 0) {
            record.rowPitch = 4ull * width;
            record.rows = height;
        } else {
            // Compressed sizes count 4 x 4 blocks rounded up, so even a 1 x 1 level takes a whole
            // block.
            record.rowPitch = (layout.blockClass == 1 ? 8ull : 16ull) * ((width + 3) / 4);
            record.rows = (height + 3) / 4;
        }
        const std::uint64_t bytes = record.rowPitch * record.rows;
        // The remaining size is compared instead of the end offset, which avoids overflow. Data
        // that is too short fails the entire build.
        if (offset > layout.size || layout.size - offset < bytes)
            return false;
        levels.push_back(record);
        offset += bytes;
        // Each side halves on its own and stops at 1: 8 x 2 goes to 4 x 1 and then 2 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return true;
}

bool UploadLevels(IDirect3DTexture9* texture, const Resource::Textures::MipLayout& layout,
                  const std::vector<LevelRecord>& levels) {
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const LevelRecord& record = levels[level];
        // The bounds are tested again because a refill pairs records from an earlier layout with
        // new data whose size may differ.
        if (record.offset > layout.size || layout.size - record.offset < record.rowPitch * record.rows)
            return false;
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(static_cast<UINT>(level), &locked, nullptr, 0)))
            return false;
        // A pitch smaller than a packed row would make the rows overlap, so it is refused; the
        // level must still be unlocked before leaving.
        if (!locked.pBits || locked.Pitch < 0 || static_cast<std::uint64_t>(locked.Pitch) < record.rowPitch) {
            texture->UnlockRect(static_cast<UINT>(level));
            return false;
        }
        auto* target = static_cast<std::uint8_t*>(locked.pBits);
        // The device's pitch may be wider than the source row, so rows are copied singly. With a
        // row of 16 bytes and a pitch of 64, row 2 goes from source byte 32 to target byte 128.
        for (std::uint32_t row = 0; row < record.rows; ++row)
            std::memcpy(target + static_cast<std::size_t>(row) * static_cast<std::size_t>(locked.Pitch),
                        layout.data + record.offset + row * record.rowPitch, record.rowPitch);
        if (FAILED(texture->UnlockRect(static_cast<UINT>(level))))
            return false;
    }
    return true;
}

namespace TextureCache {

IDirect3DTexture9* Get(const Resource::Textures::Texture& record) {
    const Resource::Textures::MipLayout layout = Resource::Textures::DescribeMipLayout(record, false);
    if (BlockClassFormat(layout.blockClass) == D3DFMT_UNKNOWN)
        return nullptr;
    // A procedural record without versions gives no sign that its pixels changed, so a copy is
    // kept for comparison.
    return GetLayout(layout, layout.unversioned && record.procedural != nullptr);
}

IDirect3DTexture9* GetLayout(const Resource::Textures::MipLayout& layout, bool keepCopy) {
    Cache& cache = State();
    const D3DFORMAT format = BlockClassFormat(layout.blockClass);
    if (format == D3DFMT_UNKNOWN || !cache.device || !layout.data || layout.size == 0)
        return nullptr;
    const auto found = cache.entries.find(layout.key);
    if (found != cache.entries.end()) {
        CacheEntry& entry = found->second;
        // Only a texture of the same shape, format and mip setup can be refilled in place; any
        // other difference falls through to creating a new one.
        if (entry.width == layout.width && entry.height == layout.height && entry.format == format &&
            entry.mipCount == layout.mipCount && entry.generate == layout.topLevelOnly) {
            // A matching version is enough on its own unless a copy is asked for; then the bytes
            // must be equal as well.
            if (entry.stamp == layout.version &&
                (!keepCopy || (entry.copy.size() == layout.size &&
                               std::memcmp(entry.copy.data(), layout.data, layout.size) == 0)))
                return entry.texture;
            if (!Upload(entry, layout)) {
                // The failed upload may have overwritten some levels. With the copy emptied, the
                // next call that compares content fails the size test and uploads again.
                entry.copy.clear();
                entry.stamp = 0;
                return nullptr;
            }
            entry.stamp = layout.version;
            if (keepCopy)
                entry.copy.assign(layout.data, layout.data + layout.size);
            return entry.texture;
        }
    }

    const std::uint32_t levels = layout.mipCount > 1 ? layout.mipCount : 1;
    if (layout.width == 0 || layout.height == 0 || levels > 32)
        return nullptr;
    CacheEntry fresh;
    // With only the top level supplied, a mip count of 5 still creates five texture levels but
    // builds a single record, since the others are filtered from it.
    if (!BuildLevelRecords(layout, layout.topLevelOnly ? 1 : levels, fresh.levels))
        return nullptr;
    if (FAILED(cache.device->CreateTexture(layout.width, layout.height, levels, 0, format, D3DPOOL_MANAGED,
                                           &fresh.texture, nullptr)))
        return nullptr;
    fresh.width = layout.width;
    fresh.height = layout.height;
    fresh.mipCount = layout.mipCount;
    fresh.format = format;
    fresh.generate = layout.topLevelOnly;
    fresh.stamp = layout.version;
    // The new texture is not in the map yet, so a failure here leaves any older entry under this
    // key untouched.
    if (!Upload(fresh, layout)) {
        ReleaseEntry(fresh);
        return nullptr;
    }
    if (keepCopy)
        fresh.copy.assign(layout.data, layout.data + layout.size);
    // The lookup finds the outdated entry or adds an empty one. Its texture is released before the
    // move overwrites the pointer, and the cache then owns the new texture's only reference taken
    // here.
    CacheEntry& slot = cache.entries[layout.key];
    ReleaseEntry(slot);
    slot = std::move(fresh);
    return slot.texture;
}

void Evict(std::uint64_t key) {
    Cache& cache = State();
    const auto found = cache.entries.find(key);
    if (found == cache.entries.end())
        return;
    ReleaseEntry(found->second);
    cache.entries.erase(found);
}

void Clear() {
    for (auto& [key, entry] : State().entries)
        ReleaseEntry(entry);
    State().entries.clear();
}

void ReleaseAll() {
    Cache& cache = State();
    if (cache.device) {
        // The callback is removed only if it is this cache's own function; one installed by other
        // code stays.
        if (Resource::Textures::Store* store = Resource::Textures::CurrentStore();
            store && store->changeCallback && store->changeCallback.target<void (*)(std::uint32_t)>() &&
            *store->changeCallback.target<void (*)(std::uint32_t)>() == &EvictStoreKey)
            store->changeCallback = nullptr;
    }
    Clear();
    cache.entries = {};
    cache.device = nullptr;
}

bool Attach(IDirect3DDevice9* device) {
    Cache& cache = State();
    Resource::Textures::Store* store = Resource::Textures::CurrentStore();
    if (cache.device || !store)
        return false;
    // A callback set by someone else makes Attach fail instead of being replaced, while this
    // cache's own is accepted. The target lookup gives null when the stored callable is of another
    // type.
    if (store->changeCallback) {
        auto* const* function = store->changeCallback.target<void (*)(std::uint32_t)>();
        if (!function || *function != &EvictStoreKey)
            return false;
    }
    store->changeCallback = &EvictStoreKey;
    cache.device = device;
    return true;
}

IDirect3DDevice9* Device() {
    return State().device;
}

std::size_t EntryCount() {
    return State().entries.size();
}

} // namespace TextureCache

} // namespace Engine::Render::DX9
