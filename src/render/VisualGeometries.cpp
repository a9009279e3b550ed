/*
 * Appends to the caller's list without clearing it, going by the type of the visual's graphic
 * tree: one mesh, or the mesh children of a levels node.
 */
#include "render/VisualGeometries.h"

namespace Engine::Render {

void CollectVisualGeometries(std::vector<const Resource::MeshRecord*>& out, const ObjectVisual& visual) {
    const Resource::GraphicObject* tree = visual.graphicTree;
    if (!tree)
        return;
    if (tree->type == Resource::GraphicMesh) {
        out.push_back(static_cast<const Resource::MeshRecord*>(tree));
        return;
    }
    if (tree->type != Resource::GraphicLevels)
        return;
    const auto* levels = static_cast<const Resource::LevelNode*>(tree);
    // Bounded by both childCount and the array's size; null and non-mesh levels are passed over.
    for (std::size_t i = 0; i < levels->childCount && i < std::size(levels->children); ++i)
        if (const Resource::GraphicObject* level = levels->children[i];
            level && level->type == Resource::GraphicMesh)
            out.push_back(static_cast<const Resource::MeshRecord*>(level));
}

} // namespace Engine::Render
