/*
 * Answers which bone object or track state an object currently has, while the calls that would
 * change animation state have empty bodies. The track state lookups all turn on HasAnimationSlots,
 * which decides between the playback's main layer and the object's own track state.
 */
#include "animation/ObjectAnimation.h"

#include "world/GameObject.h"

namespace Engine::Animation {

// Idle forms until animation is built: no sets, tracks, blend states, values records or poses exist to
// change, and a new object's animation fields already hold their initial values.
void RetainAnimationSet(AnimationSet*) {}

void RetainTrackData(TrackState*) {}

void DistributeLayerWeight(TrackState*, float) {}

void StepObjectWithTime(vur::ziz::GameObject*, float) {}

void RefreshPartMotionFlag(vur::ziz::GameObject*) {}

void ResetObjectAnimationFields(vur::ziz::GameObject*) {}

void ResetObjectChannelStates(vur::ziz::GameObject*) {}

void ReleaseObjectAnimation(vur::ziz::GameObject*, bool) {}

void RebindObjectParts(vur::ziz::GameObject*) {}

ValuesRecord* CreateModelInstanceState() {
    return nullptr;
}

void ReleaseLayerTracks(vur::ziz::GameObject*) {}

void RefreshBlendRecords(vur::ziz::GameObject*) {}

void EvaluateObjectPose(vur::ziz::GameObject*, int) {}

// The low two bits of an entry tell the kinds apart: 0x1001 & 3 is 1, a tagged entry that yields
// null, while an aligned address such as 0x1000 gives 0 and is returned. An index past the end
// also yields null.
vur::ziz::GameObject* BoneObject(const vur::ziz::GameObject& object, std::uint32_t index) {
    const std::vector<vur::ziz::GameObject*>& bones = object.animation.partList.parts;
    if (index >= bones.size())
        return nullptr;
    vur::ziz::GameObject* bone = bones[index];
    // Null and tagged (free) entries hold no bone.
    return bone && (reinterpret_cast<std::uintptr_t>(bone) & 3) != 1 ? bone : nullptr;
}

TrackState* SingleTrackState(const vur::ziz::GameObject& object) {
    return HasAnimationSlots(object) ? nullptr : object.animation.trackState;
}

// Either pointer is enough: an object with an animation set but no slots still counts as slotted.
bool HasAnimationSlots(const vur::ziz::GameObject& object) {
    return object.animation.playback.slots != nullptr || object.animation.animationSet != nullptr;
}

TrackState* MainTrackState(const vur::ziz::GameObject& object) {
    if (HasAnimationSlots(object))
        return object.animation.playback.mainLayer.states[0];
    // SingleTrackState repeats the test that just failed, so here it always returns the object's
    // trackState.
    return SingleTrackState(object);
}

void StepObjectAnimation(vur::ziz::GameObject*, float, const float*) {}

void StartRecordedAnimation(vur::ziz::GameObject*, std::uint32_t, float, float, std::uint16_t,
                            std::uint32_t) {}

void ReplayOverlayLayers(vur::ziz::GameObject*, const std::uint32_t*, int, float) {}

} // namespace Engine::Animation
