// Requests and the animation state they leave: scripts request an animation (plain, with an argument,
// with a transition of their own or with a main weight), refresh the pose, and read the current
// animation, its entry and the entry's flags, whether a request waits, the restart byte, and the number
// of entries of an animation.
#include "ai/machine/ValueTypes.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/tracks/TrackTime.h"

namespace Engine::AI::Natives {
namespace {

using Animation::AnimationSetEntry;
using Animation::ObjectAnimationState;
using Objects::Live;
using vur::ziz::GameObject;

constexpr std::int32_t NoAnimation = 0xFFFF;

std::uint32_t Word(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// The request argument is the frame the next request starts at (RequestObjectAnimation reads it).
void RequestAnimation(std::int32_t animation, Selected selected) {
    if (GameObject* o = Live(selected)) {
        Animation::RequestObjectAnimation(o, Word(animation), 0, nullptr);
        o->animation.playback.startFrame = 0;
    }
}

void RequestAnimationWithArgument(std::int32_t animation, std::int32_t argument, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const auto frame = static_cast<std::uint16_t>(argument);
    o->animation.playback.startFrame = frame;
    Animation::RequestObjectAnimation(o, Word(animation), 1, nullptr);
    o->animation.playback.startFrame = frame;
}

// The option word is a transition for this request: target in the low half, flag byte, blend code.
void RequestAnimationWithOptions(std::int32_t animation, std::int32_t low, std::int32_t middle,
                                 std::int32_t high, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const std::uint32_t options =
        (Word(low) & 0xFFFFu) | ((Word(middle) << 16) & 0xFFFFFFu) | (Word(high) << 24);
    Animation::RequestObjectAnimation(o, Word(animation), 0, &options);
    o->animation.playback.startFrame = 0;
}

// While the value channels run, a request is deferred and the weight waits with it as the byte that
// becomes the main rate; otherwise a new weight is spread over the main playback's states.
void RequestAnimationWithWeight(std::int32_t animation, float weight, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    Animation::RequestObjectAnimation(o, Word(animation), 1, nullptr);
    ObjectAnimationState& play = o->animation.playback;
    if (Animation::Context().deferral) {
        play.pendingRequest = static_cast<std::uint8_t>(TruncToInt64OrZero(weight));
        return;
    }
    if (weight == play.mainLayer.rate)
        return;
    Animation::SetLayerRate(*o, 0, weight);
}

void RefreshAnimationPose(Selected selected) {
    if (GameObject* o = Live(selected))
        Animation::StepObjectWithTime(o, 0.0f);
}

std::int32_t GetCurrentAnimation(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? o->animation.playback.currentAnimation : NoAnimation;
}

std::int32_t GetAnimationEntryIndex(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? o->animation.playback.currentEntry : 0;
}

// The entry the current animation plays; null without one.
const AnimationSetEntry* CurrentEntry(const Selected& selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return nullptr;
    const Animation::AnimationSet* set = Animated::SetAt(*o, o->animation.playback.currentAnimation);
    const std::size_t entry = o->animation.playback.currentEntry;
    return set && entry < set->entries.size() ? &set->entries[entry] : nullptr;
}

std::int32_t GetAnimationEntryFlags(Selected selected) {
    const AnimationSetEntry* e = CurrentEntry(selected);
    return e ? e->flagByte : 0;
}
std::int32_t TestAnimationEntryFlags(std::int32_t mask, Selected selected) {
    return GetAnimationEntryFlags(selected) & mask;
}
std::int32_t GetAnimationEntryWord(Selected selected) {
    const AnimationSetEntry* e = CurrentEntry(selected);
    return e ? e->wordValue : 0;
}
std::int32_t TestAnimationEntryWord(std::int32_t mask, Selected selected) {
    return GetAnimationEntryWord(selected) & mask;
}

std::int32_t HasPendingAnimation(Selected selected) {
    const GameObject* o = Live(selected);
    return o && o->animation.playback.queuedAnimation != NoAnimation ? 1 : 0;
}

// Set while the main playback stands still: asking for the current animation then starts it again.
std::int32_t GetAnimationRestartFlag(Selected selected) {
    const GameObject* o = Live(selected);
    return o && o->animation.playback.mainLayer.stopped ? 1 : 0;
}

void SetAnimationRepeatCount(std::int32_t count, Selected selected) {
    if (GameObject* o = Live(selected))
        o->animation.playback.repeatsLeft = ToByte(count);
}

std::int32_t UsesAnimationSet(Selected selected) {
    const GameObject* o = Live(selected);
    return o && (o->flagWord & vur::ziz::ObjectFlags::Animated) && o->hierarchyFlag &&
                   o->animation.playback.slots
               ? 1
               : 0;
}

// Scripts read the count as a byte.
std::int32_t GetAnimationEntryCount(std::int32_t animation, Selected selected) {
    const GameObject* o = Live(selected);
    const Animation::AnimationSet* set = o ? Animated::SetAt(*o, animation) : nullptr;
    return set ? static_cast<std::int32_t>(set->entries.size() & 0xFFu) : 0;
}

constexpr NativeRow RequestTable[] = {
    Row<RequestAnimation, Selection::Reset>(13201),
    Row<RequestAnimationWithArgument, Selection::Reset>(13211),
    Row<RequestAnimationWithOptions, Selection::Reset>(13218),
    Row<RequestAnimationWithWeight, Selection::Reset>(13212),
    Row<RefreshAnimationPose, Selection::Reset>(13108),
};

constexpr NativeRow StateTable[] = {
    Row<GetCurrentAnimation, Selection::Reset>(13200),
    Row<GetAnimationEntryIndex, Selection::Reset>(13206),
    Row<GetAnimationEntryFlags, Selection::Reset>(13202),
    Row<TestAnimationEntryFlags, Selection::Reset>(13203),
    Row<GetAnimationEntryWord, Selection::Reset>(13213),
    Row<TestAnimationEntryWord, Selection::Reset>(13214),
    Row<HasPendingAnimation, Selection::Reset>(13205),
    Row<GetAnimationRestartFlag, Selection::Reset>(13204),
    Row<SetAnimationRepeatCount, Selection::Reset>(13222),
    Row<UsesAnimationSet, Selection::Reset>(13215),
    Row<GetAnimationEntryCount, Selection::Reset>(13219),
};

} // namespace

NativeRows AnimationRequestRows() {
    return RequestTable;
}

NativeRows AnimationStateRows() {
    return StateTable;
}

} // namespace Engine::AI::Natives
