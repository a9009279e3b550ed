// Root motion: what an object's animation does with the motion of its root channels. A fading cross-fade
// layer keeps moving the object while it fades; a layer whose source ended moves it on by a root velocity
// taken from its last two root keys; the playing entry's mode keeps the step's displacement, cancels it or
// turns it into the dynamics velocity; and the transforms that blends and anchored animation start from
// (the reference transform, the cross-fade pose and the two cross-fade positions) move along with the
// object, so that they do not pull it back. Main thread only; nothing here throws.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackGroup;

// Which anchors ShiftAnimationAnchors moves.
namespace AnchorParts {
inline constexpr unsigned Reference = 0x1; // the reference transform of an anchored object
inline constexpr unsigned CrossFade = 0x2; // the cross-fade pose and positions A and B
inline constexpr unsigned Both = 0x3;
} // namespace AnchorParts

// The translation of the object's pose: its local transform when attached, else its world transform.
Math::Vec3 PoseTranslation(const vur::ziz::GameObject& object);

// Whether the object's cross-fade layer is on, present and not frozen.
bool HasLiveCrossFade(const vur::ziz::GameObject& object);

// The root motion of a live cross-fade layer over a seconds; start is the pose translation at the start
// of the object's step and f the fade's blend factor (0 at its start, 1 at its end). The fading layer
// moves the object by the share 1 - f of its own motion; it does not turn it.
void StepCrossFadeRootMotion(vur::ziz::GameObject* object, TrackGroup& layer, float a,
                             const Math::Vec3& start, float f);

// The entry mode's handling of the step's world displacement d over t seconds; velocity is the object's
// dynamics velocity, or null when it has none. Mode 6 puts the object back, mode 0 (with a velocity and a
// non-zero t) puts it back and hands the motion to the dynamics as a velocity; other modes keep it.
void ApplyEntryModeMotion(vur::ziz::GameObject* object, float t, const Math::Vec3* velocity,
                          const Math::Vec3& d);

// Moves the object by the layer's root velocity over t seconds from start (pose translation), after
// deriving the velocity when the layer asks for it (RootMotionFlags::ComputeVelocity).
void ApplyRootMotion(vur::ziz::GameObject* object, TrackGroup& layer, float t, const Math::Vec3& start);

// The root velocity of a layer: from the last two keys of its first state's root channels, turned by the
// cross-fade pose's rows and scaled by the layer's rate; zero when no root channel has two position keys
// at its end, or when the key before the last lasts no frame.
Math::Vec3 LayerRootVelocity(const TrackGroup& layer, const vur::ziz::GameObject& object);

// Moves an animated object's anchors by delta: `which` bit 0 the reference transform (anchored objects),
// bit 1 the cross-fade pose and positions while the cross-fade is live. Every subsystem that moves an
// animated object by a delta calls this as well.
void ShiftAnimationAnchors(vur::ziz::GameObject* object, const Math::Vec3& delta, unsigned which);

// A world-space delta in the frame of the object's attachment parent; delta itself without a parent.
Math::Vec3 DeltaToParentSpace(const vur::ziz::GameObject* object, const Math::Vec3& delta);

} // namespace Engine::Animation
