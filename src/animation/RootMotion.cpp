#include "animation/RootMotion.h"

namespace Engine::Animation {

// Root motion is not applied yet: the animated translation stays as the layers left it and the stored
// transforms do not move.
void StepCrossFadeRootMotion(vur::ziz::GameObject*, TrackGroup&, float, const Math::Vec3&, float) {}

void ApplyEntryModeMotion(vur::ziz::GameObject*, float, const Math::Vec3*, const Math::Vec3&) {}

void ApplyRootMotion(vur::ziz::GameObject*, TrackGroup&, float, const Math::Vec3&) {}

void ShiftAnimationAnchors(vur::ziz::GameObject*, const Math::Vec3&, unsigned) {}

Math::Vec3 DeltaToParentSpace(const vur::ziz::GameObject*, const Math::Vec3& delta) {
    return delta;
}

} // namespace Engine::Animation
