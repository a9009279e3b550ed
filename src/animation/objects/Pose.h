// Poses and the sampling of track sources. A pose is an object's transform and one transform per active
// bone (the local transform of an attached object or bone, else its world transform). A track source is
// what playback samples: the object's main layer, a heap layer or a single track state; sampling steps its
// states and blends what they produced by their weights into one pose, root channels (those that drive
// the object itself) in a first pass and the bones in a second, because root motion and anchoring act on
// the root result.
//
// Poses used while sampling come from a scratch pool that keeps its vectors' capacity, so that a warm
// step allocates nothing (main thread only; sampling may be entered again from the keys it steps).
#pragma once

#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackGroup;
struct TrackState;

struct Pose {
    World::TransformValue transform;
    std::vector<World::TransformValue> bones;
};

// What to sample: the first non-null field is used. An object stands for its main layer (its single
// state without slots); the second heap layer is a layer that takes leftover time handed over to it.
struct TrackSource {
    vur::ziz::GameObject* object = nullptr;
    TrackGroup* layer = nullptr;
    TrackGroup* secondLayer = nullptr;
    TrackState* state = nullptr;

    // The source's eight state pointers (one for a single state), or null.
    TrackState* const* States() const;
    TrackState* First() const;
    // Whether the first state carries the group bit and one of states 1 to 7 has a set and channel states.
    static bool HasLiveGroupMembers(const TrackSource& source);
};

// A pose taken from the scratch pool for the lifetime of the scope.
class ScratchPose {
public:
    ScratchPose();
    ~ScratchPose();
    ScratchPose(const ScratchPose&) = delete;
    ScratchPose& operator=(const ScratchPose&) = delete;
    Pose& operator*() const { return *pose_; }
    Pose* operator->() const { return pose_; }

private:
    Pose* pose_;
};

// The transform a pose holds for the object: its local transform when attached, else its world transform.
World::TransformValue& PoseTransformOf(vur::ziz::GameObject& object);
const World::TransformValue& PoseTransformOf(const vur::ziz::GameObject& object);

// The object's transform and the transforms of its active bones (identity with zero flags for a missing
// bone); identity and no bones for null.
Pose& CapturePose(Pose& pose, const vur::ziz::GameObject* object);
// Writes the transform and min(active bones, pose bones) bone transforms back into the object.
void WritePose(vur::ziz::GameObject* object, const Pose& pose);
// a's rotation moves the fraction w toward b's along the shorter arc (rotation flag on, scale flag off);
// differing translations move by the same fraction, computed in double precision.
void BlendTransform(World::TransformValue& a, const World::TransformValue& b, float w);

// Evaluates the state's root channels at their present position into the object's transform.
void EvaluateRootAtCurrentTime(vur::ziz::GameObject* object, TrackState* state);
// Steps the state with its root channels held, the object's bones only; with settle, repeats while the
// state hands back leftover time.
void StepStateHoldingRoot(vur::ziz::GameObject* object, TrackState* state, bool settle, TrackGroup* layer,
                          World::TransformValue* target);
// Samples the source over the stepping context's step time with `in` as the base pose. rootAndBones (a)
// set: the root pass moves the root channels too; rootOnly (b) set: only the root channels are stepped.
// Reports whether a state reached its end and the leftover time past it; true when something was
// sampled.
bool SampleTrackSource(vur::ziz::GameObject* object, const TrackSource& source, const Pose& in, Pose& out,
                       bool* end, float* leftover, World::TransformValue* target, bool rootAndBones,
                       bool rootOnly);
// SampleTrackSource with the object's own transforms as both the base and the result pose, for a caller
// whose pose is what the object holds: a source that plays one state alone works on the object without a
// copy; a group of states gets a copy of the base to blend from.
bool SampleTrackSourceInPlace(vur::ziz::GameObject* object, const TrackSource& source, bool* end,
                              float* leftover, World::TransformValue* target, bool rootAndBones,
                              bool rootOnly);
// The root transform the source's states give at their present position, relative to the object's
// transform, without advancing them.
void SampleRootTransform(vur::ziz::GameObject* object, const TrackSource& source, World::TransformValue& out);

} // namespace Engine::Animation
