// Root motion: what the per-object animation step does with the motion of an object's root channels.
// A fading cross-fade layer keeps moving the object while it fades, a layer whose source ended moves it
// at the velocity of its last two root keys, the playing entry's mode keeps, cancels or hands the step's
// displacement to the dynamics, and the stored transforms that blends and anchored animation act on move
// along with the object. Main thread only.
#pragma once

#include "core/math/Vector.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackGroup;

// Which stored transforms ShiftAnimationAnchors moves.
namespace AnchorParts {
inline constexpr unsigned Reference = 0x1; // the reference transform of an anchored object
inline constexpr unsigned CrossFade = 0x2; // the cross-fade pose and positions A and B, while live
inline constexpr unsigned Both = Reference | CrossFade;
} // namespace AnchorParts

// The root motion of a live cross-fade layer over a seconds, faded out by the blend factor f;
// start is the object's pose translation at the start of the step.
void StepCrossFadeRootMotion(vur::ziz::GameObject* object, TrackGroup& layer, float a,
                             const Math::Vec3& start, float f);
// Keeps, cancels or turns into a dynamics velocity the step's displacement d by the entry mode; velocity
// may be null.
void ApplyEntryModeMotion(vur::ziz::GameObject* object, float t, const Math::Vec3* velocity,
                          const Math::Vec3& d);
// Moves the object at the layer's root velocity over t seconds from the start translation (computing the
// velocity first when the layer asks for it).
void ApplyRootMotion(vur::ziz::GameObject* object, TrackGroup& layer, float t, const Math::Vec3& start);
// Moves the stored transforms named by `which` (AnchorParts) by delta.
void ShiftAnimationAnchors(vur::ziz::GameObject* object, const Math::Vec3& delta, unsigned which);
// A world-space delta in the frame of the object's attachment parent.
Math::Vec3 DeltaToParentSpace(const vur::ziz::GameObject* object, const Math::Vec3& delta);

} // namespace Engine::Animation
