/*
 * Maps the type of a visual's graphic tree to the geometry to draw and to whether anything is
 * drawn. Selection picks one geometry for a level, while collection lists the meshes of every
 * level, so both cap a level set at six children and must stay in step. Nothing is kept between
 * calls, and the returned pointers refer to the visual's own tree.
 */
#include "render/scene/VisualGeometry.h"

#include "render/ObjectVisual.h"

#include <algorithm>

namespace Engine::Render {

bool IsGeometryVisualType(std::uint32_t type) {
    switch (type) {
    case Resource::GraphicMesh:
    case Resource::GraphicLevels:
    case Resource::GraphicTextVisual:
    case Resource::GraphicParticles:
    case Resource::GraphicItems:
    case Resource::GraphicType13:
        return true;
    default:
        return false;
    }
}

VisualGeometryChoice SelectVisualGeometry(const ObjectVisual& visual, std::uint8_t level, bool allow) {
    const Resource::GraphicObject* tree = visual.graphicTree;
    if (!tree)
        return {};
    switch (tree->type) {
    case Resource::GraphicMesh:
        return {tree, true};
    case Resource::GraphicLevels: {
        const auto* set = static_cast<const Resource::LevelNode*>(tree);
        const int count = std::min<int>(set->childCount, 6);
        if (count == 0)
            return {};
        int i = 0;
        // Stops at the first threshold below the level, or at the last entry, whose threshold is
        // not read. With thresholds 80, 40 and 10, level 50 gives entry 1, and so does level 80,
        // because an equal threshold moves on.
        while (i + 1 < count && set->thresholds[i] >= level)
            ++i;
        const Resource::GraphicObject* entry = set->children[i];
        return {entry, entry != nullptr && allow};
    }
    case Resource::GraphicTextVisual:
    case Resource::GraphicParticles:
    case Resource::GraphicType13:
        // Drawn with a null geometry, so a caller has to test draw and geometry separately.
        return {nullptr, true};
    case Resource::GraphicItems:
        return {nullptr, allow};
    default:
        return {};
    }
}

void CollectVisualGeometries(const ObjectVisual& visual, std::vector<const Resource::MeshRecord*>& out) {
    out.clear();
    const Resource::GraphicObject* tree = visual.graphicTree;
    if (!tree)
        return;
    if (tree->type == Resource::GraphicMesh) {
        out.push_back(static_cast<const Resource::MeshRecord*>(tree));
        return;
    }
    if (tree->type != Resource::GraphicLevels)
        return;
    const auto* set = static_cast<const Resource::LevelNode*>(tree);
    const int count = std::min<int>(set->childCount, 6);
    for (int i = 0; i < count; ++i)
        if (set->children[i] && set->children[i]->type == Resource::GraphicMesh)
            out.push_back(static_cast<const Resource::MeshRecord*>(set->children[i]));
}

} // namespace Engine::Render
