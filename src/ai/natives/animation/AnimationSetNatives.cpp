// An object's animation sets as scripts see them: borrowing another object's sets (the own ones kept
// once until they are restored), dropping and copying borrowed ones, and the lengths of a set and of
// one entry. Both objects need slot tables; indexes outside a table are passed over.
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"

#include <algorithm>

namespace Engine::AI::Natives {
namespace {

using Animation::AnimationSet;
using Animation::AnimationSlots;
using Objects::Live;
using vur::ziz::GameObject;

AnimationSlots* SlotsOfSelected(const Selected& selected) {
    GameObject* o = Live(selected);
    return o ? o->animation.playback.slots : nullptr;
}
AnimationSlots* SlotsOfArgument(const ObjectArg& arg) {
    GameObject* o = Live(arg);
    return o ? o->animation.playback.slots : nullptr;
}

// The slot takes the set (one more reference) and gives up what it held.
void PutSet(AnimationSet*& slot, AnimationSet* set) {
    if (slot == set)
        return;
    if (set)
        Animation::AcquireAnimationSet(set);
    if (slot)
        Animation::ReleaseAnimationSet(slot, false);
    slot = set;
}

void KeepOwnSets(AnimationSlots& slots) {
    if (slots.pendingFlag)
        return;
    slots.pending = slots.sets;
    for (AnimationSet* set : slots.pending)
        if (set)
            Animation::AcquireAnimationSet(set);
    slots.pendingFlag = 1;
}

void BorrowAnimationSets(ObjectArg source, std::int32_t first, std::int32_t last, Selected selected) {
    AnimationSlots* own = SlotsOfSelected(selected);
    AnimationSlots* lender = SlotsOfArgument(source);
    if (!own || !lender)
        return;
    KeepOwnSets(*own);
    const std::int64_t end = std::min<std::int64_t>({last, static_cast<std::int64_t>(own->sets.size()) - 1,
                                                     static_cast<std::int64_t>(lender->sets.size()) - 1});
    for (std::int64_t i = std::max(first, 0); i <= end; ++i)
        PutSet(own->sets[static_cast<std::size_t>(i)], lender->sets[static_cast<std::size_t>(i)]);
}

void RestoreAnimationSets(Selected selected) {
    if (AnimationSlots* own = SlotsOfSelected(selected))
        AnimationSlots::CommitPending(*own, false);
}

// Every index where the source has a set: `change` on the own current slot and, while the own sets are
// kept, on the kept one.
template <class Change> void ForLenderSets(const ObjectArg& source, const Selected& selected, Change change) {
    AnimationSlots* own = SlotsOfSelected(selected);
    AnimationSlots* lender = SlotsOfArgument(source);
    if (!own || !lender)
        return;
    const std::size_t count = std::min(own->sets.size(), lender->sets.size());
    for (std::size_t i = 0; i < count; ++i) {
        AnimationSet* set = lender->sets[i];
        if (!set)
            continue;
        change(own->sets[i], set);
        if (own->pendingFlag && i < own->pending.size())
            change(own->pending[i], set);
    }
}

void DropBorrowedAnimationSets(ObjectArg source, Selected selected) {
    ForLenderSets(source, selected, [](AnimationSet*& slot, AnimationSet*) { PutSet(slot, nullptr); });
}

void CopyAnimationSets(ObjectArg source, Selected selected) {
    ForLenderSets(source, selected, [](AnimationSet*& slot, AnimationSet* set) { PutSet(slot, set); });
}

// Seconds of the whole set: every entry's length times its repeat count.
float GetAnimationSetLength(std::int32_t set, Selected selected) {
    const GameObject* o = Live(selected);
    const AnimationSet* s = o ? Animated::SetAt(*o, set) : nullptr;
    if (!s)
        return 0.0f;
    float seconds = 0.0f;
    for (const Animation::AnimationSetEntry& entry : s->entries)
        seconds += Animation::EntryLength(entry) * static_cast<float>(entry.repeatCount);
    return seconds;
}

float GetAnimationEntryLength(std::int32_t set, std::int32_t entry, Selected selected) {
    const GameObject* o = Live(selected);
    const AnimationSet* s = o ? Animated::SetAt(*o, set) : nullptr;
    if (!s || entry < 0 || static_cast<std::size_t>(entry) >= s->entries.size())
        return 0.0f;
    return Animation::EntryLength(s->entries[static_cast<std::size_t>(entry)]);
}

constexpr NativeRow AnimationSetTable[] = {
    Row<BorrowAnimationSets, Selection::Reset>(13208),
    Row<RestoreAnimationSets, Selection::Reset>(13210),
    Row<DropBorrowedAnimationSets, Selection::Reset>(13220),
    Row<CopyAnimationSets, Selection::Reset>(13221),
    Row<GetAnimationSetLength, Selection::Reset>(13216),
    Row<GetAnimationEntryLength, Selection::Reset>(13217),
};

} // namespace

NativeRows AnimationSetRows() {
    return AnimationSetTable;
}

} // namespace Engine::AI::Natives
