// The world's texture pass: one walk over a world's objects collects every texture key that their
// graphics, materials and modifiers name, and the loader resolves them into the texture registry
// (resources/textures/TextureSets.h, GameResourceLoader::ResolveTextureSet).
#pragma once

#include "resources/GraphicObjects.h"
#include "resources/textures/TextureSets.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Resource::Textures {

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

} // namespace Engine::Resource::Textures

namespace Engine::World {

// The texture pass of a world: collects what the world's valid objects (and the children of those with
// an enabled visual) name, then registers, decodes, links, resizes and commits those textures through
// the loader and drains its stream.
void ResolveWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world);
// Resolves the world's textures through the loader while the texture registry has pending slots.
void BindWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world);

} // namespace Engine::World
