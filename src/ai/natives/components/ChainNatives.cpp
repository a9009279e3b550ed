// Hanging chains as scripts drive them through an object that hangs on one (the holder, attached to the
// chain's owner): grab the chain at a point, change the grab length, start and stop the swing with its
// sounds, set the swing's range, rate and pivot, push the holder's point, and read the swing back. A token
// that does not resolve or a holder without a chain changes nothing and reads 0 (none for objects).
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"

#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/hangingchain/ConstraintScript.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using World::Components::ConstraintController;
namespace Script = World::Components::ChainScript;

ConstraintController* ChainOf(const ObjectArg& holder) {
    return World::Components::ConstraintControllerOf(holder.object);
}

// rate: seconds per quarter swing; velocity above 0 ramps the swing up from ratio over that many seconds.
void StartConstraintSwing(ObjectArg holder, std::int32_t direction, float velocity, float ratio, float rate) {
    if (ConstraintController* c = ChainOf(holder))
        c->StartSwinging(rate, ratio, velocity, static_cast<float>(direction));
}

void StopConstraintSwing(ObjectArg holder) {
    if (ConstraintController* c = ChainOf(holder))
        c->LetGo();
}

void GrabConstraintAt(ObjectArg holder, Vec3 target, Vec3 direction) {
    if (ConstraintController* c = ChainOf(holder))
        c->GrabAt(holder.object, direction, target);
}

void SetConstraintLength(ObjectArg holder, float length) {
    if (ConstraintController* c = ChainOf(holder))
        c->SlideGrab(length);
}

void ApplyConstraintDirection(ObjectArg holder, Vec3 direction) {
    if (ConstraintController* c = ChainOf(holder))
        c->ApplyCommand(holder.object, direction);
}

void ReleaseConstraintGrab(ObjectArg holder) {
    if (ConstraintController* c = ChainOf(holder))
        c->ReleaseAll();
}

void SetConstraintSwingVelocity(ObjectArg holder, float velocity) {
    if (ConstraintController* c = ChainOf(holder))
        c->StartDecay(velocity);
}

void SetConstraintAngleRange(ObjectArg holder, float range) {
    Script::SetMaximumSwingAngle(holder.object, range);
}

void SetConstraintSwingRate(ObjectArg holder, float rate) {
    Script::SetSwingPeriod(holder.object, rate);
}

void SetConstraintGroundPoint(ObjectArg holder, float distance) {
    Script::SetPivotBack(holder.object, distance);
}

void AddConstraintPointOffset(ObjectArg holder, Vec3 offset) {
    Script::PushRiderPoint(holder.object, offset);
}

float GetConstraintSwingRatio(ObjectArg holder) {
    return Script::SwingPosition(holder.object);
}

std::int32_t GetConstraintSwingFlag(ObjectArg holder) {
    return Script::SwingTurned(holder.object) ? 1 : 0;
}

std::int32_t IsBeyondConstraintReach(ObjectArg holder, float distance) {
    return Script::IsGrabbedPointStill(holder.object, distance) ? 1 : 0;
}

std::int32_t GetConstraintPointState(ObjectArg holder) {
    return Script::PinnedBelow(holder.object);
}

float GetConstraintChainLength(ObjectArg object) {
    return Script::ChainLength(object.object);
}

ObjectRef GetConstraintPointPartner(ObjectArg holder) {
    return {Script::HolderOfRiderPoint(holder.object)};
}

Vec3 StepConstraintGrabPosition(ObjectArg holder, float step) {
    return Script::GrabbedPointAhead(holder.object, step);
}

float GetConstraintLength(ObjectArg holder) {
    return Script::GrabDistance(holder.object);
}

constexpr NativeRow ChainTable[] = {
    Row<StartConstraintSwing>(15603),       Row<GetConstraintSwingRatio>(15605),
    Row<GetConstraintSwingFlag>(15710),     Row<ApplyConstraintDirection>(15712),
    Row<ReleaseConstraintGrab>(15713),      Row<GetConstraintPointState>(15717),
    Row<StopConstraintSwing>(15718),        Row<GetConstraintChainLength>(15719),
    Row<GetConstraintPointPartner>(15720),  Row<IsBeyondConstraintReach>(15731),
    Row<AddConstraintPointOffset>(15734),   Row<GrabConstraintAt>(15776),
    Row<SetConstraintAngleRange>(15777),    Row<SetConstraintSwingRate>(15778),
    Row<StepConstraintGrabPosition>(15779), Row<SetConstraintGroundPoint>(15780),
    Row<SetConstraintSwingVelocity>(15782), Row<GetConstraintLength>(15783),
    Row<SetConstraintLength>(15784),
};

} // namespace

NativeRows ChainRows() {
    return ChainTable;
}

} // namespace Engine::AI::Natives
