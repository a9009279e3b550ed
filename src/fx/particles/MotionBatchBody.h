// The runs of four (FourParticleRuns) as each source compiles them: included by the source for 128-bit
// vectors and by those compiled for 256- and 512-bit vectors, with internal linkage, so no source lends its
// code to another.
#pragma once

#include "fx/particles/FlutterLanesKernel.h"
#include "fx/particles/MotionBatch.h"
#include "fx/particles/MotionTerms.h"

#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Engine::FX::Particles {
namespace {

// Moves and StepAlone serve only where the processor has 128-bit vectors.
[[maybe_unused]] std::uint8_t Variation(std::uint32_t index) {
    return static_cast<std::uint8_t>(index * 37u);
}

[[maybe_unused]] bool Moves(const Particle& p) {
    return !(p.held || p.onMesh || p.onBone);
}

// StepMotion with the force's z as it stood before the particle (the chain has moved on already).
[[maybe_unused]] void StepAlone(Particle& p, const MotionContext& c, std::uint8_t v, const Math::Vec3& force,
                                float zBefore, const FlutterSine& flutter) {
    Math::Vec3 before{force.x, force.y, zBefore};
    StepMotion(p, c, v, before, flutter);
}

#if defined(__SSE2__)

__m128 Select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// v through an empty asm: the compiler cannot see where it came from, so it cannot fold a choice between v
// and what v was worked out from into the operation (v times by-or-1, v plus by-or-minus-0), which would
// quiet a signalling NaN in a lane that one particle's step leaves untouched.
template <class V> V Opaque(V v) {
    asm("" : "+x"(v));
    return v;
}

// Select(mask, v * by, v), kept a choice (Opaque).
[[maybe_unused]] __m128 ScaledWhere(__m128 mask, __m128 v, __m128 by) {
    return Select(mask, Opaque(_mm_mul_ps(v, by)), v);
}

[[maybe_unused]] __m128 MaskOf(const bool* lanes) {
    return _mm_castsi128_ps(
        _mm_setr_epi32(lanes[0] ? -1 : 0, lanes[1] ? -1 : 0, lanes[2] ? -1 : 0, lanes[3] ? -1 : 0));
}

// The record's 16 bytes from the given offset, as four floats (the bits as they lie, whatever the fields).
__m128 LoadRow(const Particle& p, std::size_t offset) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(&p) + offset));
}

void StoreRow(Particle& p, std::size_t offset, __m128 row) {
    _mm_storeu_ps(reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&p) + offset), row);
}

// The four rows of the records the grouped step reads and writes whole.
constexpr std::size_t RowMotion = 0; // position x, y, z, velocity x
constexpr std::size_t RowPush = 16;  // velocity y, z, push acceleration x, y
constexpr std::size_t RowLife = 64;  // phase time left, draw size, radius, rotation
static_assert(offsetof(Particle, position) == RowMotion && offsetof(Particle, velocity) == RowMotion + 12);
static_assert(offsetof(Particle, pushAcceleration) == RowPush + 8 &&
              offsetof(Particle, phaseTime) == RowPush + 20);
static_assert(offsetof(Particle, phaseTimeLeft) == RowLife && offsetof(Particle, drawSize) == RowLife + 4);
static_assert(offsetof(Particle, radius) == RowLife + 8 && offsetof(Particle, rotation) == RowLife + 12);

// The flag bytes that say whether a particle moves: on the mesh in the word at RowPlace, on a bone and held
// in the word at RowPlace + 8 (the bytes as they lie in memory, little-endian words).
constexpr std::size_t RowPlace = 136;
static_assert(offsetof(Particle, onMesh) == RowPlace && offsetof(Particle, onBone) == RowPlace + 9 &&
              offsetof(Particle, held) == RowPlace + 11 && sizeof(Particle) >= RowPlace + 16);
static_assert(sizeof(Particle::onMesh) == 1 && sizeof(Particle::onBone) == 1 && sizeof(Particle::held) == 1);
constexpr int OnMeshByte = 0xFF;
constexpr int OnBoneByte = 0xFF00;
constexpr int HeldByte = static_cast<int>(0xFF000000u);

// Field-major lanes of four records' row: a[k] = field k of the four records.
struct Fields {
    __m128 a[4];
};

Fields Gather(const Particle* r, std::size_t offset) {
    Fields f{{LoadRow(r[0], offset), LoadRow(r[1], offset), LoadRow(r[2], offset), LoadRow(r[3], offset)}};
    _MM_TRANSPOSE4_PS(f.a[0], f.a[1], f.a[2], f.a[3]);
    return f;
}

// A run's fields after its other steps: position x, y, z, velocity x; velocity y, z, push acceleration x, y;
// push acceleration z; radius.
struct RunFields {
    Fields motion, push;
    __m128 az, radius;
};

void Scatter(Particle* r, std::size_t offset, Fields f) {
    _MM_TRANSPOSE4_PS(f.a[0], f.a[1], f.a[2], f.a[3]);
    for (int k = 0; k < 4; ++k)
        StoreRow(r[k], offset, f.a[k]);
}

// Push acceleration z and phase time: two floats of each record, side by side.
struct PhaseTimes {
    __m128 az;
    __m128 time;
};

PhaseTimes GatherPhaseTimes(const Particle* r) {
    const auto pair = [](const Particle& p) {
        return reinterpret_cast<const double*>(&p.pushAcceleration.z);
    };
    const __m128 front =
        _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(pair(r[0]))), reinterpret_cast<const __m64*>(pair(r[1])));
    const __m128 back =
        _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(pair(r[2]))), reinterpret_cast<const __m64*>(pair(r[3])));
    return {_mm_shuffle_ps(front, back, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(front, back, _MM_SHUFFLE(3, 1, 3, 1))};
}

void ScatterPhaseTimes(Particle* r, const PhaseTimes& phase) {
    const auto pair = [](Particle& p) { return reinterpret_cast<__m64*>(&p.pushAcceleration.z); };
    const __m128 front = _mm_unpacklo_ps(phase.az, phase.time);
    const __m128 back = _mm_unpackhi_ps(phase.az, phase.time);
    _mm_storel_pi(pair(r[0]), front);
    _mm_storeh_pi(pair(r[1]), front);
    _mm_storel_pi(pair(r[2]), back);
    _mm_storeh_pi(pair(r[3]), back);
}

// Rotation's spin on four packed words: the top 16 bits move by the low 15, down when bit 15 is set.
__m128 SpinFour(__m128 rotation) {
    const __m128i word = _mm_castps_si128(rotation);
    const __m128i step = _mm_and_si128(word, _mm_set1_epi32(0x7FFF));
    const __m128i top = _mm_srli_epi32(word, 16);
    const __m128i down = _mm_cmpeq_epi32(_mm_and_si128(word, _mm_set1_epi32(0x8000)), _mm_set1_epi32(0x8000));
    const __m128i moved = _mm_or_si128(_mm_and_si128(down, _mm_sub_epi32(top, step)),
                                       _mm_andnot_si128(down, _mm_add_epi32(top, step)));
    return _mm_castsi128_ps(
        _mm_or_si128(_mm_slli_epi32(moved, 16), _mm_and_si128(word, _mm_set1_epi32(0xFFFF))));
}

#endif

#if defined(__SSE2__)

__m128 Wide(const GroupStep::Lanes& lanes) {
    return _mm_load_ps(lanes.v);
}

// What every run of a call reads of the step besides its lanes, read once a call: the records' stores could
// change it for all the compiler knows, so it would read it again for each run.
struct RunSettings {
    bool pushersOn;
    bool clearSprite;
    bool phaseClock;
    bool floor;
    bool flutter;
    std::uint32_t pusherCount;
};

// One run's step into slot `slot` (the runs before it taken), when the call may take runs at all.
[[gnu::always_inline]] inline int AddRun(PendingRuns& s, std::uint32_t slot, Particle* r,
                                         std::uint32_t firstIndex, const RunSettings& call) {
    const GroupStep& g = *s.step;
    Fields life = Gather(r, RowLife); // phase time left, draw size, radius, rotation
    const __m128 consumed = Wide(g.consumedLanes);
    if (_mm_movemask_ps(_mm_cmplt_ps(life.a[0], consumed)) != 0)
        return -1;                              // a life phase ends
    const Fields motion = Gather(r, RowMotion); // position x, y, z, velocity x
    if (call.pushersOn) {
        // The radial test of AnyPusherMayAct, the four particles against each point: the same
        // single-precision operations, so the same answers; four points at a time with 512-bit vectors, two
        // with 256-bit ones (the lanes past the list reach nowhere).
#if defined(__AVX512F__)
        const __m512 x = _mm512_broadcast_f32x4(motion.a[0]);
        const __m512 y = _mm512_broadcast_f32x4(motion.a[1]);
        __mmask16 may = 0;
        for (std::uint32_t j = 0; j < call.pusherCount; j += 4) {
            const __m512 dx = _mm512_sub_ps(x, _mm512_load_ps(g.pusherX[j].v));
            const __m512 dy = _mm512_sub_ps(y, _mm512_load_ps(g.pusherY[j].v));
            const __m512 d2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
            may |= _mm512_cmp_ps_mask(_mm512_load_ps(g.pusherReach[j].v), d2, _CMP_GE_OS);
        }
        if (may != 0)
            return -1;
#elif defined(__AVX__)
        const __m256 x = _mm256_broadcast_ps(&motion.a[0]);
        const __m256 y = _mm256_broadcast_ps(&motion.a[1]);
        __m256 may = _mm256_setzero_ps();
        for (std::uint32_t j = 0; j < call.pusherCount; j += 2) {
            const __m256 dx = _mm256_sub_ps(x, _mm256_load_ps(g.pusherX[j].v));
            const __m256 dy = _mm256_sub_ps(y, _mm256_load_ps(g.pusherY[j].v));
            const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
            may = _mm256_or_ps(may, _mm256_cmp_ps(_mm256_load_ps(g.pusherReach[j].v), d2, _CMP_GE_OS));
        }
        if (_mm256_movemask_ps(may) != 0)
            return -1;
#else
        __m128 may = _mm_setzero_ps();
        for (std::uint32_t j = 0; j < call.pusherCount; ++j) {
            const __m128 dx = _mm_sub_ps(motion.a[0], Wide(g.pusherX[j]));
            const __m128 dy = _mm_sub_ps(motion.a[1], Wide(g.pusherY[j]));
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            may = _mm_or_ps(may, _mm_cmpge_ps(Wide(g.pusherReach[j]), d2));
        }
        if (_mm_movemask_ps(may) != 0)
            return -1;
#endif
    }
    const std::uint32_t base = 4 * slot;
    PendingRuns::Run& run = s.runs[slot];
    run.records = r;
    run.firstIndex = firstIndex;
    // The particle's other steps, in their order: push and agitation decay, the life phase's time, the phase
    // clock, the spin; stored at once.
    PhaseTimes phase = GatherPhaseTimes(r);
    __m128& time = phase.time;
    Fields push = Gather(r, RowPush); // velocity y, z, push acceleration x, y
    if (call.pushersOn) {
        __m128& ax = push.a[2];
        __m128& ay = push.a[3];
        const __m128 pushing =
            _mm_or_ps(_mm_cmpneq_ps(ax, _mm_setzero_ps()), _mm_cmpneq_ps(ay, _mm_setzero_ps()));
        const __m128 decay = Wide(g.pushDecayLanes);
        ax = ScaledWhere(pushing, ax, decay);
        ay = ScaledWhere(pushing, ay, decay);
        phase.az = ScaledWhere(pushing, phase.az, decay);
        const __m128 agitated = _mm_cmpgt_ps(time, _mm_set1_ps(0.0001f));
        time = ScaledWhere(agitated, time, Wide(g.agitationLanes));
    }
    life.a[0] = _mm_sub_ps(life.a[0], consumed);
    if (call.phaseClock) // kept a branch (Opaque): without the clock a phase time keeps its bits
        time = Opaque(_mm_add_ps(time, consumed));
    life.a[3] = SpinFour(life.a[3]);
    Scatter(r, RowLife, life);
    ScatterPhaseTimes(r, phase);
    // Which of the four move and which the caller places (not held, on a bone or the mesh), from the flag
    // bytes as they lie: the words at RowPlace and RowPlace + 8 of each record, read four at a time.
    const __m128i place0 = _mm_castps_si128(LoadRow(r[0], RowPlace));
    const __m128i place1 = _mm_castps_si128(LoadRow(r[1], RowPlace));
    const __m128i place2 = _mm_castps_si128(LoadRow(r[2], RowPlace));
    const __m128i place3 = _mm_castps_si128(LoadRow(r[3], RowPlace));
    const __m128i meshWords =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(place0, place1), _mm_unpacklo_epi32(place2, place3));
    const __m128i boneWords =
        _mm_unpacklo_epi64(_mm_unpackhi_epi32(place0, place1), _mm_unpackhi_epi32(place2, place3));
    const __m128i zero = _mm_setzero_si128();
    const __m128i held = _mm_and_si128(boneWords, _mm_set1_epi32(HeldByte));
    const __m128i attached = _mm_or_si128(_mm_and_si128(meshWords, _mm_set1_epi32(OnMeshByte)),
                                          _mm_and_si128(boneWords, _mm_set1_epi32(OnBoneByte)));
    const __m128 moving = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_or_si128(held, attached), zero));
    const int placed = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(attached, zero), _mm_cmpeq_epi32(held, zero))));
    if (call.clearSprite)
        for (int lane = 0; lane < 4; ++lane) {
            Particle& p = r[lane];
            p.frameStepTime = 0.0;
            p.frameStepScaledTime = 0.0;
            p.tickFraction = 0.0;
        }
    // The motion reads the fields as they stand now from the run's lanes, unless the caller places particles
    // of the run in between: then the records hold them.
    run.placed = placed;
    PendingRuns::Lanes& lanes = s.lanes[slot];
    for (int q = 0; q < 4; ++q) {
        _mm_store_ps(lanes.motion[q], motion.a[q]);
        _mm_store_ps(lanes.push[q], push.a[q]);
    }
    _mm_store_ps(lanes.az, phase.az);
    _mm_store_ps(lanes.radius, life.a[2]);
    if (placed != 0)
        Scatter(r, RowPush, push);
    _mm_store_ps(s.moving + base, moving);
    // What the flutter is worked out from (MoveRuns, for every run at once): the phase time after those
    // steps, the period and the spread of the particle's variation byte, and whether it may flutter now
    // (moving, not below the floor). Without flutter no lane flutters (no valid period).
    const std::uint32_t at = firstIndex & 255u;
    __m128 now = moving;
    if (call.floor)
        now = _mm_andnot_ps(_mm_cmpgt_ps(Wide(g.floorLanes), _mm_sub_ps(motion.a[2], life.a[2])), now);
    _mm_store_ps(s.flutter.time + base, time);
    _mm_store_ps(s.flutter.period + base,
                 call.flutter ? _mm_add_ps(Wide(g.periodLow),
                                           _mm_mul_ps(Wide(g.periodSpan),
                                                      _mm_loadu_ps(MotionTerms::SpreadByIndex.data() + at)))
                              : _mm_setzero_ps());
    _mm_store_ps(s.flutter.fraction + base, _mm_loadu_ps(MotionTerms::FractionByIndex.data() + at));
    _mm_store_ps(reinterpret_cast<float*>(s.flutter.now + base), now);
    return placed;
}

// FourParticleRuns::Add: AddRun on consecutive runs in one call.
std::uint32_t AddRuns(PendingRuns& s, Particle* r, std::uint32_t firstIndex, std::uint32_t count,
                      int& placed) {
    placed = 0;
    if (count == 0 || s.count == FourParticleRuns::Capacity)
        return 0;
    // A step that runs cannot take (the spin drag, a pusher that is not radial) takes none; nor does a run
    // that does not start at a multiple of four.
    const GroupStep& g = *s.step;
    const StepFlags& f = s.context->flags;
    if (f.spinDrag || firstIndex % 4 != 0 || (g.pushersOn && !(g.reach && g.radialOnly))) {
        placed = -1;
        return 0;
    }
    const RunSettings settings{g.pushersOn,  g.clearSprite,  g.phaseClock,
                               f.floor != 0, f.flutter != 0, g.pushersOn ? g.reach->count : 0u};
    std::uint32_t slot = s.count;
    std::uint32_t added = 0;
    while (added < count && slot < FourParticleRuns::Capacity) {
        placed = AddRun(s, slot, r + 4 * added, firstIndex + 4 * added, settings);
        if (placed < 0)
            break;
        ++slot;
        ++added;
        if (placed != 0)
            break;
    }
    s.count = slot;
    return added;
}

#if defined(__AVX__)

__m256 Pair(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// Two runs' fields side by side: run k in the low half, run k + 1 in the high half.
struct PairFields {
    __m256 a[4];
};

// Writes each half back to its run's records as Scatter does: a 4 x 4 transpose in each half.
void ScatterPair(Particle* low, Particle* high, std::size_t offset, PairFields f) {
    const __m256 t0 = _mm256_unpacklo_ps(f.a[0], f.a[1]);
    const __m256 t1 = _mm256_unpacklo_ps(f.a[2], f.a[3]);
    const __m256 t2 = _mm256_unpackhi_ps(f.a[0], f.a[1]);
    const __m256 t3 = _mm256_unpackhi_ps(f.a[2], f.a[3]);
    const auto low64 = [](__m256 a, __m256 b) {
        return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    };
    const auto high64 = [](__m256 a, __m256 b) {
        return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    };
    const __m256 rows[4] = {low64(t0, t1), high64(t0, t1), low64(t2, t3), high64(t2, t3)};
    for (int q = 0; q < 4; ++q) {
        StoreRow(low[q], offset, _mm256_castps256_ps128(rows[q]));
        StoreRow(high[q], offset, _mm256_extractf128_ps(rows[q], 1));
    }
}

#endif

// The runs a vector of F holds side by side: one in 128-bit vectors, two in 256-bit ones (run k in the low
// half).
template <class F> constexpr std::uint32_t RunsIn = sizeof(F) / sizeof(__m128);

// The four lanes of run k (low) and, in 256-bit vectors, of run k + 1 (high) side by side in one vector.
template <class F> [[gnu::always_inline]] inline F Joined(__m128 low, [[maybe_unused]] __m128 high) {
    if constexpr (RunsIn<F> == 1)
        return low;
#if defined(__AVX__)
    else
        return Pair(low, high);
#endif
}

// A value of the step (four equal lanes) across the vector.
template <class F> [[gnu::always_inline]] inline F StepLanes(const GroupStep::Lanes& lanes) {
    if constexpr (RunsIn<F> == 1)
        return _mm_load_ps(lanes.v);
#if defined(__AVX__)
    else
        return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(lanes.v));
#endif
}

// One constant across the vector.
template <class F> [[gnu::always_inline]] inline F Splat(float value) {
    return StepLanes<F>(GroupStep::Lanes{{value, value, value, value}});
}

// The sign bit of each lane, lane k as bit k.
[[gnu::always_inline]] inline int SignBits(__m128 lanes) {
    return _mm_movemask_ps(lanes);
}
#if defined(__AVX__)
[[gnu::always_inline]] inline int SignBits(__m256 lanes) {
    return _mm256_movemask_ps(lanes);
}
#endif

// The motion of runs k .. k + RunsIn<F> - 1 (one run in 128-bit vectors, two in 256-bit ones: the same
// operations on every lane): link hands the force's z on, fieldsOf reads a run's fields, stepKilled steps its
// killed particles alone.
template <class F, class Link, class FieldsOf, class StepKilled>
[[gnu::always_inline]] inline void MoveRuns(PendingRuns& s, std::uint32_t k, Link& link,
                                            const FieldsOf& fieldsOf, const StepKilled& stepKilled) {
    using I = Math::MaskLanes<F>;
    constexpr std::uint32_t runs = RunsIn<F>;
    const GroupStep& g = *s.step;
    const StepFlags& f = s.context->flags;
    const std::uint32_t base = 4 * k;
    const auto fourLinks = [&](std::uint32_t at) __attribute__((always_inline)) {
        const __m128 z0 = link(at), z1 = link(at + 1), z2 = link(at + 2), z3 = link(at + 3);
        return _mm_movelh_ps(_mm_unpacklo_ps(z0, z1), _mm_unpacklo_ps(z2, z3));
    };
    const __m128 zLow = fourLinks(base);
    const __m128 zHigh = runs == 2 ? fourLinks(base + 4) : zLow;
    _mm_store_ps(s.zAfter + base, zLow);
    if (runs == 2)
        _mm_store_ps(s.zAfter + base + 4, zHigh);
    const F ez = Joined<F>(zLow, zHigh);
    const RunFields low = fieldsOf(k);
    const RunFields high = runs == 2 ? fieldsOf(k + 1) : low;
    F motion[4], push[4]; // position x, y, z, velocity x; velocity y, z, push acceleration x, y
    for (int q = 0; q < 4; ++q) {
        motion[q] = Joined<F>(low.motion.a[q], high.motion.a[q]);
        push[q] = Joined<F>(low.push.a[q], high.push.a[q]);
    }
    const F az = Joined<F>(low.az, high.az);
    const F radius = Joined<F>(low.radius, high.radius);
    const I moving = LoadLanes<I>(s.moving + base);
    F px = motion[0], py = motion[1], pz = motion[2];
    F vx = motion[3], vy = push[0], vz = push[1];
    if (f.flutter) {
        const I now = LoadLanes<I>(s.flutter.now + base);
        const F amplitude = LoadLanes<F>(s.flutter.amplitude + base);
        const auto acrossY = [&](std::uint32_t run) {
            return LoadLanes<__m128>(MotionTerms::AcrossYByIndex.data() + (s.runs[run].firstIndex & 255u));
        };
        const I across = (I)Joined<F>(acrossY(k), acrossY(k + runs - 1));
        vx = Math::SelectLanes<F>(~across & now, amplitude, vx);
        vy = Math::SelectLanes<F>(across & now, amplitude, vy);
    }
    if (f.acceleration) {
        const F pushStep = Splat<F>(MotionTerms::PushStep);
        px = px + push[2] * pushStep;
        py = py + push[3] * pushStep;
        pz = pz + az * pushStep;
    }
    const F ex = StepLanes<F>(g.forceX);
    const F ey = StepLanes<F>(g.forceY);
    const F forceScale = StepLanes<F>(g.forceScale);
    if (f.wind) {
        const F windScale = StepLanes<F>(g.windScale);
        px = px + ex * windScale;
        py = py + ey * windScale;
        pz = pz + ez * windScale;
    }
    const F substep = Splat<F>(SubstepSeconds);
    px = px + vx * substep;
    py = py + vy * substep;
    pz = pz + vz * substep;
    // The floor, else the ceiling, else the force; the flags are the same for every particle of the step.
    I onFloor{};
    I onCeiling{};
    F vzFree = vz + ez * forceScale;
    if (f.floor) {
        const F floorV = StepLanes<F>(g.floorLanes);
        onFloor = pz - radius < floorV;
        const F floorZ = f.radiusOffset ? floorV + radius : floorV;
        vzFree = Math::SelectLanes<F>(onFloor, StepLanes<F>(g.floorBounce) * vz, vzFree);
        pz = Math::SelectLanes<F>(onFloor, floorZ, pz);
    }
    if (f.ceiling) {
        const F ceilingV = StepLanes<F>(g.ceilingLanes);
        onCeiling = ~onFloor & (ceilingV < pz + radius);
        const F ceilingZ = f.radiusOffset ? ceilingV - radius : ceilingV;
        vzFree = Math::SelectLanes<F>(onCeiling, StepLanes<F>(g.ceilingBounce) * vz, vzFree);
        pz = Math::SelectLanes<F>(onCeiling, ceilingZ, pz);
    }
    vz = vzFree;
    const I hit = onFloor | onCeiling;
    // Opaque: the choice stays apart from the sum, which, folded into adding the force or -0, would quiet a
    // signalling NaN in the speed across of what bounces (AVX's lanes did).
    vx = Math::SelectLanes<F>(hit, vx, Opaque(vx + ex * forceScale));
    vy = Math::SelectLanes<F>(hit, vy, Opaque(vy + ey * forceScale));
    if (f.drag) {
        const F drag = StepLanes<F>(g.dragLanes);
        vx = vx * drag;
        vy = vy * drag;
        vz = vz * drag;
    }
    I kills{};
    if (f.floorKills)
        kills = onFloor;
    if (f.ceilingKills)
        kills = kills | onCeiling;
    const int killed = SignBits((F)(kills & moving));
    // A particle that moves and is not killed takes the motion; the others keep theirs (a killed one steps
    // alone, from its state after its other steps).
    const I takes = ~kills & moving;
    motion[0] = Math::SelectLanes<F>(takes, px, motion[0]);
    motion[1] = Math::SelectLanes<F>(takes, py, motion[1]);
    motion[2] = Math::SelectLanes<F>(takes, pz, motion[2]);
    motion[3] = Math::SelectLanes<F>(takes, vx, motion[3]);
    push[0] = Math::SelectLanes<F>(takes, vy, push[0]);
    push[1] = Math::SelectLanes<F>(takes, vz, push[1]);
    if constexpr (runs == 1) {
        Particle* r = s.runs[k].records;
        Scatter(r, RowMotion, {{motion[0], motion[1], motion[2], motion[3]}});
        Scatter(r, RowPush, {{push[0], push[1], push[2], push[3]}});
    }
#if defined(__AVX__)
    else {
        Particle* low = s.runs[k].records;
        Particle* high = s.runs[k + 1].records;
        ScatterPair(low, high, RowMotion, {{motion[0], motion[1], motion[2], motion[3]}});
        ScatterPair(low, high, RowPush, {{push[0], push[1], push[2], push[3]}});
    }
#endif
    for (std::uint32_t j = 0; j < runs; ++j)
        stepKilled(k + j, (killed >> (4 * j)) & 15);
}

// Moving the runs, with the flutter worked out by the given width.
template <void (*WorkOut)(FlutterLanes&, std::uint32_t)> void MoveRunsWith(PendingRuns& s) {
    const std::uint32_t n = std::exchange(s.count, 0u);
    const MotionContext& c = *s.context;
    // The flutter of every particle added, at once and as wide as the processor allows (without flutter no
    // lane has a valid period, so none flutters).
    WorkOut(s.flutter, 4 * n);
    // The force's z is handed on in index order, a run's four links at the start of its motion, so the links
    // of the next run wait on nothing but the last one and overlap this run's motion: a particle that
    // flutters now multiplies it by its factor and flips its sign, the others keep it.
    // A link is one multiplication on the chain: a particle that flutters now multiplies z by its factor with
    // the sign flip taken into it, the others by 1. With z finite that is the product and the flip apart, bit
    // for bit (a product's sign is the operands' and its magnitude rounds alike either way; |factor| <= 1
    // keeps z finite), and 1 keeps z. A z that starts infinite flips the product (a factor of 0 gives a NaN
    // whose sign the flip then sets), and one that starts as a NaN takes the choice between the two, which
    // keeps a signaling NaN where a multiplication by 1 would quiet it.
    __m128 z = _mm_load_ss(&s.force->z);
    const bool startsNaN = s.force->z != s.force->z;
    // The builtin, not std::isfinite: an unoptimised build would lend a weak copy of that compiled here.
    const bool startsFinite = __builtin_isfinite(s.force->z);
    const __m128 one = _mm_set1_ps(1.0f);
    s.zStart = s.force->z;
    const auto link = [&](std::uint32_t k) __attribute__((always_inline)) {
        if (startsFinite) {
            z = _mm_mul_ss(z, _mm_load_ss(s.flutter.link + k));
            return z;
        }
        const __m128 mask = _mm_load_ss(reinterpret_cast<const float*>(s.flutter.now + k));
        const __m128 factor = _mm_load_ss(s.flutter.factor + k);
        const __m128 flip = _mm_load_ss(s.flutter.flip + k);
        if (startsNaN) {
            const __m128 turned = _mm_xor_ps(_mm_mul_ss(factor, z), flip);
            z = _mm_or_ps(_mm_and_ps(mask, turned), _mm_andnot_ps(mask, z));
        } else {
            z = _mm_xor_ps(_mm_mul_ps(z, Select(mask, factor, one)), _mm_and_ps(mask, flip));
        }
        return z;
    };
    // A run's fields after its other steps: from its lanes, or from its records where the caller placed
    // particles of it.
    const auto fieldsOf = [&](std::uint32_t k) {
        const Particle* r = s.runs[k].records;
        RunFields run;
        if (s.runs[k].placed == 0) {
            const PendingRuns::Lanes& lanes = s.lanes[k];
            for (int q = 0; q < 4; ++q) {
                run.motion.a[q] = _mm_load_ps(lanes.motion[q]);
                run.push.a[q] = _mm_load_ps(lanes.push[q]);
            }
            run.az = _mm_load_ps(lanes.az);
            run.radius = _mm_load_ps(lanes.radius);
        } else {
            run.motion = Gather(r, RowMotion);
            run.push = Gather(r, RowPush);
            run.az = GatherPhaseTimes(r).az;
            run.radius = _mm_setr_ps(r[0].radius, r[1].radius, r[2].radius, r[3].radius);
        }
        return run;
    };
    // A particle the floor or the ceiling kills steps alone, from its state after its other steps.
    const auto stepKilled = [&](std::uint32_t k, int killed) {
        const PendingRuns::Run& run = s.runs[k];
        const std::uint32_t base = 4 * k;
        for (int lane = 0; killed && lane < 4; ++lane)
            if ((killed >> lane) & 1)
                StepAlone(run.records[lane], c, Variation(run.firstIndex + static_cast<std::uint32_t>(lane)),
                          *s.force, base + lane == 0 ? s.zStart : s.zAfter[base + lane - 1],
                          {s.flutter.sines[base + lane], s.flutter.valid[base + lane] != 0});
    };
    std::uint32_t k = 0;
#if defined(__AVX__)
    // Two runs at a time, one in each half of 256-bit vectors: the same operations on each lane.
    for (; k + 2 <= n; k += 2)
        MoveRuns<__m256>(s, k, link, fieldsOf, stepKilled);
#endif
    for (; k < n; ++k)
        MoveRuns<__m128>(s, k, link, fieldsOf, stepKilled);
    _mm_store_ss(&s.force->z, z);
}

#endif

} // namespace
} // namespace Engine::FX::Particles
