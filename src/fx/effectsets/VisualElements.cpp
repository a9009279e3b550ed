/*
 * Resolves the game object and the material layer that an effect acts on, and reads or writes that
 * layer's alpha and flag bit. EffectTarget starts from the result of EffectRoot and may step down
 * to one of its children. FindVisualElement walks an object's material tree and returns a pointer
 * to a layer inside the material, which the four small accessors then take by reference. Nothing
 * is kept between calls.
 */
#include "fx/effectsets/VisualElements.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Engine::FX {
namespace {

constexpr std::uint32_t ClimbsToParent = 0x1;
constexpr std::uint32_t HasChildren = 0x2;
constexpr std::uint32_t HasVisual = 0x4000;

// The objects a climb passed: a fixed room first, so that a usual climb allocates nothing.
class VisitedSet {
public:
    bool Holds(const vur::ziz::GameObject* object) const {
        // Entries past count_ are still null, so the search stops at count_; otherwise a null
        // pointer would count as visited.
        if (std::find(near_.begin(), near_.begin() + count_, object) != near_.begin() + count_)
            return true;
        return std::find(far_.begin(), far_.end(), object) != far_.end();
    }
    void Add(const vur::ziz::GameObject* object) {
        if (count_ < near_.size())
            near_[count_++] = object;
        else
            far_.push_back(object);
    }

private:
    std::array<const vur::ziz::GameObject*, 32> near_{};
    std::size_t count_ = 0;
    std::vector<const vur::ziz::GameObject*> far_;
};

bool Live(const vur::ziz::GameObject* object) {
    return World::Objects::LivePointer(object) != nullptr;
}

} // namespace

vur::ziz::GameObject* EffectRoot(vur::ziz::GameObject* object) {
    VisitedSet visited;
    vur::ziz::GameObject* at = object;
    // Live comes first because the last test reads through the pointer. The visited set ends
    // parent loops: with A and B as each other's parent, both flagged, the climb stops on reaching
    // A again.
    while (Live(at) && !visited.Holds(at) && (at->flagWord & ClimbsToParent)) {
        visited.Add(at);
        at = at->parent;
    }
    // The loop has three ways to end; this separates a real root from a dead or repeated object.
    if (!Live(at) || visited.Holds(at))
        return object;
    return at;
}

vur::ziz::GameObject* EffectTarget(vur::ziz::GameObject* owner, std::uint32_t targetSlot) {
    vur::ziz::GameObject* root = EffectRoot(owner);
    // Only the low byte picks the child, so targetSlot 0x105 asks for slot 5.
    if (root && (root->flagWord & HasVisual) && (root->visual || (root->flagWord & HasChildren)))
        return root->FindChildBySlot(static_cast<std::uint8_t>(targetSlot & 0xFFu));
    return root;
}

bool HasElementTree(const vur::ziz::GameObject* object) {
    return object && (object->flagWord & HasVisual) && object->visual && object->visual->materialTree;
}

Render::MaterialLayer* FindVisualElement(vur::ziz::GameObject* object, std::int32_t listIndex,
                                         std::int32_t elementIndex) {
    if (!HasElementTree(object))
        return nullptr;
    Resource::GraphicObject* node = object->visual->materialTree;
    // Only one list level is opened. When the tree is a single material, listIndex is ignored; a
    // list inside the list ends in null below.
    if (node->type == Resource::GraphicList) {
        const auto& children = static_cast<Resource::ListNode*>(node)->children;
        if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= children.size())
            return nullptr;
        node = children[static_cast<std::size_t>(listIndex)];
    }
    if (!node || node->type != Resource::GraphicMaterial)
        return nullptr;
    auto& layers = static_cast<Render::Material*>(node)->layers;
    if (elementIndex < 0 || static_cast<std::size_t>(elementIndex) >= layers.size())
        return nullptr;
    return &layers[static_cast<std::size_t>(elementIndex)];
}

std::uint8_t ElementAlpha(const Render::MaterialLayer& element) {
    return element.alpha;
}

void SetElementAlpha(Render::MaterialLayer& element, std::uint8_t alpha) {
    element.alpha = alpha;
}

bool ElementFlagSet(const Render::MaterialLayer& element) {
    return (element.layerFlags & ElementFlag) != 0;
}

void SetElementFlag(Render::MaterialLayer& element, bool on) {
    if (on)
        element.layerFlags |= ElementFlag;
    else
        element.layerFlags &= ~ElementFlag;
}

std::uint8_t WrapByte(double x) {
    // fmod keeps the sign of x, so negatives need 256 added below: 300.7 gives 44, and -1.5
    // becomes -1, then 255.
    const double wrapped = std::fmod(std::trunc(x), 256.0);
    // Testing after fmod covers infinite input too, since fmod turns it into NaN.
    if (!std::isfinite(wrapped))
        return 0;
    return static_cast<std::uint8_t>(static_cast<int>(wrapped < 0 ? wrapped + 256.0 : wrapped));
}

} // namespace Engine::FX
