// What the world code calls of an object's animation when the object joins a world, gains or loses
// animation, or is set up. The animation system is not built yet: these calls leave the animation state
// as it is.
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
// Puts the object's animation channel states back: the player's per-channel states and the value-key
// programs of its channel set (flag 0x2000000), and those of its channel groups or single channel set
// record (flag 0x2); the set's generation counter moves on.
void ResetObjectChannelStates(vur::ziz::GameObject* object);
// The object's blend state, made when asked and missing.
BlendState* ObjectBlendState(vur::ziz::GameObject* object, bool create);

} // namespace Engine::Animation
