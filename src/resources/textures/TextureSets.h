// World texture sets: the registry's side of a world's texture pass (World::ResolveWorldTextures collects
// every texture key that the world's graphics, materials and modifiers name). It registers the keys,
// describes their resources, adds the textures that animations and references name, links indexed
// textures to their palettes and loads those, decodes the textures in full, builds the pixels of
// reference textures by resizing their sources and commits every slot that loaded
// (GameResourceLoader::ResolveTextureSet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Engine::Resource::Textures {

// FNV-1a 64 over the value's bytes, low byte first.
struct SlotHash {
    std::size_t operator()(std::int16_t slot) const;
};
struct NodeHash {
    std::size_t operator()(const void* node) const;
};
// The graphic nodes a pass has visited.
using VisitedNodes = std::unordered_set<const void*, NodeHash>;

// The keys of one resolve pass in processing order (the list grows while it is processed) and the slots
// already in it.
struct WorldTextureSet {
    std::vector<std::uint32_t> keys;
    std::unordered_set<std::int16_t, SlotHash> slots;
};

// Registers a key (shared), retains its slot when asked and adds it to the set once; the slot index, or
// -1 for an invalid key.
std::int32_t AddSetTexture(WorldTextureSet& set, std::uint32_t key, bool retain);

} // namespace Engine::Resource::Textures
