// The parts animations drive: an object borrows another object's bone objects with its skeleton (its
// own kept until they are given back), or takes another object's current part table. Only a registered
// object token names the source.
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/objects/ObjectAnimation.h"
#include "core/AppState.h"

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

constexpr NativeRow PartTable[] = {
    Row<BorrowParts, Selection::Reset>(13017),
    Row<UsePartTable, Selection::Reset>(13024),
};

} // namespace

NativeRows PartRows() {
    return PartTable;
}

} // namespace Engine::AI::Natives
