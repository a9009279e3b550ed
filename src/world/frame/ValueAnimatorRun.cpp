// One step of a kind-37 value animator: a sine or a ramp inside a time window, noise, or keys and noise
// turned into a frame index, written to the outputs the drawing reads.
#include "core/math/FastTrig.h"
#include "core/math/Noise1D.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/frame/ObjectEffectsPass.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::World {
namespace {

using Components::ValueAnimator;

// Runs the periodic timer on (period, current): false when it does not run this step.
bool RunPeriodicTimer(float period, float& current, float dt, float t) {
    // A step longer than the period does not run at all. A period that is not a number passes this
    // test and is caught by the final check once it has reached current.
    if (period <= 0.0f || dt > period)
        return false;
    // At 0 or past the period the timer is set from the clock instead of wrapping itself: with
    // period 2, current 2.1 and t = 7.5 it becomes 1.5. This keeps it in phase with t.
    if (current == 0.0f || current > period)
        current = std::fmod(t, period);
    return std::isfinite(current);
}

// A value that is not finite leaves the outputs and their flags as they were.
void SetOutputs(ValueAnimator& a, float value) {
    if (!std::isfinite(value))
        return;
    if (a.outputAEnabled) {
        a.outputA = value;
        a.outputAValid = 1;
    }
    if (a.outputBEnabled) {
        a.outputB = value;
        a.outputBValid = 1;
    }
    if (a.outputAEnabled || a.outputBEnabled)
        a.changed = 1;
}

// Outside [start, end] both outputs become 0 and valid; the window passes when start < end.
bool WindowTest(ValueAnimator& a, float start, float end, float current) {
    // This writes both outputs whether or not they are enabled, and does not set changed.
    if (current < start || current > end) {
        a.outputA = a.outputB = 0.0f;
        a.outputAValid = a.outputBValid = 1;
        return false;
    }
    // Callers divide by end - start, so an empty window must fail here.
    return start < end;
}

void Advance(float& current, float dt) {
    // The cap keeps the sum finite, and the next run then finds it past the period and sets it
    // from the clock.
    current = std::fmin(current + dt, FLT_MAX);
}

// A noise channel: Noise1D(speed x t + offset), remapped to 0..1 when asked, times scale.
bool NoiseChannel(float scale, float offset, float speed, std::uint8_t remap, float t, float& out) {
    // The product is formed in double so that a large t keeps its fraction. On failure out is left
    // untouched.
    const Math::NoiseSample n = Math::Noise1D(static_cast<double>(speed) * t + offset);
    if (!n.valid)
        return false;
    float value = remap ? (n.value + 1.0f) / 2.0f : n.value;
    value *= scale;
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

// trunc(value) modulo 256 with the sign of the value, kept as a byte.
std::uint8_t WrapByte(float value) {
    // Reducing before the cast keeps the number within the integer's range: 300.9 gives 44, and
    // -3.7 gives -3, stored as 253. The value must be finite, which callers check.
    const double whole = std::trunc(static_cast<double>(value));
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(std::fmod(whole, 256.0)));
}

// Interpolates linearly between keys, skipping those whose time is not above 0. The first used key
// is approached from value 0 at time 0. With times 1, 0, 3 and values 10, 99, 30, c = 0.5 gives 5
// and c = 2 gives 20.
float KeyValue(const ValueAnimator& a, float c) {
    const float times[3] = {a.p[3], a.p[4], a.p[5]};
    const float values[3] = {a.p[0], a.p[1], a.p[2]};
    float lastTime = 0.0f, lastValue = 0.0f;
    bool started = false;
    for (int k = 0; k < 3; ++k) {
        if (!(times[k] > 0.0f))
            continue;
        if (c < times[k]) {
            const float from = started ? lastTime : 0.0f;
            const float base = started ? lastValue : 0.0f;
            const float span = times[k] - from;
            return span > 0.0f ? base + (values[k] - base) * (c - from) / span : values[k];
        }
        lastTime = times[k];
        lastValue = values[k];
        started = true;
    }
    return a.p[2];
}

} // namespace

void RunValueAnimator(ValueAnimator& a, float dt, float t) {
    a.changed = 0;
    // Only the flags are cleared. The outputs keep their old numbers, so a reader must go by the
    // flags.
    a.outputAValid = a.outputBValid = 0;
    a.frameValid = 0;
    if (a.value > 9)
        return;
    switch (a.mode) {
    case 1:
        if (!RunPeriodicTimer(a.period, a.current, dt, t))
            return;
        if (WindowTest(a, a.p[4], a.p[5], a.current)) {
            // x runs from p[1] to p[1] + 6.28 x p[2] across the window. With window 0 to 2,
            // current 0.5, p[1] = 0 and p[2] = 1, x is 1.57 and the output is about p[0] + p[3].
            const float x = (a.current - a.p[4]) / (a.p[5] - a.p[4]) * a.p[2] * 6.28f + a.p[1];
            if (std::isfinite(x))
                SetOutputs(a, a.p[0] * Math::FastSin(x) + a.p[3]);
        }
        // The timer moves on outside the window too, or it would never reach a later start.
        Advance(a.current, dt);
        return;
    case 2: {
        std::uint8_t remapA = 0, remapB = 0;
        // In this mode the first byte of p[3] and of current is a flag, not part of a float, so it
        // is copied out bytewise. Likewise period is channel B's speed, and no timer runs.
        std::memcpy(&remapA, &a.p[3], 1);
        std::memcpy(&remapB, &a.current, 1);
        if (a.outputAEnabled)
            a.outputAValid = NoiseChannel(a.p[0], a.p[1], a.p[2], remapA, t, a.outputA) ? 1 : 0;
        if (a.outputBEnabled)
            a.outputBValid = NoiseChannel(a.p[4], a.p[5], a.period, remapB, t, a.outputB) ? 1 : 0;
        if (a.outputAValid || a.outputBValid)
            a.changed = 1;
        return;
    }
    case 3: {
        if (!RunPeriodicTimer(a.period, a.current, dt, t))
            return;
        const float value = KeyValue(a, a.current);
        if (std::isfinite(value)) {
            a.frameIndex = WrapByte(value);
            a.frameValid = 1;
        }
        Advance(a.current, dt);
        return;
    }
    case 4: {
        const Math::NoiseSample n = Math::Noise1D(static_cast<double>(t) * a.p[4] + a.p[3]);
        if (!std::isfinite(a.p[0]) || !n.valid)
            return;
        const std::uint8_t base = WrapByte(a.p[0]);
        // Maps noise from -1..1 to 0..1 and scales it; the next step uses only the fraction. With
        // p[0] = 8, p[1] = 72, p[2] = 1 and noise 0, k is 0.5, m is 0.5 x 64 + 8 = 40, and the
        // frame index is 40 >> 3 = 5.
        const float k = (n.value + 1.0f) * 0.5f * a.p[2];
        if (!std::isfinite(k))
            return;
        const float m = (k - std::trunc(k)) * (a.p[1] - a.p[0]) + base;
        if (!std::isfinite(m))
            return;
        a.frameIndex = static_cast<std::uint8_t>(WrapByte(m) >> 3);
        a.frameValid = 1;
        return;
    }
    case 5:
        // Here p[3] is the period and p[4] the running time. The output climbs from 0 at p[1] to
        // p[0] at p[2]: with 1, 3 and p[0] = 10, time 2 gives 5.
        if (!RunPeriodicTimer(a.p[3], a.p[4], dt, t))
            return;
        if (WindowTest(a, a.p[1], a.p[2], a.p[4]))
            SetOutputs(a, (a.p[4] - a.p[1]) / (a.p[2] - a.p[1]) * a.p[0]);
        Advance(a.p[4], dt);
        return;
    default:
        return;
    }
}

} // namespace Engine::World
