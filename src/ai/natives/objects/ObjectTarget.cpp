/*
 * Keeps an object's world transform, local transform and parent links consistent while a native
 * changes them. The bracket's constructor refreshes the chain of an attached object, the caller
 * edits the world matrix, for instance through FaceAlong, and the destructor derives the local
 * transform from the result. LetGoOfParent ends that relation instead. The other helpers scale
 * amounts to the running animation key and pass a change on to the dynamics record and the pose.
 */
#include "ai/natives/objects/ObjectTarget.h"

#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"

namespace Engine::AI::Natives::Objects {
namespace {

constexpr std::uint32_t MovedByScript = 0x800000u;
constexpr float VanishingCross = 1e-7f;

} // namespace

float PerKeyScale() {
    const Animation::SteppingContext& context = Animation::Context();
    if (!context.key || !context.trackState || !(context.trackState->rate > 0.0f))
        return 1.0f;
    // A rate of 30 and a step of 0.25 give 0.25 / 0.5 = 0.5.
    return Animation::StepTime() / (context.trackState->rate / 60.0f);
}

void MarkMovedByScript(GameObject& object) {
    if ((object.flagWord & vur::ziz::ObjectFlags::Dynamics) && object.dynamics)
        object.dynamics->recordFlags |= MovedByScript;
}

void EvaluatePoseIfMirrored(GameObject& object) {
    if (object.flagWord & vur::ziz::ObjectFlags::FollowsOffset)
        Animation::EvaluateObjectPose(&object, 3);
}

// The refresh and the pose step need the flag and the parent pointers, so these are cleared only
// afterwards.
void LetGoOfParent(GameObject& o) {
    o.UpdateAttachedTransform();
    if (o.flagWord & vur::ziz::ObjectFlags::FollowsOffset)
        o.RestoreAttachedPose();
    o.flagWord &= ~vur::ziz::ObjectFlags::Attached;
    if (vur::ziz::WorldContainer* world = World::Session().currentWorld)
        World::RemovePointerPair(world->attachedList, &o);
    o.localTransform = World::TransformValue::Identity();
    o.parent = nullptr;
    o.attachParent = nullptr;
}

AttachmentBracket::AttachmentBracket(GameObject& object, bool keepTranslation)
    : object_(object), attached_(IsAttached(object)), keep_(keepTranslation),
      translation_(object.localTransform.matrix.Translation()) {
    if (attached_)
        object_.UpdateAttachmentChain();
}

AttachmentBracket::~AttachmentBracket() {
    // The object may have died inside the bracket, so it is looked up again before it is touched.
    if (!attached_ || !World::Objects::IsLive(&object_))
        return;
    object_.UpdateLocalFromWorld();
    if (keep_)
        object_.localTransform.matrix.SetTranslation(translation_);
}

void FaceAlong(Math::Transform::Value& m, const Math::Vec3& direction, const Math::Vec3& up,
               bool fixedThird) {
    using Math::Vec3;
    const Vec3 third = fixedThird ? Math::Normalize3(up) : up;
    Vec3 second = -Math::Normalize3(direction);
    Vec3 cross = Math::Cross(second, third);
    // Direction and up both (0, 0, 1) give a zero cross; (1, 0, -1) x (0, 0, 1) then yields (0,
    // -1, 0).
    if (Math::NearZero(cross, VanishingCross))
        cross = Math::Cross(second + Vec3{1.0f, 0.0f, 0.0f}, third);
    const Vec3 first = Math::Normalize3(cross);
    // The direction may lean towards up, so the second row is rebuilt at right angles to the fixed
    // third.
    if (fixedThird)
        second = Math::Cross(third, first);
    m.SetAxis(0, first);
    m.SetAxis(1, second);
    m.SetAxis(2, fixedThird ? third : Math::Cross(first, second));
}

} // namespace Engine::AI::Natives::Objects
