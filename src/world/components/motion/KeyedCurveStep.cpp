// Kind 45: the curve step of the per-object frame update and the ramp phase advance at the end of the
// object's modifier pass.
#include "core/AppState.h"
#include "world/components/motion/AxisRotation.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/motion/MotionValues.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

// The world whose rewind leaves keyed curves alone in the third game.
constexpr std::uint32_t CurveRewindWorldKey = 0xDE0030F5;

bool Finite3(const Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Combines the live turns in the order x, y, z and applies the result before the base rotation, so
// the object turns about the base's own axes. The channels are evaluated before the finite check,
// so their phases move on even if the result is not written.
void ApplyRotation(KeyedCurve& p, TransformValue& world, float x, const World::StepParameters& step) {
    Math::Transform::Value turn = Math::Transform::Value::Identity();
    Math::Transform::Flags turnFlags;
    bool first = true;
    for (int i = 0; i < 3; ++i) {
        if (!p.channels[i].Live())
            continue;
        ComposeAxisTurn(turn, turnFlags, first, i, KeyedCurve::Evaluate(p, i, x, step));
        first = false;
    }
    Math::Transform::Flags flags;
    const Math::Transform::Value w =
        Math::Transform::Product(turn, turnFlags, p.base.matrix, p.base.flags, flags);
    if (!AllFinite(w))
        return;
    // Only the axis directions: the scale entries and the translation row stay.
    for (int row = 0; row < 3; ++row)
        world.matrix.SetAxis(row, w.Axis(row));
    // The flag is only ever raised here; a rotation the world transform already had stays marked.
    world.flags.hasRotation = (flags.hasRotation || world.flags.hasRotation) ? 1 : 0;
}

void ApplyTranslation(KeyedCurve& p, TransformValue& world, float x, const World::StepParameters& step,
                      bool laterRules) {
    const Math::Vec3 base = p.base.matrix.Translation();
    Math::Vec3 t = world.matrix.Translation();
    // In the third game the offsets lie in the base's space and the whole translation is replaced,
    // a channel that is not live counting as 0. With a base at (5, 0, 0) turned a quarter about z
    // and unscaled, the offset (2, 0, 0) becomes (0, 2, 0) and gives (5, 2, 0).
    if (laterRules) {
        float v[3] = {};
        for (int k = 3; k < 6; ++k)
            if (p.channels[k].Live())
                v[k - 3] = KeyedCurve::Evaluate(p, k, x, step);
        Math::Vec3 turned;
        Math::Transform::RotateScaleVector(turned, p.base.matrix, p.base.flags, {v[0], v[1], v[2]});
        t = base + turned;
    } else {
        float* out[3] = {&t.x, &t.y, &t.z};
        const float from[3] = {base.x, base.y, base.z};
        // Here the offsets run along the world axes, and a component without a live channel keeps
        // its current world value instead of returning to the base.
        for (int k = 3; k < 6; ++k)
            if (p.channels[k].Live())
                *out[k - 3] = from[k - 3] + KeyedCurve::Evaluate(p, k, x, step);
    }
    if (!Finite3(t))
        return;
    world.matrix.SetTranslation(t);
    world.flags.hasTranslation = 1;
}

void ApplyScale(KeyedCurve& p, TransformValue& world, float x, const World::StepParameters& step) {
    // Curve values are factors on the base scale, or on 1 if the base has none: a base of 2 and a
    // curve at 1.5 give 3, and a curve at 0 gives 0.
    float s[3] = {1.0f, 1.0f, 1.0f};
    if (p.base.flags.hasScale)
        for (int k = 0; k < 3; ++k)
            s[k] = p.base.matrix.m[k][3];
    for (int k = 6; k < 9; ++k)
        if (p.channels[k].Live())
            s[k - 6] *= KeyedCurve::Evaluate(p, k, x, step);
    if (!Finite3({s[0], s[1], s[2]}))
        return;
    Math::Transform::SetScale(world.matrix, world.flags, {s[0], s[1], s[2]});
}

} // namespace

void StepKeyedCurve(KeyedCurve& payload, vur::ziz::GameObject& object, const World::StepParameters& step) {
    if (object.state.excluded || step.delta == 0.0f || !std::isfinite(step.delta) ||
        !std::isfinite(step.clockSeconds) || !std::isfinite(step.time))
        return;
    const bool laterRules = Core::CurrentGame() == 2;
    TransformValue& world = object.worldTransform;
    if (!laterRules) {
        if (const std::shared_ptr<vur::ziz::GameObject> followed = KeyedCurve::OwnerReference(payload)) {
            // The base is copied anew each step, which follows a moving object and keeps
            // Accumulate from adding up over time. When the followed object is gone, the last base
            // stays in use.
            payload.base = followed->worldTransform;
            KeyedCurve::Accumulate(payload);
        }
    } else {
        if (step.rewinding && step.playerWorldKey == CurveRewindWorldKey)
            return;
        // The third game starts each step from the base, so groups that are off show the base
        // values and changes from the step before do not build up.
        SetMatrixAndFlags(world, payload.base);
    }
    const float x = KeyedCurve::TimeFor(&object, step.signedDelta);
    if (payload.rotationOn)
        ApplyRotation(payload, world, x, step);
    if (payload.translationOn)
        ApplyTranslation(payload, world, x, step, laterRules);
    if (payload.scaleOn)
        ApplyScale(payload, world, x, step);
    if (!FollowsParent(object)) {
        object.UpdateLocalFromWorld();
        return;
    }
    const bool parentLive = Objects::IsLive(object.attachParent);
    // This must come before the local update, which needs the final world transform.
    if (laterRules && (object.flagWord & vur::ziz::ObjectFlags::Hierarchy) && parentLive) {
        // The curve is relative to the parent.
        SetMatrixAndFlags(world, Compose(world, object.attachParent->worldTransform));
    }
    // Without a live parent the local transform stays as it was, since there is nothing to express
    // it against.
    if (parentLive)
        object.UpdateLocalFromWorld();
}

// Moves the phase of the enabled ramps, whether or not their group is on, and leaves wrapping to
// EvaluateRamp. With period 2 and no clock mode, phase 1.9 and a step of 0.2 store 2.1, which the
// next evaluation reduces to 0.1. Sines are left out because they move their phase while being
// evaluated.
void AdvanceKeyedCurveChannels(KeyedCurve& payload, vur::ziz::GameObject& object,
                               const World::StepParameters& step) {
    if (object.state.excluded)
        return;
    const float x = KeyedCurve::TimeFor(&object, step.signedDelta);
    for (KeyedCurve::Channel& ch : payload.channels) {
        if (!ch.enabled || (ch.type != KeyedCurve::Ramp && ch.type != KeyedCurve::DrawnRamp))
            continue;
        const float advanced = ch.f + x;
        if (std::isfinite(advanced))
            ch.f = advanced;
    }
}

} // namespace Engine::World::Components
