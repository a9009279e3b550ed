/*
 * Gathers texture keys from each valid object entry of a world into one vector and hands it to the
 * loader in a single call at the end. Graphic nodes decide which material nodes are read, and
 * CollectTextureTree is where material layers become keys; type-13 slots and the key in an
 * object's visual are pushed directly. One VisitedNodes set is shared by the whole pass, so a
 * material used by many objects is read once. The set guards nodes, not keys, so the vector can
 * still hold the same key several times.
 */
#include "world/view/WorldTextures.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/Texture.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <vector>

namespace Engine::Resource::Textures {
namespace {

// Object flag word bits.
constexpr std::uint32_t ObjectHasChildren = 0x2;
constexpr std::uint32_t ObjectHasHierarchy = 0x1000;
constexpr std::uint32_t ObjectHasModifiers = 0x2000;
constexpr std::uint32_t ObjectHasVisual = 0x4000;

const Render::ObjectVisual* EnabledVisual(const vur::ziz::GameObject& object) {
    const Render::ObjectVisual* visual = object.visual;
    return visual && visual->enabled ? visual : nullptr;
}

// The graphic rule of an object: its root graphic with its material set (or a type-13 root).
void CollectVisualTextures(const vur::ziz::GameObject& object, bool needsMaterials,
                           std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    // Both bits are required. Testing the masked value for nonzero would let an object with only
    // one of them through: 0x4000 alone gives 0x4000, not 0x5000, and returns here.
    if ((object.flagWord & (ObjectHasVisual | ObjectHasHierarchy)) != (ObjectHasVisual | ObjectHasHierarchy))
        return;
    const Render::ObjectVisual* visual = EnabledVisual(object);
    if (!visual || !visual->graphicTree)
        return;
    // Without a material tree only a type-13 root still has keys to give, and only when the caller
    // does not insist on materials. The pass insists for child objects, so a child with a type-13
    // root and no material tree adds nothing here.
    const bool type13 = !needsMaterials && visual->graphicTree->type == GraphicType13;
    if (visual->materialTree || type13)
        CollectGraphicTextures(visual->graphicTree, visual->materialTree, keys, visited);
}

// An index past the list adds nothing. Mesh elements are redirected to entry 0 before they get
// here, while stored sub-meshes rely on this check.
void CollectListEntry(const ListNode& list, std::size_t index, std::vector<std::uint32_t>& keys,
                      VisitedNodes& visited) {
    if (index < list.children.size())
        CollectTextureTree(list.children[index], keys, visited);
}

// Each level in order, depth first; a level set met again in this walk (one that names itself, or one that
// two levels share) is walked once.
void CollectLevelTextures(const LevelNode* root, const GraphicObject* materials,
                          std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    // A set being walked and the index of its next child. An explicit stack replaces recursion, so
    // deep nesting does not use up the call stack.
    struct Open {
        const LevelNode* levels;
        int next;
    };
    // Starts with the root, so a child that points back to it is not opened again. Level sets are
    // tracked here and not in the shared visited set, so another object can walk the same set with
    // different materials.
    std::vector<const GraphicObject*> met{root};
    std::vector<Open> open{{root, 0}};
    while (!open.empty()) {
        Open& top = open.back();
        // At most six children are read whatever the count says: a count of 9 still stops after
        // index 5, and a count of 0 closes the set at once.
        if (top.next >= std::min<int>(top.levels->childCount, 6)) {
            open.pop_back();
            continue;
        }
        // The index moves on before anything is pushed, because push_back may reallocate the stack
        // and leave top dangling. Nothing may use top after the push below.
        const GraphicObject* child = top.levels->children[top.next++];
        // A null child takes this branch too, and CollectGraphicTextures returns for it at once.
        if (!child || child->type != GraphicLevels) {
            CollectGraphicTextures(child, materials, keys, visited);
        } else if (std::find(met.begin(), met.end(), child) == met.end()) {
            met.push_back(child);
            open.push_back({static_cast<const LevelNode*>(child), 0});
        }
    }
}

} // namespace

void CollectGraphicTextures(const GraphicObject* node, const GraphicObject* materials,
                            std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    if (!node)
        return;
    switch (node->type) {
    case GraphicMesh: {
        const auto* mesh = static_cast<const MeshRecord*>(node);
        // A null material also lands here and is ignored by CollectTextureTree.
        if (!materials || materials->type != GraphicList) {
            CollectTextureTree(materials, keys, visited);
            return;
        }
        // The list itself is not marked as visited on this path, only the entries that get read. A
        // later node that takes the whole list can therefore still collect the rest.
        const auto* list = static_cast<const ListNode*>(materials);
        if (list->children.empty())
            return;
        // With three entries, an element naming material 5 reads entry 0, while a sub-mesh naming
        // 5 reads nothing.
        for (const MeshElement& element : mesh->elements)
            CollectListEntry(*list, element.material < list->children.size() ? element.material : 0, keys,
                             visited);
        if (mesh->optimizedGeometry)
            for (const MeshElement& subMesh : mesh->optimizedGeometry->subMeshes)
                CollectListEntry(*list, subMesh.material, keys, visited);
        return;
    }
    case GraphicTextVisual:
    case GraphicParticles:
        CollectTextureTree(materials, keys, visited);
        return;
    case GraphicLevels:
        CollectLevelTextures(static_cast<const LevelNode*>(node), materials, keys, visited);
        return;
    case GraphicType13: {
        // Word 23 packs two 16-bit slots, low half first: 0x00050002 gives slot 2, then slot 5.
        // The halves are checked separately, so one can be NoSlot while the other still yields a
        // key.
        const std::uint32_t slots = static_cast<const Type13Node*>(node)->words[23];
        for (const std::uint16_t slot :
             {static_cast<std::uint16_t>(slots), static_cast<std::uint16_t>(slots >> 16)})
            if (slot != NoSlot)
                if (const std::uint32_t key = KeyOfSlot(slot); IsValidKey(key))
                    keys.push_back(key);
        return;
    }
    default:
        return;
    }
}

void CollectTextureTree(const GraphicObject* node, std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    // The node is marked before its content is read, whatever its type, so a second arrival by
    // another path ends here.
    if (!node || !visited.insert(node).second)
        return;
    // List children that are lists are skipped, so the recursion goes no deeper than one level
    // below a list.
    if (node->type == GraphicList) {
        for (const GraphicObject* child : static_cast<const ListNode*>(node)->children)
            if (child && child->type != GraphicList)
                CollectTextureTree(child, keys, visited);
    } else if (node->type == GraphicMaterial) {
        for (const Render::MaterialLayer& layer : static_cast<const Render::Material*>(node)->layers)
            if (IsValidKey(layer.textureKey))
                keys.push_back(layer.textureKey);
    }
}

void CollectModifierTextures(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys,
                             VisitedNodes& visited) {
    const Render::ObjectVisual* visual = object.visual;
    for (const World::Components::Modifier* modifier : object.modifiers) {
        if (!modifier)
            continue;
        // A modifier's own tree takes precedence. Without one, kinds 9 and 23 fall back to the
        // visual's material tree and kind 46 to its graphic tree, while kind 32 has no fallback.
        // The visual's enabled flag plays no part in this choice.
        const GraphicObject* own = World::Components::ModifierGraphicTree(*modifier);
        switch (modifier->kind) {
        case 9:
        case 23:
            CollectTextureTree(own ? own : (visual ? visual->materialTree : nullptr), keys, visited);
            break;
        case 32:
            CollectTextureTree(own, keys, visited);
            break;
        case 46:
            CollectTextureTree(own ? own : (visual ? visual->graphicTree : nullptr), keys, visited);
            break;
        default:
            break;
        }
    }
}

// The enabled flag is not consulted, so a disabled visual still contributes its key.
void CollectObjectKeys(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys) {
    if (object.visual && IsValidKey(object.visual->parameters.textureKey))
        keys.push_back(object.visual->parameters.textureKey);
}

} // namespace Engine::Resource::Textures

namespace Engine::World {

void ResolveWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world) {
    using namespace Resource::Textures;
    std::vector<std::uint32_t> collected;
    VisitedNodes visited;
    for (const vur::ziz::ObjectEntry& entry : world.objects) {
        if (!entry.IsValid())
            continue;
        const vur::ziz::GameObject& object = *entry.object;
        CollectVisualTextures(object, false, collected, visited);
        // A missing or disabled visual on the parent leaves out its children only; the parent's
        // own modifiers and key are still collected below. Children are followed one level down,
        // so the children of a child are not reached from here.
        if ((object.flagWord & ObjectHasChildren) && EnabledVisual(object)) {
            for (const vur::ziz::GameObject* child : object.childObjects) {
                if (!child)
                    continue;
                CollectVisualTextures(*child, true, collected, visited);
                if (child->flagWord & ObjectHasModifiers)
                    CollectModifierTextures(*child, collected, visited);
                CollectObjectKeys(*child, collected);
            }
        }
        if (object.flagWord & ObjectHasModifiers)
            CollectModifierTextures(object, collected, visited);
        CollectObjectKeys(object, collected);
    }
    // Called once after the walk, even when no keys were found.
    loader.ResolveTextureSet(collected);
}

void BindWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world) {
    if (Resource::Textures::TextureRegistry().pending)
        ResolveWorldTextures(loader, world);
}

} // namespace Engine::World
