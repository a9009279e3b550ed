// Render interpolation between fixed steps: every registered object and every world's camera keep the
// state at the start and at the end of the last step (render/InterpolationHistory.h); frames drawn between
// steps blend the two by the step fraction. Blending is conservative: whenever anything discrete changed
// in the step, or something moved the object after it, the live state is drawn.
//
// Main thread only, between the steps of the frame loop and while drawing; drawing writes the caches.
#pragma once

#include "render/InterpolationHistory.h"

#include <cstdint>

namespace Engine::Render::Interpolation {

// Before a fixed step; repeatStep is true for the second and later step of one frame, which takes the
// last step's end state over as its start instead of capturing it again.
void BeginStep(bool repeatStep);
// After the step: captures the end state and decides which pairs may be blended.
void EndStep();

// Drops the history of the object and of everything placed relative to it or skinned to its bones, and of
// the cameras of those objects' worlds: they are drawn live until a full step has been captured again.
void ResetObjectHistory(const vur::ziz::GameObject& object);

// Whether the object and everything it is placed relative to may be blended in this frame.
bool CanInterpolate(const vur::ziz::GameObject& object);
// The step fraction when the object may be blended, else exactly 1.
float ObjectAlpha(const vur::ziz::GameObject& object);

// The pieces of the above, shared with the draw transforms.
//
// The clock's step and resync counts and whether a time rewind is playing back.
std::uint64_t StepCount();
std::uint64_t ResyncCount();
bool RewindPlaying();
// The transform as a 4 x 4 matrix: rows times their scale when it has one, 0 in the fourth column, the
// translation with 1 as fourth row.
Math::Matrix4 ExpandTransform(const World::TransformValue& value);
// A 4 x 4 matrix as a transform with translation and rotation and no scale.
World::TransformValue FromMatrix4(const Math::Matrix4& matrix);
// The token of the object the object is placed relative to (its owner or its attachment parent), 0 for
// none.
std::uint32_t RelativeToToken(const vur::ziz::GameObject& object);
void CaptureVisual(VisualSnapshot& snapshot, const vur::ziz::GameObject& object, std::uint32_t token,
                   bool rewindPlaying);
// The bone's snapshot now; cache is a one-entry (object, token) memo of the bone objects' tokens.
struct TokenMemo {
    const vur::ziz::GameObject* object = nullptr;
    std::uint32_t token = 0;
};
BoneSnapshot CaptureBone(const vur::ziz::GameObject& object, std::uint32_t bone, TokenMemo& memo);
PoseSource PoseSourceOf(const vur::ziz::GameObject& object);
// The object's stamp token when it still names the object, else its token looked up.
std::uint32_t CachedTokenOf(const vur::ziz::GameObject& object);
// Whether the live transform equals the snapshot's (flag bytes and the 16 floats as numbers).
bool SnapshotMatchesLive(const VisualSnapshot& snapshot, const vur::ziz::GameObject& object);
// The snapshot's world transform relative to its relative-to transform; false when that cannot be
// inverted or the result is not finite.
bool RelativeTransform(const VisualSnapshot& snapshot, World::TransformValue& out);
// The blended world transform at fraction a, in the parent's space when the object is placed relative to
// another.
World::TransformValue InterpolatedWorldMatrix(const vur::ziz::GameObject& object, float a);

// Cameras.
void CaptureCamera(CameraSnapshot& snapshot, const vur::ziz::WorldContainer& world, bool rewindPlaying);
void BuildCameraChain(CameraChain& chain, const vur::ziz::GameObject* camera);
void CollectTrackMarks(CameraChain& chain, const vur::ziz::GameObject& object, std::uint32_t token);

} // namespace Engine::Render::Interpolation
