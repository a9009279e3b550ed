// World texture sets: one pass over a world's objects resolves every texture key that their graphics,
// materials and modifiers name. It registers the keys, describes their resources, adds the textures
// that animations and references name, links indexed textures to their palettes and loads those, decodes
// the textures in full, builds the pixels of reference textures by resizing their sources and commits
// every slot that loaded (GameResourceLoader::ResolveWorldTextures).
#pragma once

#include "resources/GraphicObjects.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Resource::Textures {

// FNV-1a 64 over the value's bytes, low byte first.
struct SlotHash {
    std::size_t operator()(std::int16_t slot) const;
};
struct NodeHash {
    std::size_t operator()(const void* node) const;
};
using VisitedNodes = std::unordered_set<const void*, NodeHash>;

// The keys of one resolve pass in processing order (the list grows while it is processed) and the slots
// already in it.
struct WorldTextureSet {
    std::vector<std::uint32_t> keys;
    std::unordered_set<std::int16_t, SlotHash> slots;
};

// The texture keys of a graphic node drawn with a material node: a mesh takes the material-list entries
// its elements name (entry 0 for a number past the list) and those its stored sub-meshes name when in
// range, or the material itself; text visuals and particle systems take the material; a level-of-detail
// set handles each level; a type-13 record names two registry slots.
void CollectGraphicTextures(const GraphicObject* node, const GraphicObject* materials,
                            std::vector<std::uint32_t>& keys, VisitedNodes& visited);
// The texture keys of a material tree: a material's layers, or a list's materials (not nested lists).
// Each node is visited once.
void CollectTextureTree(const GraphicObject* node, std::vector<std::uint32_t>& keys, VisitedNodes& visited);
// The texture keys of the graphic trees that an object's modifiers draw.
void CollectModifierTextures(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys,
                             VisitedNodes& visited);
// The texture key that the object's visual record names, when valid.
void CollectObjectKeys(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys);
// Registers a key (shared), retains its slot when asked and adds it to the set once; the slot index, or
// -1 for an invalid key.
std::int32_t AddSetTexture(WorldTextureSet& set, std::uint32_t key, bool retain);

} // namespace Engine::Resource::Textures

namespace Engine::World {
// Resolves the world's textures through the loader while the texture registry has pending slots.
void BindWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world);
} // namespace Engine::World
