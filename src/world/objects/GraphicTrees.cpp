/*
 * Keeps use counts on shared graphic-object trees and copies their list and material nodes for
 * run-time changes. Taking, giving back and the copy test each walk the tree depth first with a
 * fresh set of visited addresses, while copying keeps pairs of source and copy. Containers
 * elsewhere own the nodes, so the raw pointers passed around here own nothing. New lights and
 * copies start unused: the caller takes the first use with AddRefGraphicTree, and
 * ReleaseGraphicTree later frees each node whose count runs out.
 */
#include "world/objects/GraphicTrees.h"

#include "fx/particles/DefinitionCopies.h"
#include "render/MaterialAnimation.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Engine::World {
namespace {

using Resource::GraphicObject;

// Erases a node from its owning list, searching from the front and keeping the order; false when the
// list does not hold it.
template <class T> bool EraseFrom(std::vector<std::unique_ptr<T>>& list, const GraphicObject* node) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& owned) { return owned.get() == node; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Visits direct children only, and may pass null; the walkers recurse and check for null
// themselves.
template <class Visit> void ForEachChild(GraphicObject* node, Visit visit) {
    if (node->type == Resource::GraphicList) {
        for (GraphicObject* child : static_cast<Resource::ListNode*>(node)->children)
            visit(child);
    } else if (node->type == Resource::GraphicLevels) {
        auto* levels = static_cast<Resource::LevelNode*>(node);
        // At most six level children are read whatever the count says: a childCount of 9 visits
        // indices 0 to 5.
        const int count = std::min<int>(levels->childCount, 6);
        for (int i = 0; i < count; ++i)
            visit(levels->children[i]);
    }
}

// The nodes one walk has met, by address only (a node the walk freed is never read again): each node of
// a tree is visited once however often the tree names it, so that a tree that names a node twice, or
// contains itself, costs time in proportion to its nodes. Small trees need no allocation.
class VisitedNodes {
public:
    // True the first time a node is met.
    bool Enter(const GraphicObject* node) {
        if (count_ < inline_.size()) {
            if (std::find(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(count_), node) !=
                inline_.begin() + static_cast<std::ptrdiff_t>(count_))
                return false;
            inline_[count_++] = node;
            return true;
        }
        if (std::find(inline_.begin(), inline_.end(), node) != inline_.end())
            return false;
        // Reached once the 16 inline places are full, so the 17th distinct address is the first
        // stored here; inserting at the lower bound keeps the binary search valid.
        const auto at = std::lower_bound(spilled_.begin(), spilled_.end(), node);
        if (at != spilled_.end() && *at == node)
            return false;
        spilled_.insert(at, node);
        return true;
    }

private:
    std::array<const GraphicObject*, 16> inline_{};
    std::size_t count_ = 0;
    std::vector<const GraphicObject*> spilled_; // sorted
};

// A list naming one material twice raises that material by one, and Release, walking the same
// shape, lowers it by one. Children changed between the two calls would leave the counts
// unbalanced.
void AddRef(GraphicObject* node, int depth, VisitedNodes& visited) {
    if (!node || depth >= MaxGraphicTreeDepth || !visited.Enter(node))
        return;
    ++node->useCount;
    ForEachChild(node, [&](GraphicObject* child) { AddRef(child, depth + 1, visited); });
}

// Destroys the node through the container that owns its type. Lists and particle systems have two
// possible owners, so the second is searched only when the first lacks the node.
void FreeNode(GraphicObject* node) {
    Resource::GraphicObjectLists& lists = Resource::GraphicObjects();
    switch (node->type) {
    case 0:
    case 3:
    case 7:
    case 9:
        EraseFrom(lists.headers, node);
        break;
    case Resource::GraphicMesh:
        EraseFrom(lists.meshes, node);
        break;
    case Resource::GraphicLight:
        EraseFrom(lists.lights, node);
        break;
    case Resource::GraphicList:
        if (!EraseFrom(lists.loadedLists, node))
            EraseFrom(lists.runtimeLists, node);
        break;
    case Resource::GraphicMaterial: {
        auto* material = static_cast<Render::Material*>(node);
        for (const Render::MaterialLayer& layer : material->layers)
            Resource::Textures::LoadSlot(layer.textureSlot);
        Render::MaterialAnimation::Erase(material);
        break;
    }
    case Resource::GraphicFourValues:
        EraseFrom(lists.fourValues, node);
        break;
    case Resource::GraphicLevels:
        EraseFrom(lists.levels, node);
        break;
    case Resource::GraphicTextVisual:
        EraseFrom(lists.textVisuals, node);
        break;
    case Resource::GraphicParticles:
        if (!EraseFrom(lists.loadedParticles, node)) {
            std::vector<FX::Particles::OwnedDefinition>& copies = FX::Particles::OwnedGraphics();
            const auto it = std::find_if(copies.begin(), copies.end(),
                                         [node](const auto& copy) { return copy.get() == node; });
            if (it != copies.end())
                copies.erase(it);
        }
        break;
    case Resource::GraphicItems:
        EraseFrom(lists.items, node);
        break;
    case Resource::GraphicType13:
        EraseFrom(lists.type13, node);
        break;
    default:
        break;
    }
}

void Release(GraphicObject* node, int depth, VisitedNodes& visited) {
    if (!node || depth >= MaxGraphicTreeDepth || !visited.Enter(node))
        return;
    // Children go first because their pointers are stored in this node and would be gone after
    // FreeNode. The visited set also keeps a cycle from returning to a freed node.
    ForEachChild(node, [&](GraphicObject* child) { Release(child, depth + 1, visited); });
    if (--node->useCount >= 1)
        return;
    if (node->type == Resource::GraphicItems) {
        auto* items = static_cast<Resource::ItemNode*>(node);
        const std::size_t count = std::min<std::size_t>(items->itemCount, items->items.size());
        for (std::size_t i = 0; i < count; ++i) {
            // Swapping with an empty vector gives the storage back at once, where clear would keep
            // the capacity.
            std::vector<Resource::ItemNode::Element>().swap(items->items[i].elements);
            items->items[i].value = 0;
        }
        std::vector<Resource::ItemNode::Item>().swap(items->items);
        items->itemCount = 0;
    }
    // Must come before FreeNode, or the loader's cache would still point to the node after its
    // memory is freed.
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(node);
    FreeNode(node);
}

// The copies one copy walk made, by source node: a node the tree names again (or a tree that contains
// itself) is copied once, and the copy names that one copy again, as the source does.
using CopiesMade = std::vector<std::pair<const GraphicObject*, GraphicObject*>>;

// Types other than lists and materials give null, so a copied list holds null in that child's
// place and the other children keep their indices.
GraphicObject* Copy(const GraphicObject* node, int depth, CopiesMade& made) {
    if (!node || depth >= MaxGraphicTreeDepth)
        return nullptr;
    for (const auto& [source, copy] : made)
        if (source == node)
            return copy;
    if (node->type == Resource::GraphicList) {
        const auto* source = static_cast<const Resource::ListNode*>(node);
        auto owned = std::make_unique<Resource::ListNode>();
        ResizeListNode(
            *owned, static_cast<std::uint32_t>(std::min<std::size_t>(source->children.size(), 0xFFFFFFFFu)));
        owned->value = source->value;
        Resource::ListNode* copy =
            Resource::GraphicObjects().runtimeLists.emplace_back(std::move(owned)).get();
        // Recorded before the children are copied, so a list that contains itself finds this entry
        // and names its own copy instead of recursing.
        made.emplace_back(node, copy);
        for (std::size_t i = 0; i < copy->children.size(); ++i)
            copy->children[i] = Copy(source->children[i], depth + 1, made);
        return copy;
    }
    if (node->type != Resource::GraphicMaterial)
        return nullptr;
    const auto* source = static_cast<const Render::Material*>(node);
    Render::Material* copy =
        Render::MaterialAnimation::NewMaterial(Render::MaterialAnimation::RuntimeCopyTag);
    copy->colour = source->colour;
    copy->secondColour = source->secondColour;
    copy->specularExponent = source->specularExponent;
    copy->materialFlags = source->materialFlags | Render::MaterialRuntimeCopy;
    copy->renderFlags = source->renderFlags;
    copy->layers = source->layers;
    copy->useCount = 0;
    // The copied layers name the same texture slots as the source, so the copy takes references of
    // its own.
    for (const Render::MaterialLayer& layer : copy->layers)
        Resource::Textures::RetainSlot(layer.textureSlot);
    made.emplace_back(node, copy);
    return copy;
}

// Stops at the first marked material. Level nodes answer false like other types, so a copy below
// one is not found.
bool HasCopy(const GraphicObject* node, int depth, VisitedNodes& visited) {
    if (!node || depth >= MaxGraphicTreeDepth || !visited.Enter(node))
        return false;
    if (node->type == Resource::GraphicMaterial)
        return (static_cast<const Render::Material*>(node)->materialFlags & Render::MaterialRuntimeCopy) != 0;
    if (node->type != Resource::GraphicList)
        return false;
    for (const GraphicObject* child : static_cast<const Resource::ListNode*>(node)->children)
        if (HasCopy(child, depth + 1, visited))
            return true;
    return false;
}

} // namespace

void AddRefGraphicTree(Resource::GraphicObject* node) {
    VisitedNodes visited;
    AddRef(node, 0, visited);
}

void ReleaseGraphicTree(Resource::GraphicObject* node) {
    VisitedNodes visited;
    Release(node, 0, visited);
}

// The list holds owning pointers, so the returned address stays valid when the list grows, until
// the node's last use is given back.
Resource::LightNode* NewLightNode() {
    return Resource::GraphicObjects().lights.emplace_back(std::make_unique<Resource::LightNode>()).get();
}

// Ignores the old renderFlags, so it has to run again after the flags or layers change. A lone
// layer with flags 0x2000 on a material without the decal flag gives 0x22 for its three-bit field
// and 0x10 for mode 0, together 0x32.
void SummarizeMaterialFlags(Render::Material& material) {
    if (material.layers.empty()) {
        material.renderFlags = 0x10;
        return;
    }
    const bool decal = (material.materialFlags & Render::MaterialDecal) != 0;
    std::uint32_t summary;
    // The first layer alone picks the base value, by its four mode bits or 0x40: flags of 0x10000
    // give 0xC0, or 0x6C0 with the decal flag.
    if (material.layers.front().layerFlags & 0xF0040)
        summary = decal ? 0x6C0 : 0xC0;
    else
        summary = decal ? 0x600 : 0;
    for (Render::MaterialLayer& layer : material.layers) {
        // The layers are written too: a UV animation that is not active has its state reset on
        // each call.
        if (!Render::UvAnimation::IsActive(layer.uv))
            Render::UvAnimation::ResetState(layer.uv);
        const std::uint32_t f = layer.layerFlags;
        switch ((f >> 13) & 7) {
        case 0:
        case 5:
        case 6:
            summary += 0x1;
            break;
        case 1:
            summary += 0x22;
            break;
        case 2:
            summary += 0x4;
            break;
        case 3:
            summary += 0x10;
            break;
        case 4:
            summary += 0x8;
            break;
        default:
            break;
        }
        const std::uint32_t mode = (f >> 16) & 0xF;
        // Bit 0x400 overrides both other conditions: 0x20010 passes through bit 0x10 although its
        // mode is 2, while 0x20410 does not.
        if ((mode <= 1 || (f & 0x10)) && !(f & 0x400))
            summary += 0x10;
        const std::uint32_t wrap = (f >> 20) & 0xF;
        if (wrap == 3 || wrap == 4)
            summary += 0x20;
        if (f & 0x8)
            summary += 0x100;
    }
    material.renderFlags = summary;
}

Resource::GraphicObject* CopyMaterialTree(const Resource::GraphicObject* node) {
    CopiesMade made;
    return Copy(node, 0, made);
}

bool HasMaterialCopy(const Resource::GraphicObject* node) {
    VisitedNodes visited;
    return HasCopy(node, 0, visited);
}

} // namespace Engine::World
