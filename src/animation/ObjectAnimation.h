// What the world code calls of an object's animation when the object joins a world, gains or loses
// animation, or is set up, and what channel stepping reads and starts of an object's playback. Object
// playback (layers, slots, requests, poses) is not built yet: these calls leave the animation state as it
// is, and the lookups find only what the object's animation fields already hold.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct AnimationSet;
struct TrackState;
struct BlendState;

// One more use of an animation set, of each of its animations and of their key and channel records.
void RetainAnimationSet(AnimationSet* set);
// One more use of a track state's data.
void RetainTrackData(TrackState* state);
// Starts or queues the object's current animation request.
void RequestObjectAnimation(vur::ziz::GameObject* object, std::uint32_t first, std::uint32_t second,
                            const void* request);
// Spreads a layer weight over the track states.
void DistributeLayerWeight(TrackState* states, float weight);
// Advances the object's animation once with the given frame time.
void StepObjectWithTime(vur::ziz::GameObject* object, float seconds);
void RefreshPartMotionFlag(vur::ziz::GameObject* object);
// Sets the object's animation fields to their initial values.
void ResetObjectAnimationFields(vur::ziz::GameObject* object);
// The object's blend state, made when asked and missing.
BlendState* ObjectBlendState(vur::ziz::GameObject* object, bool create);

// Bone object `index` of the object's children (its part list), or null when there is none there.
vur::ziz::GameObject* BoneObject(const vur::ziz::GameObject& object, std::uint32_t index);
// The track state of single-animation mode, or null.
TrackState* SingleTrackState(const vur::ziz::GameObject& object);
// Whether the object plays animation sets from slots.
bool HasAnimationSlots(const vur::ziz::GameObject& object);
// The main state: main-layer state 0 with slots, else the single track state; null without one.
TrackState* MainTrackState(const vur::ziz::GameObject& object);
// One animation step of the object over t seconds; velocity may be null.
void StepObjectAnimation(vur::ziz::GameObject* object, float t, const float* velocity);
// Evaluates the object's main and secondary animation into its pose blocks (flags: 1 root, 2 cross-fade).
void EvaluateObjectPose(vur::ziz::GameObject* object, int mode);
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
