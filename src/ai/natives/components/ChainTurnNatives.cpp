// The turn of a hanging chain's swing as scripts drive it through a rider: a quarter turn towards a new
// direction, its progress and scale, mirroring the swing at the grab, and the swing's range and ratio.
// Every row puts the selection back to the running pair; a rider without a chain reads 0.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"

#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/hangingchain/ConstraintScript.h"

#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using World::Components::ConstraintController;
namespace Script = World::Components::ChainScript;

float GetConstraintAngleRange(ObjectArg holder) {
    return Script::MaximumSwingAngle(holder.object);
}

float GetConstraintAngleRatio(ObjectArg holder) {
    return Script::SwingAmplitude(holder.object);
}

// p: the time the turn takes; q: the time it accelerates.
void TurnConstraintSwing(ObjectArg holder, Vec3 direction, float p, float q) {
    ConstraintController* c = World::Components::ConstraintControllerOf(holder.object);
    if (c && std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z))
        c->StartTwist(q, p, direction);
}

std::int32_t IsConstraintTurning(ObjectArg holder) {
    return Script::IsTwisting(holder.object) ? 16 : 0;
}

void SetConstraintTurnParameter(ObjectArg holder, float value) {
    Script::SetTwistScale(holder.object, value);
}

void MirrorConstraintSwing(ObjectArg holder, std::int32_t on) {
    if (ConstraintController* c = World::Components::ConstraintControllerOf(holder.object))
        c->HoldSwing(on != 0);
}

float GetConstraintTurnTime(ObjectArg holder) {
    return Script::TwistSpeed(holder.object);
}

constexpr NativeRow ChainTurnTable[] = {
    Row<GetConstraintAngleRange, Selection::Reset>(15604),
    Row<GetConstraintAngleRatio, Selection::Reset>(15606),
    Row<TurnConstraintSwing, Selection::Reset>(15711),
    Row<IsConstraintTurning, Selection::Reset>(15714),
    Row<SetConstraintTurnParameter, Selection::Reset>(15730),
    Row<MirrorConstraintSwing, Selection::Reset>(15732),
    Row<GetConstraintTurnTime, Selection::Reset>(15733),
};

} // namespace

NativeRows ChainTurnRows() {
    return ChainTurnTable;
}

} // namespace Engine::AI::Natives
