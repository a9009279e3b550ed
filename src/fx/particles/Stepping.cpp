#include "fx/particles/Stepping.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "fx/Particles.h"
#include "fx/SoundSlots.h"
#include "fx/particles/Draws.h"
#include "fx/particles/Emit.h"
#include "fx/particles/MotionBatch.h"
#include "fx/particles/Shapes.h"
#include "fx/particles/StepOperations.h"
#include "world/components/wind/Wind.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace Engine::FX::Particles {
namespace {

constexpr double ThrottlePeriod = 1.0 / 30.0;
constexpr double PeriodSlack = 1e-10;
constexpr float AngleStepsPerRadian = 162.97466f;
constexpr float SpinStepsPerRadian = 10430.378f;
constexpr float SpiralCapture = 0.3926991f; // pi / 8
constexpr float PullCaptureSquared = 0.1f;
constexpr std::uint32_t LevelOfDetailOff = 0x18000000u;

bool IsLaterGame() {
    return Core::CurrentGame() != 0;
}

std::uint8_t FrameCount(const Definition& d) {
    return static_cast<std::uint8_t>(d.gridColumns * d.gridRows);
}

int SpriteMode(const Definition& d) {
    if (d.flagsB & 4u)
        return SpritePingPong;
    if (d.flagsB & 2u)
        return SpriteRandom;
    if (d.flagsB & 1u)
        return SpriteLoop;
    return SpriteHold;
}

// The particle is captured by a field: it skips its life from fade-in, else it
// fades out.
void Capture(Particle& p) {
    if (p.phase == PhaseFadeIn)
        p.skipLife = 1;
    else
        p.phase = PhaseFadeOut;
}

Math::Vec3 Anchor(const ForceFieldBlock& f) {
    return f.frame.Translation();
}

const vur::ziz::GameObject* CentreObject(const ForceFieldBlock& f) {
    return f.centre ? World::Objects::LivePointer(static_cast<const vur::ziz::GameObject*>(f.centre->object))
                    : nullptr;
}

// The packed rotation's top 16 bits moved by its low 15 bits (down when bit 15
// is set).
std::uint32_t Spin(std::uint32_t rotation) {
    const std::uint32_t step = rotation & 0x7FFFu;
    const std::uint32_t top = rotation >> 16;
    const std::uint32_t moved = (rotation & 0x8000u) ? top - step : top + step;
    return (moved << 16) | (rotation & 0xFFFFu);
}

float BaseHeight(const vur::ziz::GameObject& object, const Definition& d, const Instance& instance,
                 bool isFirst) {
    if (!IsLaterGame() || !(d.flagsB & (1u << 15)))
        return 0.0f;
    float base = object.worldTransform.matrix.m[3][2];
    if (isFirst)
        return base;
    if (instance.triggerValue != 0.0f)
        return instance.triggerValue;
    const vur::ziz::GameObject* source =
        instance.source
            ? World::Objects::LivePointer(static_cast<const vur::ziz::GameObject*>(instance.source->object))
            : nullptr;
    if (source)
        return source->worldTransform.matrix.m[3][2];
    if (instance.hasTransform)
        base = instance.transform.m[3][2];
    return base;
}

// DecayFactor of the inputs last asked for again: every instance of a system asks with the same ones in a
// step, and the factor is a pure function of them.
struct DecayMemo {
    std::uint32_t base = 0;
    std::uint32_t time = 0;
    float factor = 1.0f;
    bool set = false;
};

float RememberedDecay(DecayMemo& memo, float a, float t) {
    const auto base = std::bit_cast<std::uint32_t>(a);
    const auto time = std::bit_cast<std::uint32_t>(t);
    if (!memo.set || memo.base != base || memo.time != time)
        memo = {base, time, DecayFactor(a, t), true};
    return memo.factor;
}

// What the sprite step does to every particle of a step: nothing (the times are not finite or the step is
// not positive), clearing the particle's timers (a sheet of fewer than 2 frames) or animating it.
enum class SpriteStep { None, Clear, Animate };

SpriteStep SpriteStepOf(const Definition& d, const StepTimes& times) {
    if (!std::isfinite(times.stepSeconds) || !std::isfinite(times.frameTime) || !(times.stepSeconds > 0.0))
        return SpriteStep::None;
    return FrameCount(d) < 2 ? SpriteStep::Clear : SpriteStep::Animate;
}

void StepSprite(Particle& p, const Definition& d, const StepTimes& times, SpriteStep kind) {
    if (kind == SpriteStep::None)
        return;
    if (kind == SpriteStep::Clear) {
        p.frameStepTime = 0.0;
        p.frameStepScaledTime = 0.0;
        p.tickFraction = 0.0;
        return;
    }
    const double c = std::fabs(static_cast<double>(times.frameTime)) / times.stepSeconds;
    const SpriteSheet sheet{d.gridColumns, d.gridRows, d.gridHold};
    double remaining = times.stepSeconds;
    while (remaining > 0.0) {
        const double m = std::max(std::min(ThrottlePeriod - p.frameStepTime, remaining), 0.0);
        p.frameStepTime += m;
        p.frameStepScaledTime += m * c;
        if (p.frameStepTime + PeriodSlack >= ThrottlePeriod) {
            StepSpriteFrame(p, sheet, SpriteMode(d), static_cast<float>(p.frameStepScaledTime));
            p.frameStepTime = 0.0;
            p.frameStepScaledTime = 0.0;
        } else if (m == 0.0) {
            break;
        }
        remaining -= m;
    }
}

// What the rotation step does for every particle of a definition.
struct RotationSteps {
    bool flutter = false;   // primary bit 12: the angle follows the flutter
    bool phaseSpin = false; // later games, extended bit 7: the flutter angle also turns by the phase time
    bool extra = false;     // primary bit 28: the side entry's two rotations spin too
    float amplitude = 0.0f; // the first rotation's maximum angle

    explicit RotationSteps(const Definition& d)
        : flutter((d.flagsA & (1u << 12)) != 0), phaseSpin(IsLaterGame() && (d.flagsB & (1u << 7))),
          extra((d.flagsA & (1u << 28)) != 0), amplitude(d.motion.rotations[0].angleMax) {}
};

void StepRotation(Particle& p, RotationEntry* entry, const RotationSteps& steps, const MotionContext& motion,
                  std::uint8_t variation) {
    float angle = 0.0f;
    if (steps.flutter && !p.held && FlutterPhase(p, motion, variation, angle)) {
        const std::uint32_t packed =
            WrapToUInt32(Math::FastCos(angle) * steps.amplitude * AngleStepsPerRadian) << 22;
        p.rotation = packed == 0 ? 0x10000u : packed;
        if (steps.phaseSpin) {
            const double low = static_cast<double>(p.rotation & 0xFFFFu) * 6.283185307179586 / 65536.0;
            const std::uint32_t grow =
                WrapToUInt32((low - static_cast<double>(p.phaseTime)) * SpinStepsPerRadian);
            p.rotation = (((p.rotation >> 16) + grow) << 16) | (p.rotation & 0xFFFFu);
        }
    }
    p.rotation = Spin(p.rotation);
    if (steps.extra && entry) {
        entry->rotations[0] = Spin(entry->rotations[0]);
        entry->rotations[1] = Spin(entry->rotations[1]);
    }
}

struct SoundTarget {
    const vur::ziz::GameObject* object;
    const Definition* definition;
};

void FloorKillSound(void* user, const Math::Vec3& position) {
    const auto* target = static_cast<const SoundTarget*>(user);
    PlayParticleSound(target->object, *target->definition, position);
}

struct MotionStep {
    vur::ziz::GameObject* object;
    const Definition& d;
    Instance& instance;
    const EmissionContext& context;
    const MotionContext& motion;
    Math::Vec3& force;
    bool forceField;
    std::int32_t count;
    float consumed;
    const StepTimes& times;
};

// One particle's motion: a held particle stays, one on a bone or the mesh takes its point, the first game's
// force field moves the others when it is on, else the substeps of StepMotion with the flutter sine given.
[[gnu::always_inline]] inline void MoveParticle(const MotionStep& step, Particle& p, std::uint8_t variation,
                                                const FlutterSine& flutter) {
    const Definition& d = step.d;
    if (p.held)
        return;
    if (p.onBone) {
        p.position = SampleBonePoint(p, step.context.source);
    } else if (p.onMesh) {
        p.position = SampleMeshPoint(p, step.context, (d.flagsA & (1u << 24)) != 0, nullptr);
    } else if (step.forceField) {
        switch (d.forceField.type) {
        case 1:
            SpiralField(p, d, step.consumed);
            break;
        case 2:
            PullField(p, d);
            break;
        case 3:
            LorenzField(p, d, *step.object, step.times.signedFrameTime);
            break;
        default:
            break;
        }
    } else {
        for (std::int32_t k = 0; k < step.count; ++k)
            StepMotion(p, step.motion, variation, step.force, flutter);
    }
}

// Every particle of the instance in index order, the flutter sines of a batch worked out first in a loop
// whose particles do not wait on one another.
void MoveFlutteringParticles(const MotionStep& step) {
    constexpr std::uint32_t Batch = MotionRunLength;
    float sines[Batch];
    bool flutters[Batch];
    Instance& instance = step.instance;
    const std::uint32_t n = instance.slots.count;
    for (std::uint32_t first = 0; first < n; first += Batch) {
        const std::uint32_t end = std::min(n, first + Batch);
        FlutterAnglesOf(&instance.slots.At(first), first, end - first, step.motion, sines, flutters);
        Math::FastSinMany(sines, sines, end - first);
        if (step.count == 1) {
            // One substep: the particles on a bone or the mesh take their points, the others move as a run.
            for (std::uint32_t i = first; i < end; ++i) {
                Particle& p = instance.slots.At(i);
                if (!p.held && (p.onBone || p.onMesh))
                    MoveParticle(step, p, static_cast<std::uint8_t>(i * 37u), {});
            }
            StepMotionRun(&instance.slots.At(first), first, end - first, step.motion, sines, flutters,
                          step.force);
            continue;
        }
        for (std::uint32_t i = first; i < end; ++i)
            MoveParticle(step, instance.slots.At(i), static_cast<std::uint8_t>(i * 37u),
                         {sines[i - first], flutters[i - first]});
    }
}

} // namespace

bool StepsDirectly(const Definition& d) {
    if (FrameCount(d) != 0 || (d.flagsA & (1u << 21)))
        return true;
    const float total = d.timing.fadeInMax + d.timing.lifeMax + d.timing.fadeOutMax;
    const float g = 2.0f / total;
    return 2.0f * g <= std::fabs(d.shape.speedMin) + std::fabs(d.shape.speedMax) ||
           g <= Math::Length3(d.motion.gravity);
}

void StepSystem(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime, Definition& d,
                const EmissionContext& context, std::uint8_t level, const StepTimes& times) {
    if (!object || !runtime)
        return;
    Runtime& r = *runtime;
    if (StepsDirectly(d)) {
        const double t = std::exchange(r.throttleTime, 0.0);
        const double s = std::exchange(r.throttleScaledTime, 0.0);
        StepFrame(object, runtime, d, context, level,
                  {static_cast<float>(s + times.frameTime), t + times.stepSeconds, times.signedFrameTime});
        return;
    }
    const double ratio = static_cast<double>(times.frameTime) / times.stepSeconds;
    double remaining = times.stepSeconds;
    while (remaining > 0.0) {
        const double before = r.throttleTime;
        const double m = std::min(ThrottlePeriod - before, remaining);
        r.throttleTime += m;
        r.throttleScaledTime += m * ratio;
        if (before + m + PeriodSlack < ThrottlePeriod)
            return;
        const float gathered = static_cast<float>(r.throttleScaledTime);
        r.throttleTime = 0.0;
        r.throttleScaledTime = 0.0;
        StepFrame(object, runtime, d, context, level, {gathered, ThrottlePeriod, times.signedFrameTime});
        if (!r.live || !d.Flag(FlagByte::Emitting))
            return;
        remaining -= m;
    }
}

void StepFrame(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime, Definition& d,
               const EmissionContext& context, std::uint8_t level, const StepTimes& times) {
    if (!object || !runtime)
        return;
    Math::Vec3 force = d.motion.gravity;
    float wind = d.motion.windFactor;
    if (const World::Rewind::Clock* clock = World::Rewind::Current();
        clock && clock->state >= 3 && clock->state <= 5)
        wind = -wind;
    Math::Vec3 blowing;
    if (wind != 0.0f && Wind::ForceAt(*object, blowing))
        force = force + blowing * wind;
    float substep = SubstepSeconds;
    if (IsLaterGame() && (d.flagsB & (1u << 11)) && !(object->stateWord & LevelOfDetailOff))
        substep = std::max(d.minimumRateFactor, static_cast<float>(level) / 255.0f) * SubstepSeconds;
    {
        const InstanceSnapshot snapshot(runtime);
        for (std::size_t i = 0; i < snapshot.size(); ++i)
            if (Instance* instance = snapshot.Live(i)) {
                const bool first =
                    !runtime->instances.empty() && runtime->instances.front().get() == instance;
                StepInstance(*runtime, object, d, *instance, first, context, force, substep, times);
            }
    }
    bool finished = true;
    if (d.Flag(FlagByte::Emitting)) {
        for (const auto& instance : runtime->instances) {
            const bool attached =
                d.Flag(FlagByte::SourceAttached) && (!IsLaterGame() || instance->retireMark);
            const bool done = instance->slots.count == 0 &&
                              (d.Flag(FlagByte::BudgetLimited) ? instance->emission.budget == 0 : attached);
            finished = finished && done;
        }
    }
    if (finished)
        object->effectFinished = 1;
}

void StepInstance(Runtime& runtime, vur::ziz::GameObject* object, Definition& d, Instance& instance,
                  bool isFirst, const EmissionContext& context, Math::Vec3& force, float substep,
                  const StepTimes& times) {
    const float acc = instance.stepAccumulator + times.frameTime;
    if (!instance.slots.allocated || !std::isfinite(acc))
        return;
    const double scaled =
        std::clamp(std::trunc(static_cast<double>(acc) * 60.0), -2147483648.0, 2147483647.0);
    const auto n = static_cast<std::int32_t>(scaled);
    instance.stepAccumulator = acc - static_cast<float>(n) * SubstepSeconds;
    if (n >= 0)
        StepParticles(object, d, instance, isFirst, context, force, substep, n,
                      static_cast<float>(n) * SubstepSeconds, times);
    const bool later = IsLaterGame();
    // The later games keep no pusher points past a step; the list keeps its storage, so the points the water
    // appends every step (at most six) are no allocation a step.
    if (later && (d.flagsB & (1u << 7)))
        instance.pushers.clear();
    if (instance.slots.count > 0)
        return;
    const auto refill = [&] { instance.emission.budget = runtime.particlesPerInstance; };
    if (instance.emission.budget == 0) {
        instance.Reset();
        if (d.StopWhenSpent() && runtime.instanceCapacity == 1) {
            d.SetFlag(FlagByte::Emitting, false);
            refill();
        }
    }
    const bool attached = d.Flag(FlagByte::SourceAttached) && (!later || instance.retireMark);
    const float rate = later ? d.baseRate : d.effectiveRate;
    const bool keepsEmitting = !d.Flag(FlagByte::BudgetLimited) && rate > 0.0f && !attached;
    if (d.StopRequest() && runtime.instanceCapacity == 1 && !keepsEmitting) {
        instance.Reset();
        d.SetFlag(FlagByte::Emitting, false);
        d.flagBytesB[1] = 0;
        refill();
    }
}

void StepParticles(vur::ziz::GameObject* object, Definition& d, Instance& instance, bool isFirst,
                   const EmissionContext& context, Math::Vec3& force, float substep, std::int32_t count,
                   float consumed, const StepTimes& times) {
    const bool later = IsLaterGame();
    const float base = BaseHeight(*object, d, instance, isFirst);
    const FlagWords words{d.flagsA, d.flagsB, !later};
    SoundTarget sound{object, &d};
    MotionContext motion;
    motion.flags = DecodeStepFlags(words);
    motion.parameters = &d.motion;
    motion.floor = base + d.motion.floorOffset;
    motion.ceiling = base + d.motion.ceilingOffset;
    motion.forceScale = substep;
    motion.floorKillSound = &FloorKillSound;
    motion.user = &sound;
    PusherContext pushers;
    pushers.forceFadeOut = words.Extended(8);
    pushers.cap1 = pushers.cap2 = INFINITY; // no record gives the caps
    pushers.scale = d.motion.flutterPeriodMax;
    pushers.timing = &d.timing;
    const ColorRecord colors = d.Colors();
    std::copy(std::begin(colors.minimum), std::end(colors.minimum), pushers.colors);
    pushers.colorFlags = DecodeColorFlags(words);
    const bool pushersOn = words.Extended(7);
    const PusherReach reach = pushersOn ? SummarisePushers(instance.pushers) : PusherReach{};
    pushers.reach = &reach;
    // The decay of the push and of the agitation over this step: the same for every particle.
    thread_local DecayMemo pushMemo;
    thread_local DecayMemo agitationMemo;
    const float pushDecay = pushersOn ? RememberedDecay(pushMemo, d.pushDecay, consumed) : 1.0f;
    const float agitationDecay =
        pushersOn ? RememberedDecay(agitationMemo, d.agitationDecay, consumed) : 1.0f;
    const PhaseEventTarget events{object, &d, consumed};
    const bool forceField = !later && d.Flag(FlagByte::ForceFieldOn);
    // Fluttering particles move after every particle's sprite, pushers, life and rotation. A particle's
    // motion reads and writes only itself and the force vector, which the motion loop still hands on in
    // index order, and a removal moves only particles not yet reached, so each particle keeps the index
    // (and variation byte) it had when it was stepped and every result is what stepping one particle at a
    // time gives; the flutter sines no longer wait on the other steps' chains. Without flutter, or when a
    // floor kill's sound may draw from the random sequence the life phases draw from, each particle moves
    // right after its other steps.
    const MotionStep step{object, d, instance, context, motion, force, forceField, count, consumed, times};
    const bool oneAtATime = !motion.flags.flutter || forceField || count <= 0 ||
                            (motion.flags.floorKills && d.soundEventId != 0xFFFFFFFFu);
    // What does not change from one particle to the next is decided once.
    const SpriteStep sprite = SpriteStepOf(d, times);
    const RotationSteps rotation(d);
    const bool phaseClock = later && (d.flagsB & (1u << 20));
    // With one substep of fluttering particles, and unless the sprite animates, the rotation follows the
    // flutter or the spin drag is on, each run of four particles (from an index that is a multiple of four)
    // takes its whole step at once when none of them meets a pusher or ends a life phase (FourParticleRuns:
    // their other steps at once, then the force's chain and the motion of up to sixteen runs together);
    // otherwise its particles step one after the other. Either way the results are those of each particle's
    // motion following its other steps before the next particle is touched.
    GroupStep group;
    group.clearSprite = sprite == SpriteStep::Clear;
    group.pushersOn = pushersOn;
    group.pushDecay = pushDecay;
    group.agitationDecay = agitationDecay;
    group.consumed = consumed;
    group.phaseClock = phaseClock;
    group.reach = &reach;
    group.radialOnly = reach.summarised;
    for (std::uint32_t k = 0; k < reach.count; ++k)
        group.radialOnly = group.radialOnly && reach.strength[k] > 0.0f;
    const bool grouped = count == 1 && motion.flags.flutter && !forceField && sprite != SpriteStep::Animate &&
                         !rotation.flutter && !motion.flags.spinDrag;
    if (grouped)
        PrepareGroupStep(group, motion, force);
    // Which particles a pusher may reach, from their positions before the step: a particle's position does
    // not change before its own motion. A removal hands the moved particle's answer on; a slot it frees, or
    // one past the mask, counts as reachable (ApplyPushers then makes its own test). Stepping in runs of four
    // makes the same test at each particle's step instead, from the same positions, and leaves the mask
    // unset.
    PusherReachMask mayPush;
    const bool reachMasked = pushersOn && !grouped;
    if (reachMasked)
        FillPusherReachMask(mayPush, reach, &instance.slots.At(0), instance.slots.count);
    // One particle's steps besides its motion; false when it dies (the last particle then takes its index).
    const auto stepOthers = [&](std::uint32_t i, Particle & p, std::uint8_t variation)
        __attribute__((always_inline)) {
        StepSprite(p, d, times, sprite);
        if (pushersOn) {
            if (p.pushAcceleration.x != 0.0f || p.pushAcceleration.y != 0.0f)
                p.pushAcceleration = p.pushAcceleration * pushDecay;
            if (p.phaseTime > 0.0001f)
                p.phaseTime *= agitationDecay;
            if (!reachMasked || mayPush.May(i))
                ApplyPushers(p, pushers, instance.pushers, consumed);
        }
        // A phase that does not end this step only loses the step's time (AdvanceLifePhase's last line).
        if (!(p.phaseTimeLeft < consumed)) {
            p.phaseTimeLeft -= consumed;
        } else if (!AdvanceLifePhase(p, d.timing, consumed, events)) {
            const std::uint32_t last = instance.slots.count - 1u;
            Emitter::RemoveParticle(instance.slots, i);
            if (reachMasked) {
                mayPush.Set(i, mayPush.May(last));
                mayPush.Set(last, true);
            }
            return false;
        }
        if (phaseClock)
            p.phaseTime += consumed;
        RotationEntry* entry = i < instance.slots.rotations.size() ? &instance.slots.rotations[i] : nullptr;
        StepRotation(p, entry, rotation, motion, variation);
        return true;
    };
    std::uint32_t i = 0;
    if (grouped) {
        FourParticleRuns runs(group, motion, force);
        std::uint32_t alone = 0; // the particles before this index step one at a time
        while (i < instance.slots.count) {
            if (i >= alone && i + 4 <= instance.slots.count) {
                if (runs.Full())
                    runs.Finish();
                Particle* run = &instance.slots.At(i);
                int placed = 0;
                const std::uint32_t added = runs.Add(run, i, (instance.slots.count - i) / 4, placed);
                if (rotation.extra)
                    for (std::uint32_t at = i; at < i + 4 * added && at < instance.slots.rotations.size();
                         ++at) {
                        RotationEntry& entry = instance.slots.rotations[at];
                        entry.rotations[0] = Spin(entry.rotations[0]);
                        entry.rotations[1] = Spin(entry.rotations[1]);
                    }
                i += 4 * added;
                if (placed > 0)
                    for (std::uint32_t k = 0; k < 4; ++k)
                        if ((placed >> k) & 1) {
                            const std::uint32_t at = i - 4 + k;
                            MoveParticle(step, instance.slots.At(at), static_cast<std::uint8_t>(at * 37u),
                                         {});
                        }
                if (placed >= 0)
                    continue;
                alone = i + 4;
            }
            runs.Finish(); // a particle stepped by itself follows the runs before it
            Particle& p = instance.slots.At(i);
            const auto variation = static_cast<std::uint8_t>(i * 37u);
            if (!stepOthers(i, p, variation))
                continue;
            MoveParticle(step, p, variation, FlutterSineOf(p, motion, variation));
            ++i;
        }
        runs.Finish();
        return;
    }
    while (i < instance.slots.count) {
        Particle& p = instance.slots.At(i);
        const auto variation = static_cast<std::uint8_t>(i * 37u);
        if (!stepOthers(i, p, variation))
            continue;
        if (oneAtATime)
            MoveParticle(step, p, variation,
                         motion.flags.flutter ? FlutterSineOf(p, motion, variation) : FlutterSine{});
        ++i;
    }
    if (!oneAtATime)
        MoveFlutteringParticles(step);
}

void SpiralField(Particle& p, const Definition& d, float dt) {
    const ForceFieldBlock& f = d.forceField;
    float& theta = SpiralAngle(p);
    if (!(theta > 0.0f))
        return;
    const vur::ziz::GameObject* centreObject = CentreObject(f);
    const Math::Vec3 centre = centreObject ? centreObject->worldTransform.matrix.Translation() : Anchor(f);
    const Math::Vec3 offset = p.position - centre;
    const float d2 = Math::Dot(offset, offset);
    theta -= 0.5f / d2 * dt * f.strength * 12.566371f;
    float& h = SpiralHeight(p);
    const float fall = dt * f.second;
    h = h > 0.0f ? std::max(0.0f, h - fall) : std::min(0.0f, h + fall);
    const float t = std::max(0.0f, theta);
    const float rho = t * SpiralScale(p);
    Math::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (f.useAxes || f.scaleAxes)
        for (int r = 0; r < 3; ++r)
            axes[r] = f.scaleAxes ? f.frame.Axis(r) * f.frame.m[r][3] : f.frame.Axis(r);
    p.position =
        Anchor(f) + axes[0] * (rho * Math::FastCos(t)) + axes[1] * (rho * Math::FastSin(t)) + axes[2] * h;
    if (theta < SpiralCapture)
        Capture(p);
}

void PullField(Particle& p, const Definition& d) {
    const ForceFieldBlock& f = d.forceField;
    const vur::ziz::GameObject* centreObject = CentreObject(f);
    const Math::Vec3 centre = centreObject ? centreObject->worldTransform.matrix.Translation() : Anchor(f);
    const Math::Vec3 c = centre - p.position;
    if (Math::Dot(c, c) < PullCaptureSquared)
        Capture(p);
    const Math::Vec3 axis = centreObject ? centreObject->worldTransform.matrix.Axis(2) : f.frame.Axis(2);
    p.position = p.position + axis * (Math::Dot(axis, c) * f.strength);
    p.position = p.position + c * f.second;
}

void LorenzField(Particle& p, const Definition& d, const vur::ziz::GameObject& object,
                 float signedFrameTime) {
    const ForceFieldBlock& f = d.forceField;
    const Math::Vec3 e = object.worldTransform.matrix.Translation();
    const Math::Vec3 q = p.position - e;
    if (!p.forceMark && p.phase != PhaseFadeOut && !p.skipLife) {
        const float g = signedFrameTime * f.strength;
        const float x = q.x / f.scale, y = q.y / f.scale, z = q.z / f.scale;
        const Math::Vec3 next{(y - x) * f.second * g + x, ((f.rho - z) * x - y) * g + y,
                              (x * y - z * f.beta) * g + z};
        const Math::Vec3 away = next - f.target;
        if (Math::Dot(away, away) < f.captureRadiusSquared) {
            p.forceMark = 1;
            Capture(p);
            const float left = d.timing.fadeOutMin;
            p.phaseTimeLeft = left;
            p.phaseRate = left > 0.0f ? 1.0f / left : 0.0f;
        }
        p.position = e + next * f.scale;
        return;
    }
    p.position = e + f.target + (q - f.target) * 0.95f;
}

std::uint32_t& ParticleSoundCounter() {
    static std::uint32_t counter = 0;
    return counter;
}

void PlayParticleSound(const vur::ziz::GameObject* object, const Definition& d, const Math::Vec3& position) {
    if (!object || !Audio::Session::IsReady() || d.soundEventId == 0xFFFFFFFFu)
        return;
    std::uint32_t& counter = ParticleSoundCounter();
    const bool acts = counter % 10 == 0;
    ++counter;
    if (!acts)
        return;
    auto& slots = SoundSlots::Current().slots;
    for (SoundSlot& slot : slots)
        if (slot.instance >= 0 && !Audio::Session::IsSoundActive(slot.instance))
            slot = SoundSlot{};
    const std::uint32_t token = World::Objects::TokenOf(object);
    if (token == 0 ||
        std::any_of(slots.begin(), slots.end(), [token](const SoundSlot& s) { return s.token == token; }))
        return;
    SoundSlot* chosen = nullptr;
    for (int k = 3; k >= 0 && !chosen; --k)
        if (slots[static_cast<std::size_t>(k)].instance == -1 &&
            slots[static_cast<std::size_t>(k)].token == 0)
            chosen = &slots[static_cast<std::size_t>(k)];
    if (!chosen)
        return;
    Math::Transform::Value inverse;
    Math::Transform::Flags inverseFlags;
    Math::Transform::Invert(object->worldTransform.matrix, object->worldTransform.flags, inverse,
                            inverseFlags);
    Math::Vec3 local;
    Math::Transform::TransformPoint(local, inverse, inverseFlags, position);
    std::int32_t id = -1;
    if (Audio::Session::KnowsEvent(d.soundEventId))
        id = std::max(Audio::Session::PlayEventAt(object, 2, d.soundEventId, false), -1);
    chosen->token = token;
    chosen->instance = id;
    chosen->position[0] = local.x;
    chosen->position[1] = local.y;
    chosen->position[2] = local.z;
}

} // namespace Engine::FX::Particles
