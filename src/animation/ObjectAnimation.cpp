#include "animation/ObjectAnimation.h"

#include "world/GameObject.h"

namespace Engine::Animation {

// Idle forms until animation is built: no sets, tracks, blend states, values records or poses exist to
// change, and a new object's animation fields already hold their initial values.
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

void DestroyObjectBlendState(vur::ziz::GameObject*) {}

void ReleaseObjectAnimation(vur::ziz::GameObject*, bool) {}

void ReleaseObjectAnimationValues(vur::ziz::GameObject*) {}

ValuesRecord* CreateModelInstanceState() {
    return nullptr;
}

void ReleaseLayerTracks(vur::ziz::GameObject*) {}

void RefreshBlendRecords(vur::ziz::GameObject*) {}

void EvaluateObjectPose(vur::ziz::GameObject*, int) {}

} // namespace Engine::Animation
