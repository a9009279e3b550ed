/*
 * Solves one step of the attachment constraint in world space and then derives the local transform
 * from the result. Before the solve, the payload must be anchored to the current attach parent,
 * and a pending skip ends the step. The wind is sampled at the top of the follow chain, not at the
 * object itself.
 */
#include "world/frame/PendulumDrive.h"

#include "world/AttachedFlag.h"
#include "world/GameObject.h"
#include "world/ObjectRegistry.h"
#include "world/components/Wind.h"
#include "world/frame/KindStepTable.h"

namespace Engine::World::Frame {

void DrivePendulumAttachment(Components::PendulumAttachment& payload, vur::ziz::GameObject& object,
                             const StepParameters& step) {
    const KindStepTable& steps = KindSteps();
    vur::ziz::GameObject* target = Objects::LivePointer(object.attachParent);
    if (!target || !object.hierarchyFlag || !vur::ziz::IsAttached(object))
        return;
    // Preparation runs only when the payload's anchor is not the current target. If it fails, the
    // step ends with the skip flag untouched.
    if (static_cast<std::uint32_t>(steps.kind22AnchorToken(payload)) != Objects::TokenOf(target) &&
        !steps.prepareKind22(payload, object))
        return;
    std::uint8_t& skip = steps.kind22SkipNextStep(payload);
    // The flag suppresses exactly one step: it is cleared here and the next call goes on to the
    // solve.
    if (skip) {
        skip = 0;
        return;
    }

    Math::Vec3 wind;
    const Components::ObjectRef top = steps.followChainTop(object, false);
    Math::Vec3 force;
    if (Objects::IsLive(top.get()) && FX::Wind::ForceAt(*top, force)) {
        // Rewinding turns the wind around: a force of 2 with a wind factor of 0.5 gives 1 going
        // forward and -1 going back.
        const float factor = steps.kind22WindFactor(payload) * (step.rewinding ? -1.0f : 1.0f);
        wind = {force.x * factor, force.y * factor, force.z * factor};
    }

    const TransformValue& base = (object.flagWord & vur::ziz::ObjectFlags::InitialTransform)
                                     ? object.initialTransform
                                     : object.worldTransform;
    steps.solveKind22Constraint(payload, object.worldTransform, base, target->worldTransform, wind,
                                step.delta, step.rewinding != 0);
    // The parent is looked up anew after the solve, since the local transform only has meaning
    // relative to a live one.
    if (Objects::LivePointer(object.attachParent))
        object.UpdateLocalFromWorld();
}

} // namespace Engine::World::Frame
