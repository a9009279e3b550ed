// The advance of kind-1 deformers: fixed 1/30 s ticks of the accumulated step time in the per-step path,
// one free step per emitted particle copy, and the third game's speed response.
#include "core/math/Noise1D.h"
#include "world/components/framework/Modifier.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine::FX::WaveDeformation {
namespace {

using World::Components::Modifier;

// Slack for rounding, so that steps adding up to a hair less than a tick still count as one.
constexpr double TickEpsilon = 1e-10;
constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;
// The offsets make frequency and speed sample the noise away from the amplitude, so parameters
// with equal settings don't move in step.
constexpr double FrequencyOffset = 77.33;
constexpr double SpeedOffset = 177.66;

// A switched-on deformer of the modifier: kind 1, a payload, and none of the state group bits.
Deformer* SwitchedOn(Modifier* m) {
    if (!m || m->kind != Kind || !m->payload || (m->flags & World::Components::ModifierStateGroup))
        return nullptr;
    return World::Components::PayloadAs<Deformer>(*m);
}

// Corrects by one turn at most, so the range holds only while a single advance stays within 2 pi;
// 6.5 becomes about 0.217.
void WrapPhase(float& phase) {
    if (phase > TwoPi)
        phase -= TwoPi;
    else if (phase < 0.0f)
        phase += TwoPi;
}

void Evaluate(Deformer& d, double u) {
    d.amplitude = EvaluateParameter(d.amplitudeParameter, u, 0.0);
    d.frequency = EvaluateParameter(d.frequencyParameter, u, FrequencyOffset);
    d.speed = EvaluateParameter(d.speedParameter, u, SpeedOffset);
}

// An infinite step has to be refused here, because the tick loop in StepDeformers could never use
// it up.
bool Advances(const vur::ziz::GameObject& o, double dt, double t) {
    return !o.state.excluded && dt != 0.0 && std::isfinite(dt) && std::isfinite(t);
}

Math::Vec3 WorldPosition(const vur::ziz::GameObject& o) {
    return o.worldTransform.matrix.Translation();
}

} // namespace

void Rebind(Deformer& d) {
    d.amplitude = d.smoothedAmplitude = d.baseAmplitude = d.amplitudeParameter.minimum;
    d.frequency = d.frequencyParameter.minimum;
    d.speed = d.speedParameter.minimum;
    d.accumulator = 0.0;
    d.previousPosition = {};
}

bool HasDeformer(const vur::ziz::GameObject* object) {
    if (!object)
        return false;
    return std::any_of(object->modifiers.begin(), object->modifiers.end(),
                       [](const Modifier* m) { return m && m->kind == Kind && m->payload; });
}

float EvaluateParameter(const Parameter& p, double t, double offset) {
    const float n = Math::Noise1D(t * static_cast<double>(p.noiseFrequency) + offset).value;
    // With minimum 1, maximum 3 and noise amplitude 1, noise 0 gives 2; with amplitude 2, noise
    // 0.5 gives 4, which is cut to 3.
    const float v = p.minimum + (p.maximum - p.minimum) * (n + 1.0f) / 2.0f * p.noiseAmplitude;
    // The minimum wins when the maximum lies below it; NaN ends at the minimum too.
    return std::max(p.minimum, std::min(v, p.maximum));
}

void StepDeformers(vur::ziz::GameObject* object, double dt, double t) {
    if (!object || !Advances(*object, dt, t))
        return;
    for (Modifier* m : object->modifiers) {
        Deformer* d = SwitchedOn(m);
        if (!d)
            continue;
        d->accumulator += dt;
        // A step of 0.05 s runs one tick and carries about 0.0167 s over. The sign is kept, so
        // negative steps run the ticks backwards.
        while (std::fabs(d->accumulator) + TickEpsilon >= Tick) {
            const double s = std::copysign(Tick, d->accumulator);
            if (d->animated) {
                // Each tick samples its own end time: at t = 10 with 1/15 s pending, the first
                // tick uses about 9.967 and the second 10.
                Evaluate(*d, t - d->accumulator + s);
                // The speed response overwrites amplitude, so the undamped value is kept apart for
                // it to scale from.
                d->baseAmplitude = d->amplitude;
            }
            // s * 30 is 1 or -1, which makes speed the radians per tick.
            d->phase += static_cast<float>(s * 30.0 * static_cast<double>(d->speed));
            WrapPhase(d->phase);
            d->accumulator -= s;
            if (std::fabs(d->accumulator) < TickEpsilon)
                d->accumulator = 0.0;
        }
        // Runs once per step with the full step time, even when no tick fell due, because it
        // measures movement since its last call.
        ApplySpeedResponse(*d, WorldPosition(*object), dt);
    }
}

void StepAndCopy(vur::ziz::GameObject* object, const Math::Vec3& position, double dt, double t,
                 std::vector<Deformer>& out) {
    out.clear();
    if (!object)
        return;
    const bool advances = Advances(*object, dt, t);
    for (Modifier* m : object->modifiers) {
        Deformer* d = SwitchedOn(m);
        if (!d)
            continue;
        // Without an advance the deformers are still copied out, in their present state.
        if (advances) {
            // The last copy's speed response may have left amplitude damped; taking that as the
            // new base would shrink the wave from copy to copy.
            d->amplitude = d->amplitudeParameter.minimum;
            if (d->animated)
                Evaluate(*d, t);
            d->baseAmplitude = d->amplitude;
            // The phase moves by the actual step, half of speed at 1/60 s, and the accumulator is
            // left alone. It is the object's own deformer that moves, so later copies continue
            // from this phase.
            d->phase += static_cast<float>(dt * 30.0 * static_cast<double>(d->speed));
            WrapPhase(d->phase);
            ApplySpeedResponse(*d, position, dt);
        }
        out.push_back(*d);
    }
}

void ApplySpeedResponse(Deformer& d, const Math::Vec3& position, double dt) {
    if (!(d.speedLimit > 0.0f) || !std::isfinite(dt))
        return;
    // A zero step is measured as one tick to avoid dividing by zero.
    const double h = dt == 0.0 ? Tick : dt;
    const float moved = Math::Length3(position - d.previousPosition);
    const float v = std::clamp(static_cast<float>(moved / h), 0.0f, d.speedLimit);
    // With limit 4, speed 1 and base 2 the target is 1.5; smoothing 0.5 and a previous value of 2
    // give 1.75. At or above the limit the target is 0.
    d.amplitude = d.smoothedAmplitude = (d.speedLimit - v) * d.baseAmplitude / d.speedLimit * d.smoothing +
                                        (1.0f - d.smoothing) * d.smoothedAmplitude;
    d.previousPosition = position;
}

} // namespace Engine::FX::WaveDeformation
