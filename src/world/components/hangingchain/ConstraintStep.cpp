// One step of a hanging chain: the fixed order of bobbing, held steps, owner motion, swing sound, riders,
// the grabbed point, twist, forces, integration, relaxation, plane, links and orientation.
#include "world/components/hangingchain/ChainPoints.h"
#include "world/components/wind/Wind.h"
#include "world/frame/StepParameters.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {
namespace {

using Chain::Live;
using Chain::PositionOf;
using Chain::WritePosition;
using Math::Vec3;
using vur::ziz::GameObject;

// Counter values below which each step adds the small drift, and above which the bob reverses.
constexpr std::uint32_t BobDriftSteps = 400;
constexpr std::uint32_t BobCycle = 600;
constexpr int RelaxPasses = 3;
constexpr float LongestIntegrationStep = 1.0f / 30.0f;
constexpr float GrabbedPullScale = 960.0f;
constexpr float GrabbedPullReach = 0.85f;

// The counter goes up twice a call, so the limits are reached in half as many steps: the drift
// lasts 200 calls, and the 301st reverses the amount and starts the count again.
void Bob(ConstraintController& c, GameObject& owner, float dt) {
    Vec3 t = Chain::TranslationOf(owner);
    const std::uint32_t first = c.bobCounter++;
    if (first < BobDriftSteps) {
        // Scaled to a thirtieth of a second and capped there: a step of 1/60 adds half of
        // bobAmount / 50.
        t.y += std::min(1.0f, 30.0f * dt) * c.bobAmount / 50.0f;
        if (Chain::Finite(t))
            Chain::SetTranslation(owner, t);
    }
    const std::uint32_t second = c.bobCounter++;
    if (second > BobCycle) {
        c.bobAmount = -c.bobAmount;
        t = Chain::TranslationOf(owner);
        t.y += std::min(8.0f, 240.0f * dt) * c.bobAmount;
        if (Chain::Finite(t))
            Chain::SetTranslation(owner, t);
        c.bobCounter = 0;
    }
}

// A pinned point, or a grabbed one while the chain is not free hanging: relaxation leaves it alone.
bool Fixed(const ConstraintController& c, const ConstraintPoint& point) {
    // The exact opposite of Simulated. The two must change together, or a point could be both
    // moved by integration and treated as an anchor by relaxation.
    return point.type == ChainPinnedPoint || (point.type == ChainGrabbedPoint && !c.freeHanging);
}

// The points that integration and the plane move.
bool Simulated(const ConstraintController& c, const ConstraintPoint& point) {
    return point.type != ChainPinnedPoint && (point.type != ChainGrabbedPoint || c.freeHanging);
}

} // namespace

void ConstraintController::Step(const ActivationGroup& group) {
    GameObject* liveOwner = Live(owner);
    const float dt = group.step.delta;
    if (!liveOwner || !std::isfinite(dt) || dt < 0.0f)
        return;
    // Bobbing moves the owner before its motion is measured below, so the points are corrected for
    // the bob as well.
    if (bobAmount != 0.0f && !swingAboutX)
        Bob(*this, *liveOwner, dt);
    if (group.step.rewinding) {
        // While rewinding, the points are only followed, not simulated. The mark makes the next
        // normal step run its held branches and the reversal at the end.
        held = 1;
        for (ConstraintPoint& point : points)
            PositionOf(point, point.previousPosition);
        return;
    }
    if (held && !freeHanging)
        ResyncSwing();
    const Vec3 delta = Chain::TranslationOf(*liveOwner) - previousOwnerPosition;
    if (Math::Length3(delta) > 0.0f)
        for (ConstraintPoint& point : points) {
            Vec3 p;
            // The owner's motion is taken off each point while previousPosition stays, so the
            // shift also enters the velocity that Integrate derives. An owner that moved by 1
            // along x shifts the points by -1.
            if (PositionOf(point, p))
                WritePosition(point, p - delta);
        }
    UpdateSwingSound();
    if (detachRiders) {
        for (ConstraintPoint& point : points)
            if (GameObject* object = IsStoredPointType(point.type) ? nullptr : Live(point.boundObject))
                if (vur::ziz::IsAttached(*object))
                    object->attachParent = nullptr;
        detachRiders = 0;
    }
    // The grabbed point must be placed before the forces, which are worked out from its position.
    PlaceGrabbedPoint(dt, group.step.time);
    placed = 0;
    if (!held)
        Twist(dt);
    AccumulateForces(dt);
    Integrate(dt);
    // Integration moves points without regard to link length, and relaxation then restores it.
    // Correcting one link disturbs the one before it, so several passes are needed to bring the
    // error down.
    for (int pass = 0; pass < RelaxPasses; ++pass)
        RelaxLinks();
    // Done after relaxation so that link corrections cannot leave a point behind the plane, at the
    // price of slightly wrong link lengths.
    if (planeCollision)
        CollidePlane();
    if (!freeHanging)
        for (ConstraintPoint& point : points) {
            if (point.type != ChainLinkPoint)
                continue;
            GameObject* object = Live(point.boundObject);
            if (!object)
                continue;
            // Without linksAtTargets the point goes halfway to its target: from 2 towards 6 it
            // lands on 4.
            const Vec3 p =
                linksAtTargets ? point.linkTarget : (Chain::TranslationOf(*object) + point.linkTarget) * 0.5f;
            WritePosition(point, p);
        }
    if (!held)
        OrientLinks();
    previousOwnerPosition = Chain::TranslationOf(*liveOwner);
    if (held) {
        // The first step after held ones undoes its own motion and turns the velocities round.
        held = 0;
        // A zero step gives 0, which makes previous and current equal below, so the chain resumes
        // at rest.
        const float f = dt > 0.0f ? 1.0f : 0.0f;
        const float a = swing.angle;
        const float p = swing.previousAngle;
        swing.angle = p;
        // With previous 0.2 and current 0.3 the angle becomes 0.2 and the previous one 0.3, so a
        // change of +0.1 becomes -0.1.
        swing.previousAngle = p - (p - a) * f;
        swing.SyncPhase();
        for (ConstraintPoint& point : points) {
            Vec3 current;
            if (!PositionOf(point, current))
                continue;
            // Copied before it is overwritten, because the point is moved back to it below.
            const Vec3 old = point.previousPosition;
            point.previousPosition = old + (current - old) * f;
            if (Chain::Finite(old))
                WritePosition(point, old);
        }
    }
    if (swingForced && swing.stopped)
        swingForced = 0;
}

// Works in two ways. A chain that is not free hanging gets gravity, wind and pulls around the
// grabbed point; a free one gets springs towards a target and damping. Pinned points get nothing
// in either.
void ConstraintController::AccumulateForces(float dt) {
    GameObject* liveOwner = Live(owner);
    const std::size_t n = points.size();
    const std::size_t g = GrabbedIndex();
    if (!freeHanging) {
        Vec3 wind;
        const bool windy = liveOwner && FX::Wind::ForceAt(*liveOwner, wind);
        Vec3 grabbed;
        const bool grabbedKnown = g < n && PositionOf(points[g], grabbed);
        std::size_t seen = n;
        float k = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            ConstraintPoint& point = points[i];
            if (point.type == ChainPinnedPoint)
                continue;
            if (point.type == ChainGrabbedPoint) {
                seen = i;
                // The pull grows with the number of points after the grabbed one: the fourth of
                // ten points leaves six, which at 1/60 second gives 0.1.
                k = static_cast<float>(n - i - 1) * dt;
                continue;
            }
            point.force = gravity;
            if (windy)
                point.force = point.force + wind * windFactor;
            Vec3 p;
            const bool known = PositionOf(point, p);
            // Holds only for points before the grabbed one. Without a grab, grabbedKnown is false
            // and nothing is added. With a negative gravity.z the force points from the holder
            // towards the grabbed point.
            if (seen == n && g > i) {
                GameObject* holder = Live(point.holder);
                if (holder && grabbedKnown)
                    point.force = point.force +
                                  Chain::SafeNormalize(Chain::TranslationOf(*holder) - grabbed) * gravity.z;
            }
            if (seen < n) {
                Vec3 top;
                if (known && PositionOf(points[seen], top)) {
                    const float dz = p.z - top.z;
                    // Points after the grabbed one are pulled down until they hang low enough.
                    // Four links of 0.5 give a limit of 1.7: at 0.85 below, the strength is 480,
                    // at 1.7 it is gone, and above the grabbed point it is the full 960. The test
                    // for a zero limit avoids a division by zero.
                    const float lim = static_cast<float>(i - seen) * GrabbedPullReach * segmentLength;
                    if (dz > -lim) {
                        const float s = (dz > 0.0f || lim == 0.0f) ? GrabbedPullScale
                                                                   : (dz / lim + 1.0f) * GrabbedPullScale;
                        point.force.z -= s * k;
                    }
                }
            }
        }
        return;
    }
    // Free hanging: every point springs towards the spot one distance below its target.
    GameObject* grabbedObject =
        g < n && !IsStoredPointType(points[g].type) ? Live(points[g].boundObject) : nullptr;
    for (ConstraintPoint& point : points) {
        if (point.type == ChainPinnedPoint)
            continue;
        // While something is grabbed, all points share that object as target; otherwise each uses
        // its own holder.
        GameObject* target = g == n ? Live(point.holder) : grabbedObject;
        Vec3 p;
        if (!PositionOf(point, p))
            continue;
        if (target) {
            const Vec3 t = Chain::TranslationOf(*target);
            const Vec3 d = t - p;
            const float dist = Math::Length3(d);
            point.force.x += d.x * spring;
            point.force.y += d.y * spring;
            // The spot is as far below the target as the point is from it now, so the spring turns
            // the point downwards without fixing its distance. For a target at (0, 0, 10) and a
            // point at (3, 0, 6) the distance is 5 and the wanted height 5.
            point.force.z += (t.z - dist - p.z) * spring;
            point.force = point.force + gravity;
        }
        // Moving the previous position towards the current one shrinks the velocity: damping of
        // 0.25 keeps three quarters of it.
        point.previousPosition = point.previousPosition + (p - point.previousPosition) * damping;
    }
}

void ConstraintController::Integrate(float dt) {
    // A long frame is integrated as a thirtieth of a second, which keeps the squared step, and so
    // the jump from a large force, small.
    const float h = std::min(dt, LongestIntegrationStep);
    const float h2 = h * h;
    for (ConstraintPoint& point : points) {
        if (!Simulated(*this, point))
            continue;
        Vec3 p;
        if (!PositionOf(point, p))
            continue;
        if (resetVelocities)
            point.previousPosition = p;
        // Verlet integration: velocity is the gap between the two positions. At 1 with previous
        // 0.9, a force of -10 and a step of 1/30, the new value is about 1.089.
        WritePosition(point, p + (p - point.previousPosition) + point.force * h2);
        point.previousPosition = p;
        // Cleared once used, because the free-hanging branch adds to the force and would otherwise
        // build it up step after step.
        point.force = {};
    }
    // Cleared after the loop so that every simulated point starts from rest, not just the first.
    resetVelocities = 0;
}

void ConstraintController::RelaxLinks() {
    GameObject* liveOwner = Live(owner);
    if (!liveOwner)
        return;
    Vec3 a = Chain::TranslationOf(*liveOwner);
    ConstraintPoint* previous = nullptr;
    for (ConstraintPoint& point : points) {
        Vec3 b;
        if (!PositionOf(point, b))
            continue;
        const Vec3 v = a - b;
        const float t = Math::Length3(v);
        // Two points in the same place have no direction; the zero vector leaves them alone
        // instead of dividing by zero.
        const Vec3 dir = (t > 0.0f && std::isfinite(t)) ? v * (1.0f / t) : Vec3{};
        const float e = t - segmentLength;
        // The first link hangs from the owner, which has no point to move, so it counts as fixed
        // and the point takes the whole correction.
        const bool previousFixed = !previous || Fixed(*this, *previous);
        const bool currentFixed = Fixed(*this, point);
        if (!previousFixed && currentFixed) {
            WritePosition(*previous, a - dir * e);
        } else if (!previousFixed && !currentFixed) {
            // With ends at 10 and 8 and a segment of 1.5 the excess is 0.5: two free ends move to
            // 9.75 and 8.25, while below a fixed end the point goes to 8.5. Two fixed ends stay as
            // they are.
            WritePosition(point, b + dir * (e * 0.5f));
            WritePosition(*previous, a - dir * (e * 0.5f));
        } else if (previousFixed && !currentFixed) {
            WritePosition(point, b + dir * e);
        }
        previous = &point;
        // Read again after the writes so that the next link is measured from the corrected
        // position.
        PositionOf(point, a);
    }
}

void ConstraintController::CollidePlane() {
    for (ConstraintPoint& point : points) {
        Vec3 p;
        if (!Simulated(*this, point) || !PositionOf(point, p))
            continue;
        // Negative means behind the plane. For normal (0, -1, 0) and offset -5, a point at y 6 has
        // depth -1 and is put back at y 5.
        const float depth = Math::Dot(p, planeNormal) - planeOffset;
        if (depth < 0.0f)
            WritePosition(point, p - planeNormal * depth);
    }
}

void ConstraintController::OrientLinks() {
    GameObject* liveOwner = Live(owner);
    if (!liveOwner)
        return;
    Vec3 a = Chain::TranslationOf(*liveOwner);
    const Vec3 r0 = Chain::RowOf(*liveOwner, 0);
    for (ConstraintPoint& point : points) {
        // A stored point has no object to turn, but the next link still starts from it.
        if (IsStoredPointType(point.type)) {
            a = point.storedPoint;
            continue;
        }
        GameObject* object = Live(point.boundObject);
        if (!object)
            continue;
        const Vec3 p = Chain::TranslationOf(*object);
        const Vec3 d = Chain::SafeNormalize(p - a);
        // The link direction becomes the Z axis and the owner's X axis sets the roll. A link
        // straight down, (0, 0, -1), under an owner with X at (1, 0, 0) gets Y at (0, -1, 0) and
        // keeps that X, so links do not spin about their own length.
        const Vec3 j = Chain::SafeNormalize(Math::Cross(d, r0));
        Math::Transform::Value& m = object->worldTransform.matrix;
        m.SetAxis(0, Math::Cross(j, d));
        m.SetAxis(1, j);
        m.SetAxis(2, d);
        a = p;
    }
}

} // namespace Engine::World::Components
