// One substep of motion for a run of consecutive particles of an instance, four at a time where the
// processor has 128-bit vectors, with the same bits as StepMotion on one particle after the other.
#pragma once

#include "core/math/Vector.h"
#include "fx/particles/FlutterLanes.h"
#include "fx/particles/Particle.h"
#include "fx/particles/StepOperations.h"

#include <cstdint>

namespace Engine::FX::Particles {

// The largest run StepMotionRun takes.
inline constexpr std::uint32_t MotionRunLength = 64;

// StepMotion, one substep, on records[0 .. n) (n at most MotionRunLength) in index order: record k has the
// variation byte (firstIndex + k) x 37 and the flutter sine sines[k] when flutters[k]. The force's z is
// handed on from particle to particle as StepMotion hands it on, so the flutter chain is worked out first, in
// order; the rest of each particle's step touches only the particle and runs four particles at a time. A
// particle that the floor or the ceiling kills, and every particle when the spin drag is on, takes StepMotion
// itself.
void StepMotionRun(Particle* records, std::uint32_t firstIndex, std::uint32_t n, const MotionContext& context,
                   const float* sines, const bool* flutters, Math::Vec3& force);

// What a step does to every particle besides its motion, when the sprite sheet animates nothing, the rotation
// does not follow the flutter and the spin drag is off: the sprite timers cleared or kept, the push and the
// agitation decayed (pushers on), the life phase's time taken, the phase clock and the spin.
struct GroupStep {
    bool clearSprite = false;
    bool pushersOn = false;
    float pushDecay = 1.0f;
    float agitationDecay = 1.0f;
    float consumed = 0.0f;
    bool phaseClock = false;
    const PusherReach* reach = nullptr; // the pusher list's summary, with pushers on
    bool radialOnly = false;            // the summary holds radial pushers alone

    // The step's values in four lanes each, as the runs read them (PrepareGroupStep fills them).
    struct Lanes {
        alignas(16) float v[4]; // unset until PrepareGroupStep
    };
    Lanes consumedLanes, pushDecayLanes, agitationLanes;
    Lanes floorLanes, ceilingLanes, floorBounce, ceilingBounce, dragLanes;
    Lanes periodLow, periodSpan, amplitudeLow, amplitudeSpan;
    Lanes forceX, forceY, forceScale, windScale;
    // The summary's points, and its entries past the list up to a whole four.
    alignas(64) Lanes pusherX[PusherReach::Capacity];
    alignas(64) Lanes pusherY[PusherReach::Capacity];
    alignas(64) Lanes pusherReach[PusherReach::Capacity];
};
// Fills the lanes of the step from its other fields, the motion context and the force's x and y (which the
// step does not change).
void PrepareGroupStep(GroupStep& step, const MotionContext& context, const Math::Vec3& force);

// The runs of four added and not yet moved (filled by Add, left unset until then: no clearing per step).
struct PendingRuns {
    static constexpr std::uint32_t Capacity = FlutterLanes::Capacity / 4; // runs held before they move

    const GroupStep* step = nullptr;
    const MotionContext* context = nullptr;
    Math::Vec3* force = nullptr;
    std::uint32_t count = 0;
    struct Run {
        Particle* records;
        std::uint32_t firstIndex;
        int placed; // lanes the caller places before the motion
    };
    Run runs[Capacity];
    // A run's fields after its other steps, field by field in four lanes: position and velocity x; velocity
    // y and z and push acceleration x and y; push acceleration z; radius. Its records do not hold the pushes'
    // decay until it moves, unless the caller places some of its particles.
    struct Lanes {
        alignas(16) float motion[4][4];
        alignas(16) float push[4][4];
        alignas(16) float az[4];
        alignas(16) float radius[4];
    };
    Lanes lanes[Capacity];
    // Run k's particles are lanes 4k .. 4k+3 of the lanes below. Their flutter, worked out for all at once
    // when they move.
    FlutterLanes flutter;
    alignas(16) float moving[FlutterLanes::Capacity];  // all bits set where the particle moves
    // The force's z after each particle's link (a run's four stored at once) and before the first one's.
    alignas(16) float zAfter[FlutterLanes::Capacity];
    float zStart;
};

// FourParticleRuns::Add and the moving of the runs, as compiled for one width of vectors (FlutterWidth).
struct RunKernels {
    std::uint32_t (*add)(PendingRuns& runs, Particle* records, std::uint32_t firstIndex, std::uint32_t count,
                         int& placed);
    void (*move)(PendingRuns& runs);
};
RunKernels RunKernelsByFour();
RunKernels RunKernelsByEight();   // only where FlutterWidthSupported(8)
RunKernels RunKernelsBySixteen(); // only where FlutterWidthSupported(16)
// The kernels of the given width (4, 8 or 16).
RunKernels RunKernelsOf(std::uint32_t width);

// The whole step of one substep on runs of four records, each run's first record having an index that is a
// multiple of 4 in its instance, four particles at a time from the records' own rows, with the same bits as
// stepping one particle after the other (each particle's other steps, then its motion). Add takes a run's
// other steps; Finish works out the flutter of every particle added, hands the force's z on through them in
// order and moves them. A caller that steps a particle by itself (or reads the force) calls Finish first. The
// code is that compiled for the chosen width (FlutterWidth) of vectors.
class FourParticleRuns {
public:
    static constexpr std::uint32_t Capacity = PendingRuns::Capacity;

    FourParticleRuns(const GroupStep& step, const MotionContext& context, Math::Vec3& force);
    FourParticleRuns(const FourParticleRuns&) = delete;
    FourParticleRuns& operator=(const FourParticleRuns&) = delete;

    bool Full() const { return pending_.count == Capacity; }
    // Takes up to count consecutive runs of four from records (the first with index firstIndex), in order,
    // and returns how many it took. A run is taken only when its four are plain this step: no pusher may
    // reach them (AnyPusherMayAct at their positions) and none ends its life phase; a run that is not stops
    // the taking untouched, with placed -1. Taking also stops when the runs are full (placed 0), and after a
    // run with lanes (bit k for record k) that are not held and lie on a bone or the mesh: placed gives them,
    // and the caller places them before it adds again. The extra rotations of the rotation entries are the
    // caller's too.
    std::uint32_t Add(Particle* records, std::uint32_t firstIndex, std::uint32_t count, int& placed) {
        return kernels_.add(pending_, records, firstIndex, count, placed);
    }
    void Finish() {
        if (pending_.count != 0)
            kernels_.move(pending_);
    }

private:
    RunKernels kernels_;
    PendingRuns pending_;
};

} // namespace Engine::FX::Particles
