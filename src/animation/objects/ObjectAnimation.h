// Animation playback on game objects: the per-object step that the world update runs once per fixed
// step for every animated object (first-step settle, speed-driven rates, the main layer, the live
// cross-fade, overlays and the entry mode's handling of root motion), stepping with a given time, pose
// evaluation into the reference transform and the cross-fade pose, and what the world code calls of an
// object's animation when the object joins a world, gains or loses animation, or is moved or detached.
//
// Everything here runs on the process-wide stepping context (main thread only) and puts back what it
// changes of it, also when an exception passes.
#pragma once

#include "animation/channels/SteppingContext.h"
#include "animation/sets/AnimationRequests.h"
#include "core/math/Vector.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <vector>

namespace Engine::Animation {

struct AnimationSet;
struct TrackState;
struct ObjectBlendState;

// One more use of a track state's data.
void RetainTrackData(TrackState* state);
// Gives a single track state (a group with its group bit) the layer rate, as DistributeLayerRate does.
void DistributeLayerWeight(TrackState* states, float rate);
// The per-object entry of the world update: the dynamics velocity, the first-step settle, then one step
// over the context's step time.
void UpdateObjectAnimation(vur::ziz::GameObject* object);
// UpdateObjectAnimation with the step time set to seconds, the context put back afterwards; false, with
// nothing done, for a time that is not finite.
bool StepObjectWithTime(vur::ziz::GameObject* object, float seconds);
// Works out the part-motion flag again from the bone objects' visuals (animation/objects/AnimationSetUp.cpp).
void RefreshPartMotionFlag(vur::ziz::GameObject* object);
// Sets the object's animation fields to their initial values, freeing the stored part visuals and the
// slot-reference record; nothing else is released (animation/objects/AnimationRelease.cpp).
void ResetObjectAnimationFields(vur::ziz::GameObject* object);
// Puts the object's animation channel states back: the animation values record's per-channel states
// (flag 0x2000000), sized to its set's channels (animation/objects/ValueChannels.cpp).
void ResetObjectChannelStates(vur::ziz::GameObject* object);
// The object's blend state, made when asked and missing (animation/objects/ObjectBlendState.h).
struct ObjectBlendState* ObjectBlendState(vur::ziz::GameObject* object, bool create);
// Destroys the object's blend state.
void DestroyObjectBlendState(vur::ziz::GameObject* object);
// Releases all animation data of an object (its bone objects, and the skeleton's templates with the
// source's last user) and puts the fields back to their initial values; pump lets the loading screen or
// the loader's slices run between the steps (animation/objects/AnimationRelease.cpp).
void ReleaseObjectAnimation(vur::ziz::GameObject* object, bool pump);
// Applies the object's current part binding to its bone objects (bones from index 64 on, which the
// binding has no byte for, keep their states) and works out the part-motion flag
// (animation/objects/AnimationSetUp.cpp).
void RebindObjectParts(vur::ziz::GameObject* object);
// Computes the object's three blend records again.
void RefreshBlendRecords(vur::ziz::GameObject* object);
// For an animated, anchored object with a main state: flag 1 samples the main layer's root into the
// reference transform, flag 2 the live cross-fade layer's root into the cross-fade pose. The context and
// the deferral flag are put back (the flag as 1 when it was set).
void EvaluateObjectPose(vur::ziz::GameObject* object, int flags);

// Bone object `index` of the object's children (its part list), or null when there is none there.
inline vur::ziz::GameObject* BoneObject(const vur::ziz::GameObject& object, std::uint32_t index) {
    const std::vector<vur::ziz::GameObject*>& bones = object.animation.partList.parts;
    if (index >= bones.size())
        return nullptr;
    vur::ziz::GameObject* bone = bones[index];
    // Null and tagged (free) entries hold no bone.
    return bone && (reinterpret_cast<std::uintptr_t>(bone) & 3) != 1 ? bone : nullptr;
}
// The track state of single-animation mode, or null.
TrackState* SingleTrackState(const vur::ziz::GameObject& object);
// Whether the object plays animation sets from slots.
bool HasAnimationSlots(const vur::ziz::GameObject& object);
// The main state: main-layer state 0 with slots, else the single track state; null without one.
TrackState* MainTrackState(const vur::ziz::GameObject& object);
// One animation step of the object over t seconds; velocity (world units per second) may be null.
void StepObjectAnimation(vur::ziz::GameObject* object, float t, const Math::Vec3* velocity);

// Puts back the animated and current object, track state, channel set and transform target of the
// stepping context when an evaluation is left by an exception.
class EvaluationGuard {
public:
    EvaluationGuard();
    ~EvaluationGuard();
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;

private:
    SteppingContext saved_;
    int exceptions_;
};
// Starts a recorded animation again on an object with slots: requests the animation index forced and
// without transitions, sets layer 0's time to 0 and its rate, seeks the current set to seekSeconds, marks
// the animation settled and started and restores the queued index and the transition.
void StartRecordedAnimation(vur::ziz::GameObject* object, std::uint32_t animationIndex, float rate,
                            float seekSeconds, std::uint16_t queuedIndex, std::uint32_t transition);
// Replays recorded overlay layers: per layer (one in the first game, two in the others) its animation
// index, 0xFFFF_FFFF stopping the layer; started layers advance their fades by the seconds given.
void ReplayOverlayLayers(vur::ziz::GameObject* object, const std::uint32_t* layerIndices, int layerCount,
                         float seconds);

} // namespace Engine::Animation
