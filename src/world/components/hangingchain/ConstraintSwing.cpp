// The grabbed point's swing: the sine oscillator, placing the grabbed point and its links below the
// pivot, the quarter-turn twist about the vertical through the pivot, and the swing sound that plays as
// the swing passes its lowest point.
#include "audio/session/Session.h"
#include "core/math/Angles.h"
#include "core/math/FastTrig.h"
#include "world/components/hangingchain/ChainPoints.h"
#include "world/objects/TransformValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine::World::Components {
namespace {

using Chain::HalfPi;
using Chain::Live;
using Chain::ObjectAttachment;
using Chain::Pi;
using Chain::PositionOf;
using Chain::WritePosition;
using Math::Vec3;
using vur::ziz::GameObject;

// Below this angle the swing counts as passing its lowest point.
constexpr float BottomAngle = 0.08f;
// In UpdateSwingSound a free-hanging grabbed point that moved less than this since its previous
// position counts as still.
constexpr float StillSoundDistance = 0.1f;
constexpr float FadedSoundVolume = 0.1f;
// Braking in Twist stops before the speed would fall to this, so the turn still reaches its end
// instead of stalling short of it.
constexpr float SlowestBrakingSpeed = 0.2f;

// The owner's rotation rows as the swing frame starts from them: scaled by the axis scales when the
// owner has a scale flag, identity rows when it has neither a rotation nor a scale.
Math::Transform::Value BaseFrame(const GameObject& owner, bool swings) {
    const Math::Transform::Value& m = owner.worldTransform.matrix;
    const Math::Transform::Flags& flags = owner.worldTransform.flags;
    Math::Transform::Value frame = Math::Transform::Value::Identity();
    // A swinging owner takes its own rows even with no flag set, because the swing then turns
    // them.
    if (!flags.hasRotation && !flags.hasScale && !swings)
        return frame;
    for (int row = 0; row < 3; ++row) {
        Vec3 axis = m.Axis(row);
        if (flags.hasScale)
            axis = axis * m.m[row][3];
        // The fourth element of a row holds that axis's scale. It is multiplied in here, so the
        // frame's axes may be longer or shorter than one.
        frame.SetAxis(row, axis);
    }
    return frame;
}

} // namespace

// Steps the oscillator once: the old angle moves to previousAngle and the new one to angle, a pair
// the sound, stillness and resync code compare. The phase units differ by game. With period 2 and
// dt 0.5 the first game adds 0.25 radians, while later games add 0.5 * HalfPi / 2, about 0.393, so
// there the period is the time of a quarter wave. In later games a dt of zero or less takes the
// phase from the absolute time instead of accumulating. A period that is not positive, or a time
// that is not finite, changes nothing.
void ConstraintSwing::Advance(float dt, float referenceTime) {
    if (!(period > 0.0f) || !std::isfinite(dt) || !std::isfinite(referenceTime))
        return;
    const bool firstGame = !Chain::LaterGame();
    if (firstGame)
        phase += dt / period;
    else if (dt > 0.0f)
        phase += dt * HalfPi / period;
    else
        phase = (referenceTime - dt) * HalfPi / period;
    float next = 0.0f;
    if (!firstGame && rampTime < 0.0f) {
        // Decay: the angle settles linearly to zero and the swing stops where it crosses.
        if (stopped) {
            // The crossing step below keeps its slightly overshot angle, so the exact zero is set
            // here, one call later.
            previousAngle = angle;
            angle = 0.0f;
            return;
        }
        // rampTime is negative here, so a positive dt gives a negative rate: with rampTime -2 and
        // dt 0.5 an amplitude of 1 drops to 0.75. A negative amplitude needs the opposite sign to
        // move towards zero.
        float rate = dt / rampTime;
        if (amplitude <= 0.0f)
            rate = -rate;
        amplitude += rate;
        next = amplitude * maximumAngle;
        const float old = angle;
        // A sign change between the old and the new angle means that the decay has passed zero.
        if ((old > 0.0f && next <= 0.0f) || (old < 0.0f && next >= 0.0f)) {
            previousAngle = old;
            angle = next;
            stopped = 1;
            return;
        }
    } else {
        if (amplitude < 1.0f && rampTime > 0.0f) {
            // Ramp-up: with rampTime 2 and dt 0.5 the amplitude gains 0.25 a call. Once it reaches
            // 1 the branch below uses the full maximum angle.
            amplitude += dt / rampTime;
            next = Math::FastSin(phase) * amplitude * maximumAngle;
        } else {
            next = Math::FastSin(phase) * maximumAngle;
        }
        // The swing has turned when this step goes against the last one: 0.28, 0.30, then 0.29
        // sets the flag. UpdateSwingSound uses it to allow the next sound.
        const float rising = angle - previousAngle;
        turned = (rising > 0.0f && angle - next > 0.0f) || (rising < 0.0f && angle - next < 0.0f);
    }
    previousAngle = angle;
    angle = next;
}

// Finds a phase for the angles already stored, so both angle and previousAngle must be set first.
// A swing at rest restarts from phase zero.
void ConstraintSwing::SyncPhase() {
    turned = 0;
    if (angle == 0.0f && previousAngle == 0.0f) {
        phase = 0.0f;
        return;
    }
    // The last ramp step can carry the amplitude past 1, and Advance ignores it from there on, so
    // it is capped before it scales the maximum.
    const float amp = std::min(amplitude, 1.0f) * maximumAngle;
    // The test avoids dividing by a zero maximum, and the clamp keeps asin defined when the
    // measured angle exceeds the current amplitude.
    const float d = std::clamp(amp > 0.0f ? angle / amp : 0.0f, -1.0f, 1.0f);
    const float r = std::asin(d);
    if (angle >= previousAngle)
        phase = Pi - r;
    else
        phase = r < 0.0f ? r + 2.0f * Pi : r;
}

// Measures the signed swing angle about `row`, the inverse of the placement in PlaceGrabbedPoint.
// For a point at (0, 0.6, -0.8) from the pivot and the X row, the cross product with the vertical
// gives 0.6 and the angle is about 0.64. The result stays within a quarter turn either way, so a
// point above the pivot reads like its mirror image below.
float SwingAngleOf(const Vec3& point, const Vec3& pivot, const Vec3& row) {
    const Vec3 d = Chain::SafeNormalize(point - pivot);
    const float s = Math::Dot(Math::Cross(d, Vec3{0.0f, 0.0f, 1.0f}), row);
    return std::asin(std::clamp(s, -1.0f, 1.0f));
}

std::size_t ConstraintController::GrabbedIndex() const {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].type == ChainGrabbedPoint)
            return i;
    // The size stands for "none", so callers must compare against it before indexing.
    return points.size();
}

// Puts the grabbed point where the swing angle says, then lines up its neighbouring links. It
// works only while `placed` is clear, and sets it at the end even if no grabbed point was found.
// swingForced overrides both the free-hanging and the held state.
void ConstraintController::PlaceGrabbedPoint(float dt, float referenceTime) {
    GameObject* liveOwner = Live(owner);
    if (!liveOwner || placed || !((!freeHanging && !swingHeld) || swingForced))
        return;
    const bool laterGame = Chain::LaterGame();
    bool advanced = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ConstraintPoint& point = points[i];
        if (point.type != ChainGrabbedPoint)
            continue;
        // The swing advances once per call however many grabbed points there are; otherwise dt
        // would be counted again for each.
        if (!advanced) {
            swing.Advance(dt, referenceTime);
            advanced = true;
        }
        GameObject* holder = Live(point.holder);
        Vec3 p;
        if (!holder || !PositionOf(point, p))
            continue;
        // Saved before the write below, because stillness and resync measure movement from it.
        point.previousPosition = p;
        const Vec3 h = Chain::TranslationOf(*holder);
        Vec3 base = laterGame ? pivot : Chain::TranslationOf(*liveOwner);
        // Later games derive the length from the index: point 3 with segments of 0.5 hangs 2.0
        // below. The first game keeps the present distance to the holder.
        const float distance = laterGame ? static_cast<float>(i + 1) * segmentLength : Math::Length3(h - p);
        // A holder other than the owner becomes the centre itself, in place of the pivot.
        if (holder != liveOwner)
            base = h;
        const bool swings = swingAboutX || swingAboutY;
        Math::Transform::Value frame = BaseFrame(*liveOwner, swings);
        float s = 0.0f, c = 1.0f;
        Math::SinCos(s, c, swing.angle);
        const Vec3 x = frame.Axis(0), y = frame.Axis(1), z = frame.Axis(2);
        // Turns two rows about the third; X wins if both flags are set. With an unrotated owner,
        // angle 0.1 and distance 2, row 2 becomes (0, -0.0998, 0.995), which puts the point at
        // base + (0, 0.1997, -1.990).
        if (swingAboutX) {
            frame.SetAxis(1, y * c + z * s);
            frame.SetAxis(2, y * -s + z * c);
        } else if (swingAboutY) {
            frame.SetAxis(0, x * c - z * s);
            frame.SetAxis(2, x * s + z * c);
        }
        const Vec3 grabbed = base - frame.Axis(2) * distance;
        WritePosition(point, grabbed);
        if (i > 0 && points[i - 1].type == ChainLinkPoint) {
            if (laterGame) {
                // Later games aim the vertical row at the holder, so the links line up with it.
                frame.SetAxis(2, Chain::SafeNormalize(h - grabbed));
                Math::Transform::OrthonormalizeAroundAxis(frame, 2);
            }
            const Vec3 up = frame.Axis(2);
            // Walks up from the grabbed point to the first point that is not a link. Testing
            // before decrementing keeps the unsigned index from wrapping at zero.
            for (std::size_t j = i; j-- > 0 && points[j].type == ChainLinkPoint;) {
                ConstraintPoint& link = points[j];
                PositionOf(link, link.previousPosition);
                // With i = 3, segments of 0.5 and distance 2, link 2 is aimed 1.5 below the base
                // and link 0 is aimed 0.5 below it.
                const Vec3 target = base + up * (static_cast<float>(i - j) * segmentLength - distance);
                if (Chain::Finite(target))
                    link.linkTarget = target;
            }
        } else if (i + 1 < points.size() && points[i + 1].type == ChainLinkPoint) {
            ConstraintPoint& below = points[i + 1];
            PositionOf(below, below.previousPosition);
            // With no link before the grabbed point, the one after it goes a segment further out
            // on the same line.
            WritePosition(below, base + frame.Axis(2) * (-distance - segmentLength));
        }
    }
    placed = 1;
}

// Turns the owner about the vertical by up to a quarter turn: it speeds up near the start, coasts,
// then brakes near the end. The twist state advances even when the owner or holder is not live.
void ConstraintController::Twist(float dt) {
    if (!twisting || !(twistScale > 0.0f))
        return;
    const float a = std::fabs(twistAngle);
    if (a < twistThreshold)
        twistSpeed += dt * twistAcceleration;
    else if (HalfPi - twistThreshold < a &&
             std::fabs(twistSpeed - dt * twistAcceleration) > SlowestBrakingSpeed)
        twistSpeed -= dt * twistAcceleration;
    float step = twistScale * twistSpeed * dt;
    twistAngle += step;
    if (twistAngle > HalfPi) {
        twisting = 0;
        // Trims the excess so that the applied turn ends exactly at the quarter: from 1.55 a step
        // of 0.05 reaches 1.60 and is cut to about 0.021.
        step -= twistAngle - HalfPi;
    } else if (twistAngle < -HalfPi) {
        twisting = 0;
        step -= twistAngle + HalfPi;
    }
    GameObject* liveOwner = Live(owner);
    const std::size_t g = GrabbedIndex();
    GameObject* holder = g < points.size() ? Live(points[g].holder) : nullptr;
    if (!liveOwner || !holder)
        return;
    TransformValue frame;
    SetMatrixAndFlags(frame, liveOwner->worldTransform);
    if (holder != liveOwner) {
        frame.matrix.SetTranslation(Chain::TranslationOf(*holder));
        frame.flags.hasTranslation = 1;
    }
    // Must be taken before the rows are rotated, since `carry` is the old frame undone followed by
    // the new one.
    const TransformValue inverse = Inverse(frame);
    float s = 0.0f, c = 1.0f;
    Math::SinCos(s, c, step);
    Math::Transform::Value& m = liveOwner->worldTransform.matrix;
    // Mixing only x and y of each row turns it about the world vertical; heights, the scale column
    // and the translation stay as they were.
    for (int row = 0; row < 3; ++row) {
        const float x = m.m[row][0], y = m.m[row][1];
        m.m[row][0] = x * c - y * s;
        m.m[row][1] = x * s + y * c;
        frame.matrix.m[row][0] = m.m[row][0];
        frame.matrix.m[row][1] = m.m[row][1];
    }
    liveOwner->worldTransform.flags.hasRotation = 1;
    frame.flags.hasRotation = 1;
    const TransformValue carry = Compose(inverse, frame);
    for (ConstraintPoint& point : points) {
        if (IsStoredPointType(point.type) || point.holder.get() != holder)
            continue;
        GameObject* object = Live(point.boundObject);
        if (!object || object == holder)
            continue;
        // Objects on the same holder follow the turn. Their previous positions are carried too, so
        // the twist does not read as swing movement.
        SetMatrixAndFlags(object->worldTransform, Compose(object->worldTransform, carry));
        Vec3 previous;
        Math::Transform::TransformPoint(previous, carry.matrix, carry.flags, point.previousPosition);
        point.previousPosition = previous;
    }
}

// Hands a free-hanging chain back to the oscillator by measuring both swing angles from the
// point's previous and present positions, so the swing goes on from where the point hangs.
void ConstraintController::ResyncSwing() {
    freeHanging = 0;
    GameObject* liveOwner = Live(owner);
    if (!liveOwner)
        return;
    const Vec3 row = Chain::RowOf(*liveOwner, swingAboutY ? 1 : 0);
    for (ConstraintPoint& point : points) {
        if (point.type != ChainGrabbedPoint || IsStoredPointType(point.type))
            continue;
        GameObject* holder = Live(point.holder);
        GameObject* bound = Live(point.boundObject);
        if (!holder || !bound)
            continue;
        const Vec3 centre = Chain::LaterGame() ? pivot : Chain::TranslationOf(*holder);
        swing.previousAngle = SwingAngleOf(point.previousPosition, centre, row);
        swing.angle = SwingAngleOf(Chain::TranslationOf(*bound), centre, row);
        swing.SyncPhase();
    }
}

bool ConstraintController::IsGrabbedPointStill(float distance) const {
    const std::size_t g = GrabbedIndex();
    if (g == points.size() || !(distance > 0.0f))
        return false;
    if (Chain::LaterGame()) {
        // Later games also require the sideways reach of both angles to be below the distance.
        // With a reach of 2, an angle of 0.1 is about 0.2 to the side, too much for a distance of
        // 0.1.
        const float reach = static_cast<float>(g + 1) * segmentLength;
        if (distance <= std::fabs(Math::FastSin(swing.previousAngle) * reach) ||
            distance <= std::fabs(Math::FastSin(swing.angle) * reach))
            return false;
    } else if (!freeHanging) {
        return false;
    }
    GameObject* bound = Live(points[g].boundObject);
    return bound && Math::Length3(Chain::TranslationOf(*bound) - points[g].previousPosition) < distance;
}

// Keeps at most one sound handle, with -1 for none. A new swing sound needs an empty handle, so
// the places that clear it decide how often the sound plays.
void ConstraintController::UpdateSwingSound() {
    const bool thirdGame = Chain::ThirdGame();
    // In the third game a finished sound frees the handle at once; otherwise it is kept until the
    // swing turns.
    if (thirdGame && swingSound != -1 && !Audio::Session::IsSoundActive(swingSound)) {
        swingSound = -1;
        swingSoundMayFade = 0;
    }
    if (freeHanging) {
        if (swingSound != -1 && (swingSoundMayFade || !thirdGame) &&
            IsGrabbedPointStill(StillSoundDistance)) {
            Audio::Session::SetSoundVolume(swingSound, FadedSoundVolume);
            // In the third game this limits the fade to once per sound.
            swingSoundMayFade = 0;
        }
    } else if (swingSound == -1 && !swingHeld && swing.angle != swing.previousAngle &&
               std::fabs(swing.angle) < BottomAngle) {
        // Reached near the bottom only while the angle is changing, so a chain at rest stays
        // silent.
        swingSound = Audio::Session::PlayEventAt(
            Live(owner), ObjectAttachment, thirdGame ? ChainSwingEventThirdGame : ChainSwingEvent, false);
        // Other tests compare with exactly -1, so every negative result is folded into it.
        if (swingSound < 0)
            swingSound = -1;
        swingSoundMayFade = swingSound != -1;
    }
    if (swingSound != -1 && swing.turned)
        swingSound = -1;
}

} // namespace Engine::World::Components
