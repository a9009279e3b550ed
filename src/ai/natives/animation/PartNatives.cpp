// The parts animations drive: an object borrows another object's bone objects with its skeleton (its
// own kept until they are given back), takes another object's current part table, or gives the part in a
// slot another object's group record (or strips it). Only a registered object token names the source.
#include "ai/machine/ValueTypes.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/objects/ObjectAnimation.h"
#include "core/AppState.h"
#include "world/hierarchy/SharedPartData.h"

#include <algorithm>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using vur::ziz::AnimationState;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

GameObject* AnimatedSource(const ObjectArg& source) {
    GameObject* s = World::Objects::LiveFromToken(source.token);
    return s && (s->flagWord & Flags::Animated) ? s : nullptr;
}
GameObject* AnimatedSelected(const Selected& selected) {
    GameObject* o = Live(selected);
    return o && (o->flagWord & Flags::Animated) ? o : nullptr;
}

bool IsBone(const GameObject* part) {
    return part && (reinterpret_cast<std::uintptr_t>(part) & 3) != 1;
}

// The bones of the source come under the object; the object's own list and skeleton are kept once, so
// that a second borrow only replaces what was borrowed.
void BorrowParts(ObjectArg source, Selected selected) {
    GameObject* o = AnimatedSelected(selected);
    GameObject* lender = AnimatedSource(source);
    if (!o || !lender || o == lender)
        return;
    AnimationState& a = o->animation;
    const AnimationState& from = lender->animation;
    if (!a.partList.owner || !from.partList.owner || a.partList.owner == from.partList.owner)
        return;
    if (a.savedPartList.owner) {
        a.partList.parts.clear();
    } else {
        std::swap(a.partList.parts, a.savedPartList.parts);
        a.savedPartList.value = a.partList.value;
        a.savedPartList.owner = a.partList.owner;
    }
    a.partList.parts = from.partList.parts;
    a.partList.value = from.partList.value;
    a.partList.owner = from.partList.owner;
    a.savedPartListBorrower = lender;
    o->AttachChildren();
    // The third game keeps a bone's own parent when it hangs from a second parent.
    const bool third = Core::CurrentGame() == 2;
    for (GameObject* bone : a.partList.parts) {
        if (!IsBone(bone) || bone->parent != lender)
            continue;
        bone->parent = o;
        if (!third || bone->attachParent)
            bone->attachParent = o;
    }
}

void UsePartTable(ObjectArg source, Selected selected) {
    GameObject* o = AnimatedSelected(selected);
    GameObject* s = World::Objects::LiveFromToken(source.token);
    if (!o || !s)
        return;
    Animation::ObjectAnimationState& play = o->animation.playback;
    Animation::ChannelByteMap* table = s->animation.playback.currentPartBinding;
    if (!table)
        table = play.defaultPartBinding;
    if (table == play.currentPartBinding)
        return;
    play.currentPartBinding = table;
    Animation::RebindObjectParts(o);
}

// The part in the slot shows the variants of the source's group record: it gives back another record,
// takes its own behaviour values when it had none and, with a script of its own, takes the source's
// record; the slot's part shows again in both part tables and switches to the first variant. Without a
// source that has a group record the part is stripped: its record and visual go, and it is hidden when
// the current table hides its slot.
void ShareChildData(std::int32_t slot, ObjectArg source, Selected selected) {
    GameObject* o = AnimatedSelected(selected);
    const std::uint8_t slotByte = ToByte(slot);
    GameObject* part = o ? o->FindChildBySlot(slotByte) : nullptr;
    if (!part)
        return;
    GameObject* s = World::Objects::LiveFromToken(source.token);
    vur::ziz::PartsRecord* record =
        s && (s->flagWord & Flags::PartsRecord) ? s->resourceSlots.partsRecord : nullptr;
    Animation::ObjectAnimationState& play = o->animation.playback;
    std::vector<GameObject*>& parts = o->animation.partList.parts;
    if (record) {
        if (part->resourceSlots.partsRecord && part->resourceSlots.partsRecord != record)
            World::ReleaseSharedData(*part);
        if (!(part->flagWord & Flags::Behaviour))
            World::ResetOwnData(*part);
        if (part->aiInstance && part->resourceSlots.partsRecord != record)
            World::ShareGroupRecord(*part, *record);
        const std::size_t count = std::min(parts.size(), Animation::ChannelByteMap::MapSize);
        for (std::size_t i = 0; i < count; ++i) {
            if (!play.currentPartBinding || play.currentPartBinding->mapA[i] != slotByte)
                continue;
            play.currentPartBinding->mapB[i] = 0;
            if (play.defaultPartBinding)
                play.defaultPartBinding->mapB[i] = 0;
            break;
        }
        const auto at = std::find(parts.begin(), parts.end(), part);
        o->SetChildState(static_cast<std::uint32_t>(at - parts.begin()), 0);
    } else {
        World::ReleaseSharedData(*part);
        World::StripPartVisual(*part);
        if (slotByte < Animation::ChannelByteMap::MapSize && play.currentPartBinding &&
            play.currentPartBinding->mapB[slotByte] == 0xFF)
            part->flagWord &= ~Flags::Visual;
    }
    Animation::RefreshPartMotionFlag(o);
}

constexpr NativeRow PartTable[] = {
    Row<BorrowParts, Selection::Reset>(13017),
    Row<UsePartTable, Selection::Reset>(13024),
    Row<ShareChildData, Selection::Reset>(15303),
};

} // namespace

NativeRows PartRows() {
    return PartTable;
}

} // namespace Engine::AI::Natives
