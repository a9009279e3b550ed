/*
 * Advances particles by one substep of motion while handing the force's z from one particle to the
 * next in index order. StepMotionRun first walks that chain one particle at a time, then does the
 * rest of the motion in lanes of four, sending killed and leftover particles through StepAlone.
 * The remaining functions serve the grouped path: PrepareGroupStep spreads the step's values over
 * lanes, and the FourParticleRuns constructor ties them to the context, the force and the kernels
 * for the vector width. PrepareGroupStep must run before runs are added, because the kernels read
 * the lanes and not the plain values.
 */
#include "fx/particles/MotionBatch.h"

#include "fx/particles/MotionBatchBody.h"
#include "fx/particles/MotionTerms.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace Engine::FX::Particles {
#if defined(__SSE2__)
namespace {

// Reads four consecutive records, r[0] into lane 0, so the caller must have four left.
__m128 Lanes(const Particle* r, float Particle::*field) {
    return _mm_setr_ps(r[0].*field, r[1].*field, r[2].*field, r[3].*field);
}

__m128 Lanes(const Particle* r, Math::Vec3 Particle::*field, float Math::Vec3::*axis) {
    return _mm_setr_ps((r[0].*field).*axis, (r[1].*field).*axis, (r[2].*field).*axis, (r[3].*field).*axis);
}

// Turns a flag shared by the whole step into a lane mask: -1 has all bits set, so Select can use
// it without a branch.
__m128 AllOrNone(bool on) {
    return _mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0));
}

} // namespace
#endif

void StepMotionRun(Particle* records, std::uint32_t firstIndex, std::uint32_t n, const MotionContext& c,
                   const float* sines, const bool* flutters, Math::Vec3& force) {
#if defined(__SSE2__)
    // The local arrays hold MotionRunLength entries, so a longer run has to take the plain loop at
    // the end.
    if (!c.flags.spinDrag && n <= MotionRunLength) {
        const StepFlags& f = c.flags;
        const StepParameters& m = *c.parameters;
        // The chain: which particles move, which flutter now (not below the floor), the force's z before
        // each particle and the z each one moves with.
        bool moves[MotionRunLength];
        bool active[MotionRunLength];
        float zBefore[MotionRunLength];
        alignas(16) float zUsed[MotionRunLength];
        // The z stays in a register (the records might otherwise alias the force) and a particle that does
        // not flutter keeps it by a mask instead of a branch.
        float z = force.z;
        for (std::uint32_t k = 0; k < n; ++k) {
            const Particle& p = records[k];
            moves[k] = Moves(p);
            // Tests the position from before this substep. With the floor at 0, z 1 and radius 2,
            // the lower edge is -1, so the particle does not flutter. Reading ahead is sound
            // because no record has been written yet.
            active[k] = moves[k] && flutters[k] && !(f.floor && c.floor > p.position.z - p.radius);
            // Kept for StepAlone, which runs the whole StepMotion on a copy of the force and so
            // needs the z from before this particle's own link.
            zBefore[k] = z;
            const std::uint32_t keep = active[k] ? 0u : ~0u;
            const std::uint32_t next =
                std::bit_cast<std::uint32_t>(MotionTerms::FlutteredForceZ(sines[k], z));
            z = std::bit_cast<float>((next & ~keep) | (std::bit_cast<std::uint32_t>(z) & keep));
            // A particle moves with the z after its own link, which is also zBefore of the next
            // one.
            zUsed[k] = z;
        }
        force.z = z;
        const float low = m.rotations[0].angleMin;
        const __m128 lowV = _mm_set1_ps(low);
        const __m128 span = _mm_set1_ps(m.flutterAmplitudeMax - low);
        const __m128 pushStep = _mm_set1_ps(MotionTerms::PushStep);
        const __m128 windScale = _mm_set1_ps(c.forceScale * MotionTerms::WindStep);
        const __m128 forceScale = _mm_set1_ps(c.forceScale);
        const __m128 substep = _mm_set1_ps(SubstepSeconds);
        const __m128 floorV = _mm_set1_ps(c.floor);
        const __m128 ceilingV = _mm_set1_ps(c.ceiling);
        // Negated so that one multiplication both turns the speed round and damps it: restitution
        // 0.5 takes a vz of -4 to 2.
        const __m128 floorBounce = _mm_set1_ps(-m.floorRestitution);
        const __m128 ceilingBounce = _mm_set1_ps(-m.ceilingRestitution);
        const __m128 drag = _mm_set1_ps(m.dragFactor);
        const __m128 ex = _mm_set1_ps(force.x);
        const __m128 ey = _mm_set1_ps(force.y);
        const __m128 floorOn = AllOrNone(f.floor != 0);
        const __m128 ceilingOn = AllOrNone(f.ceiling != 0);
        const __m128 radiusOffset = AllOrNone(f.radiusOffset != 0);
        const __m128 floorKills = AllOrNone(f.floorKills != 0);
        const __m128 ceilingKills = AllOrNone(f.ceilingKills != 0);
        std::uint32_t k = 0;
        // Only whole fours run here: with n = 10, records 0 to 7 do, and 8 and 9 go to the loop
        // below.
        for (; k + 4 <= n; k += 4) {
            Particle* r = records + k;
            const __m128 s = _mm_loadu_ps(sines + k);
            const __m128 flutter = MaskOf(active + k);
            alignas(16) float fractions[4];
            bool acrossY[4];
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                // Follows from the index in the instance, not the place in the run: index 7 gives
                // 259, which wraps to 3.
                const std::uint8_t v = Variation(firstIndex + k + lane);
                fractions[lane] = MotionTerms::VariationFractions[v];
                // The high four bits choose the axis: 0x8F still flutters across y, 0x90 across x.
                acrossY[lane] = (v & 0xF0) <= 0x80;
            }
            // The fraction picks a point between low and the maximum, then the sine scales it: low
            // 10, maximum 30, fraction 0.25 and sine 0.5 give 7.5.
            const __m128 amplitude =
                _mm_mul_ps(_mm_add_ps(lowV, _mm_mul_ps(span, _mm_load_ps(fractions))), s);
            // A lane that does not flutter is in neither mask and keeps both speeds; one that does
            // has a single speed replaced, not added to.
            const __m128 intoY = _mm_and_ps(flutter, MaskOf(acrossY));
            const __m128 intoX = _mm_andnot_ps(MaskOf(acrossY), flutter);
            __m128 vx = Select(intoX, amplitude, Lanes(r, &Particle::velocity, &Math::Vec3::x));
            __m128 vy = Select(intoY, amplitude, Lanes(r, &Particle::velocity, &Math::Vec3::y));
            __m128 vz = Lanes(r, &Particle::velocity, &Math::Vec3::z);
            const __m128 ez = _mm_load_ps(zUsed + k);
            __m128 px = Lanes(r, &Particle::position, &Math::Vec3::x);
            __m128 py = Lanes(r, &Particle::position, &Math::Vec3::y);
            __m128 pz = Lanes(r, &Particle::position, &Math::Vec3::z);
            if (f.acceleration) {
                px = _mm_add_ps(px,
                                _mm_mul_ps(Lanes(r, &Particle::pushAcceleration, &Math::Vec3::x), pushStep));
                py = _mm_add_ps(py,
                                _mm_mul_ps(Lanes(r, &Particle::pushAcceleration, &Math::Vec3::y), pushStep));
                pz = _mm_add_ps(pz,
                                _mm_mul_ps(Lanes(r, &Particle::pushAcceleration, &Math::Vec3::z), pushStep));
            }
            if (f.wind) {
                px = _mm_add_ps(px, _mm_mul_ps(ex, windScale));
                py = _mm_add_ps(py, _mm_mul_ps(ey, windScale));
                pz = _mm_add_ps(pz, _mm_mul_ps(ez, windScale));
            }
            // The position uses the speed from before the force is added, so this substep's force
            // shows in the speed term only from the next one.
            px = _mm_add_ps(px, _mm_mul_ps(vx, substep));
            py = _mm_add_ps(py, _mm_mul_ps(vy, substep));
            pz = _mm_add_ps(pz, _mm_mul_ps(vz, substep));
            const __m128 radius = Lanes(r, &Particle::radius);
            const __m128 onFloor = _mm_and_ps(floorOn, _mm_cmplt_ps(_mm_sub_ps(pz, radius), floorV));
            // Excluding onFloor lets the floor win when a particle reaches both surfaces.
            const __m128 onCeiling =
                _mm_andnot_ps(onFloor, _mm_and_ps(ceilingOn, _mm_cmplt_ps(ceilingV, _mm_add_ps(pz, radius))));
            const __m128 free = _mm_andnot_ps(_mm_or_ps(onFloor, onCeiling), AllOrNone(true));
            // With the radius offset the particle rests on its edge: floor 0 and radius 2 put z at
            // 2, otherwise z is 0. Both hit masks are already fixed, so changing pz here cannot
            // alter them.
            pz = Select(onFloor, Select(radiusOffset, _mm_add_ps(floorV, radius), floorV), pz);
            pz = Select(onCeiling, Select(radiusOffset, _mm_sub_ps(ceilingV, radius), ceilingV), pz);
            // A bounce replaces the force: lanes that hit get no push this substep, and below they
            // keep their speeds along the surface.
            vz = Select(
                onFloor, _mm_mul_ps(floorBounce, vz),
                Select(onCeiling, _mm_mul_ps(ceilingBounce, vz), _mm_add_ps(vz, _mm_mul_ps(ez, forceScale))));
            vx = Select(free, _mm_add_ps(vx, _mm_mul_ps(ex, forceScale)), vx);
            vy = Select(free, _mm_add_ps(vy, _mm_mul_ps(ey, forceScale)), vy);
            if (f.drag) {
                vx = _mm_mul_ps(vx, drag);
                vy = _mm_mul_ps(vy, drag);
                vz = _mm_mul_ps(vz, drag);
            }
            const int killed = _mm_movemask_ps(
                _mm_or_ps(_mm_and_ps(onFloor, floorKills), _mm_and_ps(onCeiling, ceilingKills)));
            // Results go through a buffer because some lanes must not be written back.
            alignas(16) float out[6][4];
            _mm_store_ps(out[0], px);
            _mm_store_ps(out[1], py);
            _mm_store_ps(out[2], pz);
            _mm_store_ps(out[3], vx);
            _mm_store_ps(out[4], vy);
            _mm_store_ps(out[5], vz);
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                const std::uint32_t at = k + lane;
                // Held and attached particles were computed along with the others; their results,
                // a kill included, are dropped here.
                if (!moves[at])
                    continue;
                Particle& p = r[lane];
                // The record still has its state from before the substep, so StepMotion can repeat
                // the step from the start, and the shared force's z is not advanced twice.
                if ((killed >> lane) & 1) {
                    StepAlone(p, c, Variation(firstIndex + at), force, zBefore[at],
                              {sines[at], flutters[at]});
                    continue;
                }
                p.position = {out[0][lane], out[1][lane], out[2][lane]};
                p.velocity = {out[3][lane], out[4][lane], out[5][lane]};
            }
        }
        // The chain has already passed these too, hence zBefore here and no further change to
        // force.z.
        for (; k < n; ++k)
            if (moves[k])
                StepAlone(records[k], c, Variation(firstIndex + k), force, zBefore[k],
                          {sines[k], flutters[k]});
        return;
    }
#endif
    // Here StepMotion changes the force itself, so the order of the loop is the order of the
    // chain.
    for (std::uint32_t k = 0; k < n; ++k)
        StepMotion(records[k], c, Variation(firstIndex + k), force, {sines[k], flutters[k]});
}

void PrepareGroupStep(GroupStep& g, const MotionContext& c, const Math::Vec3& force) {
    const auto fill = [](GroupStep::Lanes& lanes, float value) {
        std::fill(std::begin(lanes.v), std::end(lanes.v), value);
    };
    const StepParameters& m = *c.parameters;
    fill(g.consumedLanes, g.consumed);
    fill(g.pushDecayLanes, g.pushDecay);
    fill(g.agitationLanes, g.agitationDecay);
    fill(g.floorLanes, c.floor);
    fill(g.ceilingLanes, c.ceiling);
    fill(g.floorBounce, -m.floorRestitution);
    fill(g.ceilingBounce, -m.ceilingRestitution);
    fill(g.dragLanes, m.dragFactor);
    fill(g.periodLow, m.flutterPeriodMin);
    fill(g.periodSpan, m.flutterPeriodMax - m.flutterPeriodMin);
    fill(g.amplitudeLow, m.rotations[0].angleMin);
    fill(g.amplitudeSpan, m.flutterAmplitudeMax - m.rotations[0].angleMin);
    // Only x and y can be spread in advance; z differs from particle to particle and is read
    // through the force pointer when the runs move.
    fill(g.forceX, force.x);
    fill(g.forceY, force.y);
    fill(g.forceScale, c.forceScale);
    fill(g.windScale, c.forceScale * MotionTerms::WindStep);
    // The summary's entries past its list too, up to a whole four: they reach nowhere, and the wider forms of
    // the runs test two or four points at a time.
    if (g.pushersOn && g.reach)
        for (std::uint32_t j = 0; j < std::min((g.reach->count + 3) & ~3u, PusherReach::Capacity); ++j) {
            // Each point is repeated in four lanes to test four particles against it at once. A
            // count of 5 rounds up to 8, and the cap keeps j inside the arrays.
            fill(g.pusherX[j], g.reach->x[j]);
            fill(g.pusherY[j], g.reach->y[j]);
            fill(g.pusherReach[j], g.reach->reach[j]);
        }
}

// Keeps pointers to all three arguments, so they must outlive this object. Added runs move only
// when Finish is called; destruction does not move them.
FourParticleRuns::FourParticleRuns(const GroupStep& step, const MotionContext& context, Math::Vec3& force)
    : kernels_(RunKernelsOf(FlutterWidth())) {
    pending_.step = &step;
    pending_.context = &context;
    pending_.force = &force;
    const StepParameters& m = *context.parameters;
    // The flutter work receives only the FlutterLanes, so the amplitude range has to be stored
    // there.
    pending_.flutter.amplitudeLow = m.rotations[0].angleMin;
    pending_.flutter.amplitudeSpan = m.flutterAmplitudeMax - m.rotations[0].angleMin;
}

RunKernels RunKernelsByFour() {
#if defined(__SSE2__)
    return {AddRuns, MoveRunsWith<WorkOutFlutterByFour>};
#else
    // Without vectors no run is ever taken: placed = -1 and a count of 0 leave every particle to
    // the caller.
    return {[](PendingRuns&, Particle*, std::uint32_t, std::uint32_t, int& placed) {
                placed = -1;
                return 0u;
            },
            [](PendingRuns& runs) { runs.count = 0; }};
#endif
}

// Any width but 16 or 8 gets the kernels by four. The processor is not checked here, so the wider
// ones may be asked for only where they are supported.
RunKernels RunKernelsOf(std::uint32_t width) {
    return width == 16 ? RunKernelsBySixteen() : width == 8 ? RunKernelsByEight() : RunKernelsByFour();
}

} // namespace Engine::FX::Particles
