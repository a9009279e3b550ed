/*
 * Steps particle records in place: ages them through their phases, turns sprite frames, moves them
 * under velocity, force and pushers between a floor and a ceiling, and derives their colours and
 * quad axes. The parts meet in the particle's own fields. A pusher overwrites the phase time from
 * which the flutter angle is taken, and its push gathers in an acceleration that the motion step
 * turns into displacement. Killing a particle only runs its last phase down; the ageing step then
 * reports the death. Batched flutter and pusher tests repeat the scalar arithmetic, so both routes
 * give the same answer.
 */
#include "fx/particles/StepOperations.h"

#include "core/math/Conversions.h"
#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "fx/particles/Draws.h"
#include "fx/particles/Emit.h"
#include "fx/particles/FlutterLanesKernel.h"
#include "fx/particles/MotionTerms.h"
#include "fx/particles/Runtime.h"
#include "fx/particles/Spawn.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine::FX::Particles {
namespace {

// One full turn in radians.
constexpr float FlutterTurn = 6.2831855f;
using MotionTerms::PushStep;
using MotionTerms::WindStep;
// The spin magnitude alone; bit 15, the spin's sign, lies outside the mask.
constexpr std::uint32_t SpinMask = 0x7FFFu;

// The rate is the reciprocal of the duration, so time left times rate runs from 1 down to 0 over
// the phase. A duration of 0 gets rate 0 instead of a division by zero.
void SetPhase(Particle& p, std::uint8_t phase, float duration) {
    p.phase = phase;
    p.phaseTimeLeft = duration;
    p.phaseRate = duration > 0.0f ? 1.0f / duration : 0.0f;
}

void ReportPhase(const PhaseEventTarget& events, int event, const Particle& p) {
    if (events.definition)
        OnPhaseEvent(event, p.position, events.emitter, *events.definition, events.time);
}

// Scales the magnitude and leaves the spin sign and the angle bits alone. The product is
// truncated, so 1001 at factor 0.5 becomes 500, and masking it again keeps a large product out of
// the sign bit.
void ScaleSpin(Particle& p, float factor) {
    const std::uint32_t spin = p.rotation & SpinMask;
    const std::uint32_t scaled = WrapToUInt32(static_cast<double>(spin) * static_cast<double>(factor));
    p.rotation = (p.rotation & ~SpinMask) | (scaled & SpinMask);
}

float SquaredLength2(float x, float y) {
    return x * x + y * y;
}

// Codes 1 to 3 pick from the first set and 4 and 5 the first two of the second set; second[2] has
// no code. Code 0 and other values give the zero vector.
Math::Vec3 Candidate(int k, const Math::Vec3 (&first)[3], const Math::Vec3 (&second)[3]) {
    if (k >= 1 && k <= 3)
        return first[k - 1];
    if (k == 4 || k == 5)
        return second[k - 4];
    return {};
}

} // namespace

// Returns false once the particle is dead. The loop passes through several phases in one call when
// their drawn durations are shorter than dt, with one draw for each phase entered. Phases only
// move forward, so it ends.
bool AdvanceLifePhase(Particle& p, const LifeTiming& t, float dt, const PhaseEventTarget& events) {
    // The comparison is strict: a particle with exactly dt left finishes this step at 0 and
    // changes phase on the next one.
    while (p.phaseTimeLeft < dt) {
        switch (p.phase) {
        case PhaseFadeIn: {
            const std::uint8_t next = p.skipLife ? PhaseFadeOut : PhaseLife;
            p.skipLife = 0;
            SetPhase(p, next, DrawBetween(t.lifeMin, t.lifeMax));
            break;
        }
        case PhaseLife:
            ReportPhase(events, PhaseEventLifeEnd, p);
            SetPhase(p, PhaseFadeOut, DrawBetween(t.fadeOutMin, t.fadeOutMax));
            break;
        default:
            ReportPhase(events, PhaseEventDeath, p);
            return false;
        }
    }
    // Time left over from a finished phase is not carried into the next, which pays the whole dt.
    // With 0.01 left, dt 0.03 and a drawn life of 2, the particle ends the call with 1.97.
    p.phaseTimeLeft -= dt;
    return true;
}

void StepSpriteFrame(Particle& p, const SpriteSheet& sheet, int mode, float dt) {
    const std::uint8_t n = static_cast<std::uint8_t>(sheet.columns * sheet.rows);
    // An empty sheet has no frame to show, and n - 1 below would be negative.
    if (n == 0)
        return;
    // Time only accumulates while the hold has not been reached. The frame changes on the call
    // that finds the count at or past the hold, and that call adds none of its own dt.
    if (p.spriteTicks < sheet.hold) {
        const double t = p.spriteTicks + p.tickFraction + static_cast<double>(dt) * SpriteTicksPerSecond;
        // The small nudge lets a sum that rounding left just under a whole tick count as that
        // tick: 2.9999995 gives 3. The remainder is then slightly negative, which is why it is
        // held at 0 below.
        const std::int64_t whole = TruncToInt64(t + 1e-6);
        p.tickFraction = std::max(t - static_cast<double>(whole), 0.0);
        p.spriteTicks = static_cast<std::uint16_t>(std::clamp<std::int64_t>(whole, 0, 65535));
        return;
    }
    p.spriteTicks = 0;
    p.tickFraction = 0.0;
    const int frame = p.spriteFrame;
    switch (mode) {
    case SpriteHold:
        p.spriteFrame = static_cast<std::uint8_t>(frame + 1 < n ? frame + 1 : n - 1);
        break;
    case SpriteLoop:
        p.spriteFrame = static_cast<std::uint8_t>(frame + 1 < n ? frame + 1 : 0);
        break;
    case SpriteRandom:
        p.spriteFrame = static_cast<std::uint8_t>(TruncToInt64(static_cast<float>(n - 1) * DrawUnit()));
        break;
    // The end frames are not repeated at the turn: four frames run 0, 1, 2, 3, 2, 1, 0, 1. Sheets
    // with fewer than two frames are handled first because n - 2 would wrap to a large frame
    // number.
    default: // ping-pong
        if (n < 2) {
            p.spriteFrame = 0;
        } else if (!p.backwards) {
            if (frame + 1 < n) {
                p.spriteFrame = static_cast<std::uint8_t>(frame + 1);
            } else {
                p.backwards = 1;
                p.spriteFrame = static_cast<std::uint8_t>(n - 2);
            }
        } else if (frame > 0) {
            p.spriteFrame = static_cast<std::uint8_t>(frame - 1);
        } else {
            p.spriteFrame = 1;
            p.backwards = 0;
        }
        break;
    }
}

namespace {

// The flutter angle from the phase time and the period the variation byte picks; false when the period is
// not positive and finite or the phase time is not finite.
// (v & 0x70) / 112 has eight values: the quotients, rounded as the division rounds them.
constexpr float Spread[8] = {0.0f / 112.0f,  16.0f / 112.0f, 32.0f / 112.0f, 48.0f / 112.0f,
                             64.0f / 112.0f, 80.0f / 112.0f, 96.0f / 112.0f, 112.0f / 112.0f};

// Bits 4 to 6 of the variation byte pick one of eight evenly spaced periods; the other bits have
// no effect. For v = 37 the group is 2, so a range of 1 to 8 gives 1 + 7 * 2/7 = 3.
float FlutterPeriod(const StepParameters& m, std::uint8_t v) {
    return m.flutterPeriodMin + (m.flutterPeriodMax - m.flutterPeriodMin) * Spread[(v >> 4) & 7];
}

// On false the angle is left untouched, so callers set it beforehand. The negated comparison
// rejects a NaN period too.
bool FlutterAngle(const Particle& p, const StepParameters& m, std::uint8_t v, float& angle) {
    const float period = FlutterPeriod(m, v);
    if (!(period > 0.0f) || !std::isfinite(period) || !std::isfinite(p.phaseTime))
        return false;
    // Removes the whole periods first: time 7 with period 3 leaves 1, a third of a turn.
    // Truncation goes toward zero, so a negative time gives a negative angle.
    const float wrapped = p.phaseTime - Math::TruncFloat(p.phaseTime / period) * period;
    angle = wrapped / period * FlutterTurn;
    return true;
}

bool BelowFloor(const Particle& p, const MotionContext& c) {
    return c.flags.floor && c.floor > p.position.z - p.radius;
}

} // namespace

// Unlike FlutterAngleOf, this also refuses a particle whose lower edge is under the floor.
bool FlutterPhase(const Particle& p, const MotionContext& c, std::uint8_t v, float& angle) {
    if (!c.flags.flutter || BelowFloor(p, c))
        return false;
    return FlutterAngle(p, *c.parameters, v, angle);
}

// Leaves the floor out, so angles can be computed ahead for many particles; StepMotion makes the
// floor test itself at the current position. An angle taken earlier no longer matches once a
// pusher has changed the particle's phase time.
bool FlutterAngleOf(const Particle& p, const MotionContext& c, std::uint8_t v, float& angle) {
    return c.flags.flutter && FlutterAngle(p, *c.parameters, v, angle);
}

// The variation byte comes from the absolute index, firstIndex + k, times 37 in eight bits (index
// 7 gives 259, so 3). Splitting the records into different batches therefore does not change a
// particle's flutter.
void FlutterAnglesOf(const Particle* records, std::uint32_t firstIndex, std::uint32_t n,
                     const MotionContext& c, float* angles, bool* flutters) {
    std::uint32_t k = 0;
#if defined(__SSE2__)
    // FlutterAngle on four particles at a time: the same single-precision operations in the same order
    // (the truncation as TruncFloat makes it), so the same bits; lanes that do not flutter get angle 0.
    if (c.flags.flutter) {
        const StepParameters& m = *c.parameters;
        // Only eight periods exist for one set of parameters, so they are computed once and looked
        // up per lane.
        float periods[8];
        for (std::uint8_t group = 0; group < 8; ++group)
            periods[group] = FlutterPeriod(m, static_cast<std::uint8_t>(group << 4));
        for (; k + 4 <= n; k += 4) {
            alignas(16) float lanePeriods[4];
            for (std::uint32_t lane = 0; lane < 4; ++lane)
                lanePeriods[lane] =
                    periods[(static_cast<std::uint8_t>((firstIndex + k + lane) * 37u) >> 4) & 7];
            const __m128 period = _mm_load_ps(lanePeriods);
            const __m128 time = _mm_setr_ps(records[k].phaseTime, records[k + 1].phaseTime,
                                            records[k + 2].phaseTime, records[k + 3].phaseTime);
            __m128 angle;
            const int mask = _mm_movemask_ps((__m128)FlutterAngleLanes(time, period, angle));
            _mm_storeu_ps(angles + k, angle);
            for (std::uint32_t lane = 0; lane < 4; ++lane)
                flutters[k + lane] = (mask >> lane) & 1;
        }
    }
#endif
    // Takes the last one to three records after the groups of four, or all of them when flutter is
    // off or SSE2 is absent. The angle is zeroed first because a failed call does not write it.
    for (; k < n; ++k) {
        angles[k] = 0.0f;
        flutters[k] =
            FlutterAngleOf(records[k], c, static_cast<std::uint8_t>((firstIndex + k) * 37u), angles[k]);
    }
}

FlutterSine FlutterSineOf(const Particle& p, const MotionContext& c, std::uint8_t v) {
    float angle = 0.0f;
    if (!FlutterAngleOf(p, c, v, angle))
        return {};
    return {Math::FastSin(angle), true};
}

// Does not remove the record. It leaves the particle at the end of fade-out with no time left, so
// the next AdvanceLifePhase with a positive dt reports the death and returns false. Position and
// velocity stay as they were.
void KillParticle(Particle& p) {
    p.phase = PhaseFadeOut;
    p.skipLife = 0;
    p.phaseTimeLeft = 0.0f;
    p.spriteFrame = 0;
    p.spriteTicks = 0;
    p.backwards = 0;
    p.frameStepTime = 0.0;
    p.frameStepScaledTime = 0.0;
    p.tickFraction = 0.0;
    p.variant = 0;
    p.onMesh = 0;
    p.onBone = 0;
    p.held = 0;
    p.colorFrozen = 0;
    p.forceMark = 0;
}

void StepMotion(Particle& p, const MotionContext& c, std::uint8_t v, Math::Vec3& force) {
    StepMotion(p, c, v, force, FlutterSineOf(p, c, v));
}

// One substep: flutter, displacement, floor or ceiling contact, then force and drag on the
// velocity. Held and stuck particles are skipped whole, since their place does not come from their
// velocity.
void StepMotion(Particle& p, const MotionContext& c, std::uint8_t v, Math::Vec3& force,
                const FlutterSine& flutter) {
    if (p.held || p.onMesh || p.onBone)
        return;
    const StepFlags& f = c.flags;
    const StepParameters& m = *c.parameters;
    // Position, velocity and force are worked on in registers and stored whole: a store of one component
    // read back with the others would stall.
    Math::Vec3 velocity = p.velocity;
    Math::Vec3 external = force;
    // The sine may have been computed without regard to the floor, so that condition is applied
    // here.
    if (flutter.valid && !BelowFloor(p, c)) {
        const float s = flutter.sine;
        // The amplitude's low end is the first rotation range's angleMin, so changing that range
        // changes the flutter too. With low 2, maximum 6, a variation fraction of 0.5 and a sine
        // of 0.5, the result is (2 + 4 * 0.5) * 0.5 = 2.
        const float low = m.rotations[0].angleMin;
        const float amplitude =
            (low + (m.flutterAmplitudeMax - low) * MotionTerms::VariationFractions[v]) * s;
        // Variation bytes below 0x90 flutter along y, the rest along x. The component is replaced,
        // not added to, so its earlier velocity is lost.
        float& across = (v & 0xF0) <= 0x80 ? velocity.y : velocity.x;
        across = amplitude;
        external.z = MotionTerms::FlutteredForceZ(s, external.z);
        // The altered z goes back to the caller through the reference; x and y of the force are
        // never changed here.
        force.z = external.z;
    }
    Math::Vec3 position = p.position;
    if (f.acceleration)
        position = position + p.pushAcceleration * PushStep;
    if (f.wind)
        position = position + external * (c.forceScale * WindStep);
    // The displacement uses the velocity from before this substep's force, which is added only
    // further down.
    position = position + velocity * SubstepSeconds;
    // The ceiling is tested only when the floor was not touched, so the floor wins if both would
    // apply. On either contact the vertical velocity is reversed and scaled, and the external
    // force is not added to the velocity in that substep.
    if (f.floor && position.z - p.radius < c.floor) {
        position.z = f.radiusOffset ? c.floor + p.radius : c.floor;
        if (f.floorKills) {
            // Stored before the callback and the kill, because the callback is given p.position
            // and the early return skips the common store below.
            p.position = position;
            p.velocity = velocity;
            if (c.floorKillSound)
                c.floorKillSound(c.user, p.position);
            KillParticle(p);
            return;
        }
        velocity.z = -m.floorRestitution * velocity.z;
        if (f.spinDrag)
            ScaleSpin(p, m.floorSpinFactor);
    } else if (f.ceiling && c.ceiling < position.z + p.radius) {
        position.z = f.radiusOffset ? c.ceiling - p.radius : c.ceiling;
        if (f.ceilingKills) {
            p.position = position;
            p.velocity = velocity;
            KillParticle(p);
            return;
        }
        velocity.z = -m.ceilingRestitution * velocity.z;
        if (f.spinDrag)
            ScaleSpin(p, m.ceilingSpinFactor);
    } else {
        velocity = velocity + external * c.forceScale;
    }
    if (f.drag)
        velocity = velocity * m.dragFactor;
    p.position = position;
    p.velocity = velocity;
    // Comes on top of a contact's own spin factor: magnitude 1000 with floor factor 0.5 and drag
    // factor 0.75 goes to 500, then 375.
    if (f.spinDrag)
        ScaleSpin(p, m.spinDragFactor);
}

// A list longer than the capacity is returned unsummarised, which AnyPusherMayAct treats as "may
// act" for every particle.
PusherReach SummarisePushers(std::span<const PusherPoint> pushers) {
    PusherReach r;
    if (pushers.size() > PusherReach::Capacity)
        return r;
    r.summarised = true;
    r.count = static_cast<std::uint32_t>(pushers.size());
    for (std::uint32_t k = 0; k < r.count; ++k) {
        r.x[k] = pushers[k].position[0];
        r.y[k] = pushers[k].position[1];
        r.strength[k] = pushers[k].strength;
        // A squared distance, formed by the same product as in ApplyPushers so that both tests
        // agree at the edge. Strength 1 reaches a squared distance of 11, about 3.3 units.
        r.reach[k] = pushers[k].strength * 11.0f;
    }
    // The entries after the list, up to a whole four (what the tests four points at a time read): radial
    // points that reach nowhere.
    for (std::uint32_t k = r.count; k % 4 != 0; ++k) {
        r.x[k] = 0.0f;
        r.y[k] = 0.0f;
        // The strength must be positive: any other value would make the padding count as a point
        // that may always act.
        r.strength[k] = 1.0f;
        r.reach[k] = -std::numeric_limits<float>::infinity();
    }
    return r;
}

// A cheap filter: false means that no pusher in the summary can act, true only that one might.
// Points whose strength is not positive always pass, as their conditions are not examined here.
bool AnyPusherMayAct(const PusherReach& r, const Particle& p) {
    if (!r.summarised)
        return true;
        // The radial test of ApplyPushers on every point at once, without a branch per point; four points at
        // a time with SSE2 (the same single-precision operations, so the same bits), the entries after the
        // list reaching nowhere.
#if defined(__SSE2__)
    static_assert(PusherReach::Capacity % 4 == 0);
    const __m128 x = _mm_set1_ps(p.position.x);
    const __m128 y = _mm_set1_ps(p.position.y);
    __m128 may = _mm_setzero_ps();
    // Reads up to three entries past the count, which the padding from SummarisePushers fills; a
    // capacity divisible by 4 keeps those reads inside the arrays.
    for (std::uint32_t k = 0; k < r.count; k += 4) {
        const __m128 dx = _mm_sub_ps(x, _mm_loadu_ps(r.x + k));
        const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(r.y + k));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        may = _mm_or_ps(may, _mm_or_ps(_mm_cmpngt_ps(_mm_loadu_ps(r.strength + k), _mm_setzero_ps()),
                                       _mm_cmpge_ps(_mm_loadu_ps(r.reach + k), d2)));
    }
    return _mm_movemask_ps(may) != 0;
#else
    bool may = false;
    for (std::uint32_t k = 0; k < r.count; ++k) {
        const float dx = p.position.x - r.x[k];
        const float dy = p.position.y - r.y[k];
        may |= !(r.strength[k] > 0.0f) | (r.reach[k] >= SquaredLength2(dx, dy));
    }
    return may;
#endif
}

void FillPusherReachMask(PusherReachMask& mask, const PusherReach& r, const Particle* records,
                         std::uint32_t n) {
    // Records past n (particles a sub-emitter may add during the step) count as reachable.
    std::fill(std::begin(mask.words), std::end(mask.words), ~std::uint64_t{0});
    n = std::min(n, PusherReachMask::Capacity);
    // A single point that is not radial may act on any particle, so the mask then stays set for
    // all. With a summarised but empty list this remains true and the bits of the first n records
    // are cleared.
    bool radialOnly = r.summarised;
    for (std::uint32_t k = 0; k < r.count && radialOnly; ++k)
        radialOnly = r.strength[k] > 0.0f;
    std::uint32_t k = 0;
#if defined(__SSE2__)
    // The radial test of AnyPusherMayAct on four particles at a time against each point in turn: the same
    // single-precision operations, so the same answers.
    if (radialOnly) {
        for (; k + 4 <= n; k += 4) {
            const Particle* q = records + k;
            const __m128 x = _mm_setr_ps(q[0].position.x, q[1].position.x, q[2].position.x, q[3].position.x);
            const __m128 y = _mm_setr_ps(q[0].position.y, q[1].position.y, q[2].position.y, q[3].position.y);
            __m128 may = _mm_setzero_ps();
            for (std::uint32_t j = 0; j < r.count; ++j) {
                const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(r.x[j]));
                const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(r.y[j]));
                const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
                may = _mm_or_ps(may, _mm_cmpge_ps(_mm_set1_ps(r.reach[j]), d2));
            }
            // k is a multiple of 4, so the four bits share a word.
            const std::uint64_t bits = static_cast<std::uint32_t>(_mm_movemask_ps(may));
            // The bits start out set, so the group's four are cleared before the new ones go in.
            // For k = 68 they are bits 4 to 7 of word 1.
            mask.words[k / 64] =
                (mask.words[k / 64] & ~(std::uint64_t{0xF} << (k % 64))) | (bits << (k % 64));
        }
    }
#endif
    for (; k < n; ++k)
        mask.Set(k, !radialOnly || AnyPusherMayAct(r, records[k]));
}

// The sign of the strength selects the kind of pusher: positive is radial, negative acts along a
// line, and 0 is directional. Pushes are summed over all points, but the phase time is
// overwritten, so the last acting pusher sets it.
bool ApplyPushers(Particle& p, const PusherContext& c, std::span<const PusherPoint> pushers, float dt) {
    if (c.reach && !AnyPusherMayAct(*c.reach, p))
        return false;
    float a[2] = {0.0f, 0.0f};
    bool any = false;
    for (const PusherPoint& pusher : pushers) {
        const float dx = p.position.x - pusher.position[0];
        const float dy = p.position.y - pusher.position[1];
        const float s = pusher.strength;
        bool changed = false;
        if (s > 0.0f) {
            const float d2 = SquaredLength2(dx, dy);
            if (s * 11.0f >= d2) {
                // The offset is not normalised, so below the cap the push falls off as 1/distance:
                // strength 1 at distance 3 gives f = 275/9, about 30.6, and a push of about 91.7.
                // At distance 0 the quotient is infinite and the cap takes over, while the zero
                // offset yields no push.
                const float f = std::min(s * 275.0f / (std::sqrt(d2) * std::sqrt(d2)), 750.0f);
                a[0] += f * dx;
                a[1] += f * dy;
                p.phaseTime = f * pusher.factors[1];
                changed = true;
            }
        } else if (s < 0.0f) {
            changed = pusher.gain > 0.0f && ApplyLinePusher(p, pusher, dx, dy, a);
        } else if (s == 0.0f && pusher.gain > 0.0f) {
            const float dz = p.position.z - pusher.position[2];
            changed =
                Math::Length3(dx, dy, dz) < pusher.radius && ApplyDirectionalPusher(p, c, pusher, dx, dy, a);
        }
        if (changed) {
            any = true;
            // A particle that would finish its phase within this step is left to AdvanceLifePhase.
            // Several acting pushers cause only one forced fade, since ForceFadeOut ignores a
            // particle already fading out.
            if (c.forceFadeOut && dt < p.phaseTimeLeft)
                ForceFadeOut(p, c);
        }
    }
    if (any) {
        // Added to what is already there, and only horizontally; z is left alone.
        p.pushAcceleration.x += a[0];
        p.pushAcceleration.y += a[1];
    }
    return any;
}

// Returns false without touching the particle or the sum when the point does not act. The negated
// comparisons make NaN distances count as out of range.
bool ApplyLinePusher(Particle& p, const PusherPoint& pusher, float dx, float dy, float (&a)[2]) {
    const float e = SquaredLength2(dx, dy);
    if (!(e < 3.0f))
        return false;
    const Math::Vec3 at{pusher.position[0], pusher.position[1], pusher.position[2]};
    const Math::Vec3 line{pusher.lineDirection[0], pusher.lineDirection[1], pusher.lineDirection[2]};
    const float t = Math::Dot(at - p.position, line);
    // Slides the particle's position along the line; for a unit direction, q is where it crosses
    // the plane through the point perpendicular to the line.
    const Math::Vec3 q = p.position + line * t;
    // The strength doubles as the z component of the side vector. It is negative for this kind of
    // pusher, so the vector leans downward.
    const Math::Vec3 side{pusher.direction[0], pusher.direction[1], pusher.strength};
    if (!(Math::Dot(q - at, side) > 0.0f && std::fabs(t) < 2.0f))
        return false;
    // This is the particle's position minus q, so the push drives it further from that plane. It
    // is zero when t is 0, and the length test then prevents a division by zero.
    const Math::Vec3 w = line * -t;
    const float length = Math::Length3(w);
    if (length == 0.0f || !std::isfinite(length))
        return false;
    // Falls with the squares of both distances: e = 1 and t = 0.5 give 20 / 0.25 = 80. When e is 0
    // the quotient is infinite and the result is 400.
    const float f = std::min(20.0f / (std::sqrt(e) * std::sqrt(e) * t * t), 400.0f);
    a[0] += f * (w.x / length);
    a[1] += f * (w.y / length);
    p.phaseTime = f * 0.0015f;
    return true;
}

bool ApplyDirectionalPusher(Particle& p, const PusherContext& c, const PusherPoint& pusher, float dx,
                            float dy, float (&a)[2]) {
    const float bLength = std::sqrt(SquaredLength2(pusher.direction[0], pusher.direction[1]));
    if (bLength == 0.0f || !std::isfinite(bLength))
        return false;
    const float bx = pusher.direction[0] / bLength;
    const float by = pusher.direction[1] / bLength;
    const float d2 = SquaredLength2(dx, dy);
    // The positive distance is required because the offset is divided by it next.
    if (!(pusher.radius > d2 && d2 > 0.0f))
        return false;
    const float f = std::sqrt(d2);
    const float gx = dx / f;
    const float gy = dy / f;
    const float cosine = bx * gx + by * gy;
    const float k1 = pusher.factors[0], k2 = pusher.factors[1], k3 = pusher.factors[2],
                k4 = pusher.factors[3];
    float u = 0.0f;
    // Ahead of the pusher, the push is the unit vector away from it; nearness, scale and gain
    // affect only the phase time through u.
    if (cosine > 0.0f) {
        if (!(f < 1.92f))
            return false;
        a[0] += gx;
        a[1] += gy;
        u = std::min(c.cap1, (1.92f - f) * c.scale * k1 * pusher.gain) * k2;
    } else {
        // The wake limits are compared with the square root of the distance, so a distance of 4 is
        // tested as 2. The cosine limit keeps only particles within about 37 degrees of straight
        // behind.
        const float q = std::sqrt(f);
        if (!(pusher.wakeMinimum <= q && q < pusher.wakeMaximum && cosine < -0.8f))
            return false;
        // The sign of the 2D cross product tells the side. For direction (1, 0), a particle behind
        // with negative y is on the right and gets (0, -1), which moves it away from the wake's
        // axis.
        const bool right = gy * bx - gx * by < 0.0f;
        const float nx = right ? by : -by;
        const float ny = right ? -bx : bx;
        u = std::min(c.cap2, c.scale * k3 * q * pusher.gain);
        a[0] += u * nx;
        a[1] += u * ny;
        // Scaled after the push is added, so the fourth factor affects only the phase time.
        u *= k4;
    }
    p.phaseTime = u;
    return true;
}

void ForceFadeOut(Particle& p, const PusherContext& c) {
    if (p.phase == PhaseFadeOut)
        return;
    // Must come before SetPhase, because the colour depends on the phase and the time left that
    // are about to be replaced.
    p.frozenColor = ColorOverLife(p, c.colors, c.colorFlags, nullptr, true);
    p.skipLife = 0;
    // Without timing the fade-out lasts 0, so the next ageing step with a positive dt ends the
    // particle.
    const float d = c.timing ? DrawBetween(c.timing->fadeOutMin, c.timing->fadeOutMax) : 0.0f;
    SetPhase(p, PhaseFadeOut, d);
    p.colorFrozen = 1;
}

std::uint32_t ColorOverLife(const Particle& p, const std::uint32_t (&colors)[4], const ColorFlags& flags,
                            const std::uint32_t* own, bool bloodEnabled) {
    const std::uint32_t* c = colors;
    if (own && (flags.randomPick || (flags.bloodTint && !bloodEnabled)))
        c = own;
    // The fraction of the phase still left, from 1 at the start to 0 at the end; fade-in turns it
    // round so that it rises. Life returns its blend directly and is never scaled.
    float x = p.phaseTimeLeft * p.phaseRate;
    std::uint32_t color = 0;
    bool fade = false;
    switch (p.phase) {
    case PhaseFadeIn:
        x = 1.0f - x;
        color = BlendColor(c[0], c[1], x);
        fade = flags.fadeInScales;
        break;
    case PhaseLife:
        return BlendColor(c[2], c[1], x);
    case PhaseFadeOut:
        // The frozen colour is used only with fadeOutFromFirst; otherwise a forced fade blends
        // like an ordinary one.
        color = flags.fadeOutFromFirst && p.colorFrozen
                    ? p.frozenColor
                    : BlendColor(c[3], flags.fadeOutFromFirst ? c[1] : c[2], x);
        fade = flags.fadeOutScales;
        break;
    default:
        return 0xFFFFFFFFu;
    }
    if (!fade)
        return color;
    const std::uint32_t scaled = ScaleColor(color, x);
    // Without allChannels only the top byte takes the scaled value and the lower three keep the
    // blended colour.
    return flags.allChannels ? scaled : (scaled & 0xFF000000u) | (color & 0x00FFFFFFu);
}

// Computes a to the power t, so 0.25 over 0.5 gives 0.5. Unusable input or an overflowing result
// gives 1, which leaves whatever is multiplied unchanged; a time of 0 gives 1 even for a = 0.
float DecayFactor(float a, float t) {
    if (!(t > 0.0f) || !std::isfinite(t) || !std::isfinite(a) || a < 0.0f)
        return 1.0f;
    if (a == 0.0f)
        return 0.0f;
    const float r = std::exp(std::log(a) * t);
    return std::isfinite(r) ? r : 1.0f;
}

// Two different nonzero codes are used directly: b = 2 and c = 5 give first[1] and second[1]. A
// missing or repeated code falls back to the rules below.
void SelectQuadAxes(Math::Vec3 (&out)[2], std::uint8_t b, std::uint8_t c, std::uint32_t primary,
                    const Math::Vec3 (&first)[3], const Math::Vec3 (&second)[3], bool thirdGame) {
    int selectA = b;
    int selectB = c;
    if (b == 0 || c == 0 || c == b) {
        if (thirdGame && c != 0) {
            const Math::Vec3 axis = Candidate(c, first, second);
            const Math::Vec3 across = Math::Cross(axis, second[2]);
            const float length = Math::Length3(across);
            // The cross product vanishes when the axis is zero or parallel to second[2]; the first
            // output is then the zero vector instead of a division by zero.
            out[0] = length != 0.0f && std::isfinite(length) ? across * (1.0f / length) : Math::Vec3{};
            out[1] = axis;
            return;
        }
        // The order of the tests matters: with bits 26 and 27 both set, bit 26 decides and the
        // axes are first[1] and first[2].
        if (primary & (1u << 26)) {
            selectA = 2;
            selectB = 3;
        } else if (primary & (1u << 19)) {
            selectA = 1;
            selectB = 3;
        } else if (primary & (1u << 27)) {
            selectA = 1;
            selectB = 2;
        } else {
            selectA = 4;
            selectB = 5;
        }
    }
    out[0] = Candidate(selectA, first, second);
    out[1] = Candidate(selectB, first, second);
}

} // namespace Engine::FX::Particles
