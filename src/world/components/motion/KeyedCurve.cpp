// Kind 45: the payload's time scale, base, channel evaluation and lifecycle.
#include "world/components/motion/KeyedCurve.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/math/FastTrig.h"
#include "core/math/Noise1D.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/MotionValues.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace Engine::World::Components {
namespace {

// Turns a time step into curve values and keeps the base transform that those values are applied
// to. TimeFor scales a step by the animation rate, and Evaluate passes the result to the ramp,
// noise or sine function for the channel's type. Ramps and sines write their phase back into the
// channel, so a value also depends on earlier evaluations. A sine gives 0 while its speed is 0,
// and RebindKeyedCurve is what derives the speed from the period. RestoreBase writes the base back
// to the owner before it drops the payload.
constexpr float QuarterTurn = std::numbers::pi_v<float> / 2.0f;

bool Initialised(const vur::ziz::GameObject& object) {
    return object.animation.aiEnabled != 0;
}

// The animation rate that governs the object's curves.
float RateFor(const vur::ziz::GameObject& object) {
    if (Core::CurrentGame() == 2) {
        // The first object up the attachment chain that is animated and initialised; the walk is bounded
        // so that parent links that form a cycle end.
        const std::size_t limit = Objects::LiveList().size() + 1;
        const vur::ziz::GameObject* at = &object;
        for (std::size_t i = 0; at && i <= limit; ++i) {
            if ((at->flagWord & vur::ziz::ObjectFlags::Animated) && Initialised(*at))
                return at->scaleFactor;
            // The object itself is tested first; the walk goes up a link only from an object that
            // follows its parent, and a chain without a match gives the rate 1.
            if (!FollowsParent(*at))
                break;
            at = at->attachParent;
        }
        return 1.0f;
    }
    // Outside the third game just the direct parent counts, and its rate replaces the object's
    // own; the two are not multiplied.
    if (FollowsParent(object) && Objects::IsLive(object.attachParent) && Initialised(*object.attachParent))
        return object.attachParent->scaleFactor;
    return Initialised(object) ? object.scaleFactor : 1.0f;
}

// A phase reduced into one period by truncating division; a quotient beyond 32 bits takes the float
// remainder instead.
float ReducePhase(float value, float period) {
    // The result keeps the sign of the value: 7.5 with period 2 has the quotient 3.75, cut to 3,
    // and leaves 1.5, while -7.5 leaves -1.5. The division is done in double so that the range
    // test is exact before the cast.
    const double quotient = static_cast<double>(value) / static_cast<double>(period);
    if (quotient >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        quotient <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return value - static_cast<float>(static_cast<std::int32_t>(quotient)) * period;
    return std::fmod(value, period);
}

// min + (max - min)(noise + 1) / 2, the noise 0 where it cannot be read.
float Draw(const float (&range)[2], double position) {
    const Math::NoiseSample noise = Math::Noise1D(position);
    const float n = noise.valid ? noise.value : 0.0f;
    // With a range of 2 to 6, noise -1 gives 2, noise 0 gives the middle, 4, and noise 0.5 gives
    // 5.
    return range[0] + (range[1] - range[0]) * (n + 1.0f) / 2.0f;
}

float EvaluateRamp(KeyedCurve::Channel& ch, bool clockMode, float x, const World::StepParameters& step) {
    const float c = step.clockSeconds;
    if (x > ch.e)
        return 0.0f;
    if (ch.e <= 0.0f)
        return ch.a;
    // A rewinding step can carry the phase below 0; adding one period brings it to the end of the
    // previous cycle, as -0.1 with period 2 becomes 1.9.
    if (ch.f < 0.0f)
        ch.f += ch.e;
    // A phase of exactly 0 or past the period means a new cycle. Drawn ramps pick their values
    // here and hold them until the next cycle, and clock mode replaces the phase with the clock
    // reduced into the period. Within a cycle the phase moves through AdvanceKeyedCurveChannels.
    if (ch.f == 0.0f || ch.f > ch.e) {
        if (ch.type == KeyedCurve::DrawnRamp) {
            ch.c = Draw(ch.ranges[2], c);
            // The offsets 177 and 354 read the noise at three separate places, so that delay, end
            // and start do not share one draw.
            ch.b = Draw(ch.ranges[1], static_cast<double>(c) + 177.0);
            ch.a = Draw(ch.ranges[0], static_cast<double>(c) + 354.0);
        }
        ch.f = ReducePhase(clockMode ? c : ch.f, ch.e);
    }
    const float d = ch.f;
    if (d < ch.c)
        return ch.a;
    if (!ch.pingpong) {
        if (d > ch.d)
            return ch.b;
        // The fraction is measured from the start of the cycle: from 0 to 10 with length 4, phase
        // 3 gives 7.5. A length of 0 or less would divide badly and gives the start value.
        return ch.d > 0.0f ? ch.a + (ch.b - ch.a) * d / ch.d : ch.a;
    }
    if (d > ch.d || ch.d <= 0.0f)
        return ch.a;
    // The first half climbs from start to end and the second returns: from 0 to 10 with length 4,
    // phases 1 and 3 both give 5.
    const float h = ch.d / 2.0f;
    if (d < h)
        return ch.a + (ch.b - ch.a) * 2.0f * d / ch.d;
    return ch.b + (ch.a - ch.b) * (d - h) / h;
}

float EvaluateNoise(const KeyedCurve::Channel& ch, int index, float x, const World::StepParameters& step) {
    // Dividing the scaled step by the plain one recovers the animation rate, which then scales the
    // noise frequency. The channel index shifts the reading position, so channels with equal
    // settings differ.
    const float r = step.delta == 0.0f ? 1.0f : x / step.delta;
    const Math::NoiseSample noise =
        Math::Noise1D(static_cast<double>(r * ch.d * step.clockSeconds + 6.11f * static_cast<float>(index)));
    const float n = noise.valid ? noise.value : 0.0f;
    const float value = ch.a + (ch.b - ch.a) * 0.5f * (n + 1.0f) * ch.c;
    // An amplitude factor above 1 can push the value out of range: limits 0 and 10, factor 2 and
    // noise 0.5 give 15, which is cut to 10.
    return std::min(std::max(value, ch.a), ch.b);
}

float EvaluateSine(KeyedCurve::Channel& ch, bool clockMode, float x, const World::StepParameters& step) {
    if (x > ch.b || ch.d <= 0.0f)
        return 0.0f;
    float speed = ch.d;
    if (clockMode) {
        if (step.rewinding) {
            if (step.rewindRate == 0.0f || !std::isfinite(step.rewindRate))
                return 0.0f;
            // While rewinding, the speed is divided by the negated rewind rate, and the
            // non-positive x selects the branch below that computes the phase from the step's time
            // instead of adding to the stored one.
            speed = -ch.d / step.rewindRate;
            x = -std::fabs(ch.c);
        } else {
            x = std::fabs(x);
        }
    }
    // The speed is the time one quarter turn takes: at speed 0.5, a step of 0.5 adds a quarter
    // turn. A phase that is not finite is dropped before the store, so the channel keeps its last
    // good one.
    const float phase = x > 0.0f ? ch.e + x * QuarterTurn / speed : (step.time - x) * QuarterTurn / speed;
    if (!std::isfinite(phase))
        return 0.0f;
    ch.e = phase;
    return Math::FastSin(phase) * ch.a;
}

} // namespace

float KeyedCurve::GlobalTime() {
    if (!Session().initialised)
        return 0.0f;
    if (const Rewind::Clock* recorder = Rewind::Current();
        recorder && recorder->state >= 3 && recorder->state <= 5)
        return -std::fabs(static_cast<float>(static_cast<double>(recorder->playbackStepMicros) * 0.000001));
    return Core::Clock::Data().gameFrameDelta;
}

float KeyedCurve::TimeFor(const vur::ziz::GameObject* object, float step) {
    if (!object || step == 0.0f || !std::isfinite(step))
        return 0.0f;
    const float scaled = RateFor(*object) * step;
    return std::isfinite(scaled) ? scaled : 0.0f;
}

// The shared pointer keeps the followed object alive while the caller reads its transform.
std::shared_ptr<vur::ziz::GameObject> KeyedCurve::OwnerReference(const KeyedCurve& payload) {
    if (!payload.follow || !payload.followed || !payload.followed->object)
        return {};
    return Objects::SharedFromPointer(
        Objects::LivePointer(static_cast<const vur::ziz::GameObject*>(payload.followed->object)));
}

TransformValue OwnBase(const vur::ziz::GameObject& owner) {
    return (owner.flagWord & vur::ziz::ObjectFlags::InitialTransform) ? owner.initialTransform
                                                                      : owner.worldTransform;
}

void KeyedCurve::CaptureBase(KeyedCurve& payload, vur::ziz::GameObject& owner) {
    const bool laterRules = Core::CurrentGame() == 2;
    const std::shared_ptr<vur::ziz::GameObject> followed = laterRules ? nullptr : OwnerReference(payload);
    payload.base = followed ? followed->worldTransform : OwnBase(owner);
    if (!laterRules)
        Accumulate(payload);
}

// Adds to whatever base is there, so it must run once on a freshly taken base; a second call would
// shift the base twice.
void KeyedCurve::Accumulate(KeyedCurve& payload) {
    if (!payload.accumulate)
        return;
    for (int i = 0; i < 3; ++i)
        payload.base.matrix.m[3][i] += payload.offset[i];
}

// Does not test whether the channel is enabled; that is left to the caller. Call it once per
// channel and step, since a sine with a positive step moves its phase on each call.
float KeyedCurve::Evaluate(KeyedCurve& payload, int channel, float scaledStep,
                           const World::StepParameters& step) {
    if (channel < 0 || channel >= 9)
        return 0.0f;
    Channel& ch = payload.channels[channel];
    const bool clockMode = payload.clockMode == 1;
    switch (ch.type) {
    case Ramp:
    case DrawnRamp:
        return EvaluateRamp(ch, clockMode, scaledStep, step);
    case Noise:
        return EvaluateNoise(ch, channel, scaledStep, step);
    case Sine:
        return EvaluateSine(ch, clockMode, scaledStep, step);
    default:
        return 0.0f;
    }
}

void KeyedCurve::Assign(Modifier& slot, std::shared_ptr<KeyedCurve> payload) {
    slot.payload = std::move(payload);
}

void KeyedCurve::RestoreBase(vur::ziz::GameObject& owner, Modifier& slot) {
    // The base must be copied out before Assign, because the payload it lives in may be destroyed
    // there.
    if (const auto* payload = PayloadAs<KeyedCurve>(slot))
        SetMatrixAndFlags(owner.worldTransform, payload->base);
    Assign(slot, nullptr);
}

void RebindKeyedCurve(KeyedCurve& payload, vur::ziz::GameObject& owner) {
    if (Core::CurrentGame() == 2)
        payload.base = OwnBase(owner);
    else
        KeyedCurve::CaptureBase(payload, owner);
    const float x = KeyedCurve::TimeFor(&owner, KeyedCurve::GlobalTime());
    for (KeyedCurve::Channel& ch : payload.channels) {
        if (!ch.enabled || ch.type != KeyedCurve::Sine || !(x <= ch.b))
            continue;
        ch.e = 0.0f;
        // With period 2 the speed is 0.5 with pingpong, a full turn per period, and 1 without it,
        // half a turn.
        ch.d = ch.pingpong ? 0.25f * ch.b : 0.5f * ch.b;
    }
}

std::shared_ptr<KeyedCurve> CopyKeyedCurve(const KeyedCurve* from, vur::ziz::GameObject& target) {
    auto copy = from ? std::make_shared<KeyedCurve>(*from) : std::make_shared<KeyedCurve>();
    // The template's base belongs to another object and is replaced, but the running phases in the
    // channels are copied as they stand.
    copy->base = OwnBase(target);
    return copy;
}

std::shared_ptr<vur::ziz::GameObject> KeyedCurveOwnerReference(const KeyedCurve& payload) {
    return KeyedCurve::OwnerReference(payload);
}

} // namespace Engine::World::Components
