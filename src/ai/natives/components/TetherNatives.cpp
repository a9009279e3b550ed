// Tethers as scripts use them: a grab point projected onto the tether's rising points, the grab point in
// world space again, a swing in three stages with its speed and mode, and the selected object's tethers
// bound to another object. The tether is the kind-18 payload of the owner named by the script; a token
// that does not resolve or an owner without one gives the neutral result and changes nothing.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "world/components/framework/Modifier.h"
#include "world/components/tether/Tether.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using World::Components::Tether;

Tether* TetherOf(const ObjectArg& owner) {
    return World::Components::FindTether(owner.object);
}

// Set up, with every point placed, and a rising list of points to grab with a top point among the points.
bool Grabbable(const Tether& t) {
    return World::Components::TetherPointsResolved(t) && !t.pairedList.empty() &&
           t.topIndex < t.points.size();
}

Vec3 ProjectOntoTether(ObjectArg owner, Vec3 point, Vec3 direction) {
    Tether* t = TetherOf(owner);
    return t && Grabbable(*t) ? World::Components::GrabTether(*t, point, direction) : Vec3{};
}

Vec3 GetTetherGripPosition(ObjectArg owner) {
    Tether* t = TetherOf(owner);
    return t && Objects::Live(owner) ? World::Components::RefreshTetherGrabPoint(*t) : Vec3{};
}

void StartTetherTraverse(ObjectArg owner) {
    if (Tether* t = TetherOf(owner))
        World::Components::StartTetherSwing(*t);
}

void StopTetherTraverse(ObjectArg owner) {
    if (Tether* t = TetherOf(owner))
        World::Components::ReleaseTetherSwing(*t);
}

std::int32_t IsTetherTraversing(ObjectArg owner) {
    const Tether* t = TetherOf(owner);
    return t && t->swingActive ? 1 : 0;
}

float GetTetherStageProgress(ObjectArg owner) {
    const Tether* t = TetherOf(owner);
    return t ? World::Components::CurrentTetherSwingPhase(*t).progress : 0.0f;
}

std::int32_t GetTetherStage(ObjectArg owner) {
    const Tether* t = TetherOf(owner);
    return t ? static_cast<std::int32_t>(World::Components::CurrentTetherSwingPhase(*t).phase) : 3;
}

float GetTetherRate(ObjectArg owner) {
    const Tether* t = TetherOf(owner);
    return t ? t->swingSpeed : 0.0f;
}

void SetTetherRate(ObjectArg owner, float rate) {
    if (Tether* t = TetherOf(owner))
        World::Components::SetTetherSwingSpeed(*t, rate);
}

void SetTetherMode(ObjectArg owner, std::int32_t mode) {
    if (Tether* t = TetherOf(owner))
        World::Components::SetTetherSwingMode(*t, static_cast<std::uint32_t>(mode));
}

// Every tether of the selected object lets go of its anchor and is bound again, anchored to the target
// when that is live (the next rebind lets go of it again), else to nothing.
void RetargetTethers(ObjectArg target, Selected selected) {
    vur::ziz::GameObject* self = Objects::Live(selected);
    if (!self || !self->animation.aiEnabled || !(self->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return;
    vur::ziz::GameObject* anchor = Objects::Live(target);
    for (World::Components::Modifier* modifier : self->modifiers) {
        Tether* t =
            modifier && modifier->kind == 18 ? World::Components::PayloadAs<Tether>(*modifier) : nullptr;
        if (!t)
            continue;
        t->anchorHandle.reset();
        t->anchor = anchor ? World::Objects::SharedFromPointer(anchor) : nullptr;
        World::Components::RebindTether(*t, *modifier);
        if (anchor)
            t->scriptAnchored = 1;
    }
}

constexpr NativeRow TetherTable[] = {
    Row<ProjectOntoTether>(15765),
    Row<GetTetherGripPosition>(15766),
    Row<StartTetherTraverse>(15767),
    Row<StopTetherTraverse>(15768),
    Row<GetTetherStageProgress>(15769),
    Row<GetTetherStage>(15770),
    Row<IsTetherTraversing>(15772),
    Row<GetTetherRate>(15773),
    Row<SetTetherRate>(15774),
    Row<SetTetherMode>(15781),
    Row<RetargetTethers, Selection::Reset>(15868),
};

} // namespace

NativeRows TetherRows() {
    return TetherTable;
}

} // namespace Engine::AI::Natives
