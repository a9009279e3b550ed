// Part objects of animated objects: found by slot, attached to their owner, shown, hidden and switched
// between the variants of their parts record, counted, and handed back from a borrower.
#include "world/hierarchy/PartObjects.h"
#include "world/decode/TypedRecords.h"

#include "animation/channels/ChannelSet.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/AnimationSet.h"
#include "collision/shapes/ObjectVolume.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/hierarchy/VisualTakeOver.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vur::ziz {
namespace {

using Engine::World::TransformValue;

// Callers run this test before they touch an entry, because a parts list may hold values whose low
// two bits are 01 and which must not be followed as pointers: 0x1005 is refused, 0x1008 passes.
bool Usable(const GameObject* part) {
    return part && (reinterpret_cast<std::uintptr_t>(part) & 3) != 1;
}

WorldContainer* CurrentWorld() {
    return Engine::World::Session().currentWorld;
}

// With no current world only the two flags change and the part is put on no drawing list.
void ShowPart(GameObject& part) {
    part.state.hidden = 0;
    if (WorldContainer* world = CurrentWorld())
        world->ListForDrawing(&part);
    part.state.startsHidden = 0;
}

// The part's index list takes the variant's, or beyond it the third word of the variant's child
// transform (0 beyond those); the part's children follow the owner.
void TakeVariantChildren(GameObject& part, const GameObject& variant, GameObject& owner) {
    part.SetChildTransformCount(variant.childTransformCount,
                                (variant.flagWord & ObjectFlags::ChildObjects) != 0);
    // With four indices in the part, and two indices and three transforms in the variant, entries
    // 0 and 1 are copied, entry 2 comes from transform 2 and entry 3 is 0. The bit cast keeps the
    // float's raw bits; a numeric conversion would give a different index.
    for (std::size_t i = 0; i < part.childBoneIndices.size(); ++i) {
        if (i < variant.childBoneIndices.size())
            part.childBoneIndices[i] = variant.childBoneIndices[i];
        else if (i < variant.childTransforms.size())
            part.childBoneIndices[i] =
                std::bit_cast<std::uint32_t>(variant.childTransforms[i].matrix.m[0][2]);
        else
            part.childBoneIndices[i] = 0;
    }
    part.childrenOwner = &owner;
    // The copy has to follow the loop, or it would hold the indices from before the switch.
    part.childIndexCopy = part.childBoneIndices;
}

void DropChildren(GameObject& part) {
    if (!(part.flagWord & ObjectFlags::Children))
        return;
    part.childTransformCount = 0;
    // Swapping with a temporary frees the storage, which clear() would keep. The child objects
    // themselves are only pointed to and are not deleted here.
    std::vector<TransformValue>().swap(part.childTransforms);
    std::vector<GameObject*>().swap(part.childObjects);
    std::vector<std::uint32_t>().swap(part.childBoneIndices);
    decltype(part.resolvedChildren)().swap(part.resolvedChildren);
    std::vector<std::uint32_t>().swap(part.childIndexCopy);
    part.childrenOwner = nullptr;
    part.flagWord &= ~(ObjectFlags::Children | ObjectFlags::ChildObjects);
}

// Runs in a fixed order: the holder takes the variant's trees, the part's visual is reset, the
// children are replaced, and only then is the variant's visual applied and the part shown. A
// missing record, a state past its end or an empty entry leaves the part untouched.
void SwitchToVariant(GameObject& owner, GameObject& part, std::uint32_t state) {
    const PartsRecord* record = part.resourceSlots.partsRecord;
    if (!record || record->Objects().size() <= state)
        return;
    GameObject* variant = record->Objects()[state];
    if (!variant)
        return;
    Engine::World::VisualHolder holder;
    // The record was checked above, so this tells whether the part already has a visual. If it has
    // none, the take-over waits until after the children step and creates one.
    const bool owned = part.resourceSlots.partsRecord && part.visual;
    if (owned)
        Engine::World::TakeOverVisual(holder, &part, variant, true);
    part.flagWord |= ObjectFlags::Visual;
    // For a record entry that is the part itself, the take-over has left the holder empty and the
    // part's trees in place, so there is nothing to apply.
    if (variant == &part) {
        if (owned)
            Engine::World::ResetObjectVisual(part.visual, true);
        return;
    }
    // Decided before the reset below, which could free the very instances it looks at. When a part
    // has 3 instances and flag 0x40 and the variant has none, the reset spares the 3 and the apply
    // step does not overwrite them with the empty list.
    const bool keep = Engine::Core::CurrentGame() != 0 && part.resourceSlots.partsRecord && part.visual &&
                      variant->visual && variant->visual->instances.empty() &&
                      !part.visual->instances.empty() && (part.visual->visualFlags & 0x40);
    if (owned)
        Engine::World::ResetObjectVisual(part.visual, !keep);
    if ((variant->flagWord & ObjectFlags::Children) && variant->childTransformCount != 0)
        TakeVariantChildren(part, *variant, owner);
    else
        DropChildren(part);
    if (!owned) {
        Engine::World::TakeOverVisual(holder, &part, variant, false);
        Engine::World::ResetObjectVisual(part.visual, !keep);
    }
    // The reset must come before this, since applying overwrites the texture key and shared render
    // data that the reset works on.
    Engine::World::ApplyVariantVisual(&part, variant, !keep, holder);
    if (!variant->modifiers.empty())
        Engine::World::Components::CopyModifiers(&part, variant, 0.0f);
    ShowPart(part);
    Engine::Collision::UpdateObjectVolume(&part, 0);
}

} // namespace

// A part's position in the list is also its index into mapA. Slot 0xFF is special when the current
// game is not 0: it finds the first part that has a visual and is not hidden; in game 0 it is
// compared like any other slot.
GameObject* GameObject::FindChildBySlot(std::uint8_t slot) const {
    const Engine::Animation::ChannelByteMap* layout = animation.playback.currentPartBinding;
    if (!(flagWord & ObjectFlags::Animated) || !layout)
        return nullptr;
    const bool anyShown = slot == 0xFF && Engine::Core::CurrentGame() != 0;
    const std::vector<GameObject*>& parts = animation.partList.parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        GameObject* part = parts[i];
        if (!Usable(part))
            continue;
        if (anyShown) {
            if ((part->flagWord & ObjectFlags::Visual) && !part->state.hidden)
                return part;
        } else if (i < Engine::Animation::ChannelByteMap::MapSize && layout->mapA[i] == slot) {
            return part;
        }
    }
    return nullptr;
}

// Safe to repeat on a part that already has an attach parent: its parent links and local transform
// stay, while the part flag, the removal from drawing and the children's owner are applied again.
void GameObject::AttachChildren() {
    for (GameObject* part : animation.partList.parts) {
        if (!Usable(part))
            continue;
        // Clearing both parent links here makes the next test succeed, so a newly attached part
        // gets this object as its parent in the same pass.
        if (!(part->flagWord & ObjectFlags::Attached)) {
            part->localTransform = TransformValue::Identity();
            part->flagWord |= ObjectFlags::Attached | ObjectFlags::Hierarchy;
            part->hierarchyFlag = 1;
            part->parent = nullptr;
            part->attachParent = nullptr;
            // The pair carries the part's flag word, so the attach flags have to be set before it
            // is added.
            if (part->state.listed)
                if (WorldContainer* world = CurrentWorld())
                    Engine::World::AddUniquePointerPair(world->attachedList, part, part->flagWord);
        }
        if (!part->attachParent) {
            part->parent = this;
            part->attachParent = this;
            // An initial transform the part already keeps is used as it is; only a part without
            // one starts from identity.
            if (!(part->flagWord & ObjectFlags::InitialTransform)) {
                part->flagWord |= ObjectFlags::InitialTransform;
                part->initialTransform = TransformValue::Identity();
            }
            part->localTransform = part->initialTransform;
        }
        part->flagWord |= ObjectFlags::PartObject;
        if (WorldContainer* world = CurrentWorld())
            world->UnlistFromDrawing(part);
        if ((part->flagWord & ObjectFlags::Children) && part->childTransformCount != 0) {
            part->childrenOwner = this;
            part->childIndexCopy = part->childBoneIndices;
        }
    }
}

// States 0 to 252 pick a variant and 253 to 255 are commands, so 3 switches to the fourth variant,
// while 300 matches no case and changes nothing. An index past the parts list is ignored.
void GameObject::SetChildState(std::uint32_t index, std::uint32_t state) {
    if (state == Engine::World::PartUnchanged || index >= animation.partList.parts.size())
        return;
    GameObject* part = animation.partList.parts[index];
    if (!Usable(part))
        return;
    if (state == Engine::World::PartHide) {
        part->state.hidden = 1;
        part->state.startsHidden = 1;
        return;
    }
    if (state == Engine::World::PartShow) {
        ShowPart(*part);
        const PartsRecord* record = part->resourceSlots.partsRecord;
        Engine::Animation::ChannelByteMap* layout = animation.playback.currentPartBinding;
        // The part is already shown at this point; what follows only updates mapB, which is
        // indexed by part and so needs an index within the map.
        if (!record || !part->visual || !layout || index >= Engine::Animation::ChannelByteMap::MapSize)
            return;
        const std::vector<GameObject*>& variants = record->Objects();
        const std::size_t count = std::min(variants.size(), Engine::World::MaxPartVariants);
        for (std::size_t i = 0; i < count; ++i) {
            const GameObject* variant = variants[i];
            // A part that took over a variant's visual points at the same graphic tree, so
            // comparing pointers tells which variant it shows. The first match wins, and without
            // one mapB keeps its old value.
            if (variant && variant->visual && variant->visual->graphicTree == part->visual->graphicTree) {
                layout->mapB[index] = static_cast<std::uint8_t>(i);
                break;
            }
        }
        return;
    }
    if (state < Engine::World::MaxPartVariants)
        SwitchToVariant(*this, *part, state);
}

// Only the low byte of the transform count is used: with 20 parts and a count of 0x10C the result
// is 12, and a count of 0x100 gives 0.
std::uint32_t GameObject::ActiveBoneCount() const {
    const auto length = static_cast<std::uint32_t>(animation.partList.parts.size());
    if (!Engine::World::TrackStatesInUse(*this))
        return length;
    return std::min(length, childTransformCount & 0xFFu);
}

// A null saved owner means nothing is set aside, and the current list stays. Otherwise the current
// list is emptied before the swap, so the saved list ends up empty and a second call returns at
// once.
void GameObject::RestoreSavedChildren() {
    AnimationState& a = animation;
    GameObject* owner = a.savedPartList.owner;
    if (!owner)
        return;
    a.partList.parts.clear();
    std::swap(a.partList.parts, a.savedPartList.parts);
    a.partList.value = a.savedPartList.value;
    a.savedPartList.value = 0;
    a.savedPartList.owner = nullptr;
    a.savedPartListBorrower = nullptr;
    a.partList.owner = owner;
}

} // namespace vur::ziz

namespace Engine::World {

bool TrackStatesInUse(const vur::ziz::GameObject& object) {
    const vur::ziz::AnimationState& a = object.animation;
    // When slots exist they alone decide: an empty first state gives false even if trackState is
    // set.
    if (a.playback.slots)
        return a.playback.mainLayer.states[0] != nullptr;
    return a.trackState != nullptr;
}

std::uint16_t SumAnimationFrameCounts(const Animation::ChannelSet* set) {
    if (!set || set->channels.empty())
        return 0;
    const Animation::Channel& first = set->channels.front();
    const std::size_t n = first.keyCount;
    if (n == 0 || first.keys.size() < n)
        return 0;
    // The sum wraps at 16 bits: durations of 40000 and 30000 give 4464.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum = static_cast<std::uint16_t>(sum + first.keys[i].duration);
    return sum;
}

} // namespace Engine::World
