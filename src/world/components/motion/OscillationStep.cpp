// Kind 42: up to three sine turns about the object's own axes around the world transform it had when
// the oscillation began. In clock mode the phase follows the clock, so equal oscillators stay in step.
#include "core/math/FastTrig.h"
#include "world/components/motion/AxisRotation.h"
#include "world/components/motion/MotionValues.h"
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/objects/GameObject.h"

#include <cmath>
#include <numbers>

namespace Engine::World::Components {

void StepOscillation(Oscillation& payload, vur::ziz::GameObject& object, const World::StepParameters& step) {
    const float t = step.delta;
    if (t == 0.0f || !std::isfinite(t) || object.state.excluded)
        return;
    if (!payload.started) {
        payload.base = object.worldTransform.matrix;
        payload.baseFlags = object.worldTransform.flags;
        payload.started = 1;
        for (Oscillation::Axis& axis : payload.axes)
            if (axis.on && axis.speed > 0.0f) {
                // The rate is seconds per quarter turn: speed 2 gives 0.5, so a step of 0.25 adds
                // 0.25 * (pi / 2) / 0.5 = pi / 4 to the phase.
                axis.rate = 1.0f / axis.speed;
                axis.phase = 0.0f;
            }
        return;
    }
    const bool clockMode = payload.mode == 1;
    // In clock mode -1 both selects the absolute phase below and shifts it, since time - u becomes
    // time + 1. A negative delta outside clock mode takes the same branch, so both need a finite
    // time.
    const float u = clockMode ? -1.0f : t;
    if (u < 0.0f) {
        if (!std::isfinite(step.time))
            return;
        if (clockMode && step.rewinding && (!std::isfinite(step.rewindRate) || step.rewindRate == 0.0f))
            return;
    }
    constexpr float QuarterTurn = std::numbers::pi_v<float> / 2.0f;
    Math::Transform::Value turn = Math::Transform::Value::Identity();
    Math::Transform::Flags turnFlags;
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        Oscillation::Axis& axis = payload.axes[k];
        if (!axis.on || !(axis.speed > 0.0f))
            continue;
        // The rewind rate is a divisor, hence the zero check above. Rate 0.5 at rewind rate 2
        // gives -0.25, four quarter turns backward per second of clock.
        const float rate = clockMode && step.rewinding ? -(axis.rate / step.rewindRate) : axis.rate;
        axis.phase = u > 0.0f ? axis.phase + u * QuarterTurn / rate : (step.time - u) * QuarterTurn / rate;
        ComposeAxisTurn(turn, turnFlags, first, k, Math::FastSin(axis.phase) * axis.amplitude);
        // Cleared only after an axis was composed, so a skipped axis does not count as the first.
        first = false;
    }
    Math::Transform::Flags flags;
    const Math::Transform::Value moved =
        Math::Transform::Product(turn, turnFlags, payload.base, payload.baseFlags, flags);
    if (!AllFinite(moved))
        return;
    // The result is built from the captured base, so turns do not pile up, and whatever changed
    // the world transform since the last step is overwritten.
    object.worldTransform.matrix = moved;
    object.worldTransform.flags = flags;
}

} // namespace Engine::World::Components
