#include "animation/ObjectAnimation.h"

#include "world/GameObject.h"

namespace Engine::Animation {

// Idle forms until animation is built: no sets, tracks or blend states exist to change, and a new
// object's animation fields already hold their initial values.
void RetainAnimationSet(AnimationSet*) {}

void RetainTrackData(TrackState*) {}

void RequestObjectAnimation(vur::ziz::GameObject*, std::uint32_t, std::uint32_t, const void*) {}

void DistributeLayerWeight(TrackState*, float) {}

void StepObjectWithTime(vur::ziz::GameObject*, float) {}

void RefreshPartMotionFlag(vur::ziz::GameObject*) {}

void ResetObjectAnimationFields(vur::ziz::GameObject*) {}

void ResetObjectChannelStates(vur::ziz::GameObject*) {}

BlendState* ObjectBlendState(vur::ziz::GameObject* object, bool) {
    return object ? object->animation.blendState : nullptr;
}

} // namespace Engine::Animation
