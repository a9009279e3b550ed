// The scripted swing of a tether: a grab height on the paired points, then a swing about the top point
// that gathers the points it passes, holds them straight, pulls the next one towards the grab point, and
// lets them go again when it reaches the lowest one or a script releases it. Heights are z in the owner's
// space.
#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "world/components/tether/Tether.h"
#include "world/components/tether/TetherObjects.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {

namespace T = TetherObjects;
using Math::Vec3;

namespace {

// Drives a swing in which the tether is pulled up past its top point. A caller picks the height
// with GrabTether and begins with StartTetherSwing; each update then runs StepTetherSwing before
// the forces and PullTetherSwing after the collisions. The central value is pulledLength, the
// distance below the top that has been taken in: points within it are pinned and placed on a
// straight line at swingAngle. The code relies on pairedList running from the lowest point to the
// highest. ReleaseTetherSwing hands the gathered points back to the simulation.
constexpr float Pi = 3.14159265f;

bool Valid(const Tether& payload, std::uint32_t index) {
    return index < payload.points.size();
}

// The index has to be valid already. A point without a position gives the zero vector.
Vec3 PositionOf(const Tether& payload, std::uint32_t index) {
    const float* p = TetherPointPosition(payload.points[index]);
    return p ? T::Load(p) : Vec3{};
}

bool IsTopPair(const Tether& payload, std::uint32_t index) {
    if (!Valid(payload, payload.topIndex))
        return false;
    const std::int32_t partner = payload.points[payload.topIndex].partner;
    return index == payload.topIndex || (partner >= 0 && index == static_cast<std::uint32_t>(partner));
}

} // namespace

// If the tether can't be used, the last world grab point is returned and nothing changes.
// Otherwise the grab point is stored in the owner's space and also returned in world space.
Vec3 GrabTether(Tether& payload, const Vec3& point, const Vec3& direction) {
    if (!TetherPointsResolved(payload) || payload.pairedList.empty() || !Valid(payload, payload.topIndex))
        return payload.grabPointWorld;
    const vur::ziz::GameObject& owner = *T::Live(payload.owner);
    const TransformValue inverse = Inverse(owner.worldTransform);
    Vec3 p, d;
    Math::Transform::TransformPoint(p, inverse.matrix, inverse.flags, point);
    Math::Transform::RotateScaleVector(d, inverse.matrix, inverse.flags, direction);
    const Vec3 top = PositionOf(payload, payload.topIndex);
    float k = p.z;
    // Follows the ray to the top point's x or y, whichever the direction covers faster, which
    // avoids dividing by the smaller component. From (0,0,2) along (1,0,-0.5) to a top at x = 4
    // the height is 4 * -0.5 + 2 = 0. A vertical ray keeps its starting height.
    if (std::fabs(d.x) >= std::fabs(d.y) && d.x != 0.0f)
        k = (top.x - p.x) * d.z / d.x + p.z;
    else if (d.y != 0.0f)
        k = (top.y - p.y) * d.z / d.y + p.z;
    const std::vector<std::uint32_t>& list = payload.pairedList;
    const std::uint32_t lo = list.front();
    const std::uint32_t hi = list.back();
    // The lowest point is the default, so a height at or below it needs no branch of its own.
    payload.grabPoint = PositionOf(payload, lo);
    payload.grabIndex = lo;
    if (k >= PositionOf(payload, hi).z) {
        payload.grabPoint = PositionOf(payload, hi);
        payload.grabIndex = hi;
    } else if (k > PositionOf(payload, lo).z) {
        // Finds the first point above the height. Between z = 1 and z = 2 a height of 1.25 gives t
        // = 0.25; the x is blended, the y comes from the lower point, and the upper one becomes
        // grabIndex.
        for (std::size_t i = 1; i < list.size(); ++i) {
            const Vec3 above = PositionOf(payload, list[i]);
            if (!(above.z > k))
                continue;
            const Vec3 below = PositionOf(payload, list[i - 1]);
            const float span = above.z - below.z;
            const float t = span != 0.0f ? (k - below.z) / span : 0.0f;
            payload.grabPoint = {below.x + (above.x - below.x) * t, below.y, k};
            payload.grabIndex = list[i];
            break;
        }
    }
    Math::Transform::TransformPoint(payload.grabPointWorld, owner.worldTransform.matrix,
                                    owner.worldTransform.flags, payload.grabPoint);
    return payload.grabPointWorld;
}

// Limits the angle so that the sideways distance stays within reach. For 20 degrees and length 6
// the distance is about 2.05; with a reach of 1.5 the result is asin(0.25), about 14.5 degrees,
// returned in radians.
float TetherSwingAmplitude(float degrees, float length, float reach) {
    const float a = degrees * 0.017453292f;
    return reach >= Math::FastSin(a) * length ? a : std::asin(reach / length);
}

// Call GrabTether first, since the starting length is measured from its grab point: a top at rest
// height 10 and a grab at 8 start with 2.
void StartTetherSwing(Tether& payload) {
    if (!TetherPointsResolved(payload) || !Valid(payload, payload.topIndex))
        return;
    payload.swingSpeed = payload.startSpeed;
    payload.swingAngle = 0.0f;
    payload.swingProgress = 0.0f;
    payload.swingActive = 1;
    payload.speedFactor = 1.0f;
    payload.pulledLength = payload.points[payload.topIndex].restHeight - payload.grabPoint.z;
    // A grab above the top's rest height would otherwise start with a negative length.
    if (Core::CurrentGame() == 2 && payload.pulledLength < 0.0f)
        payload.pulledLength = 0.0f;
    payload.amplitudeOut =
        TetherSwingAmplitude(payload.swingAmplitudeOut, payload.pulledLength, payload.swingReach);
    payload.amplitudeBack =
        TetherSwingAmplitude(payload.swingAmplitudeBack, payload.pulledLength, payload.swingReach);
}

// Progress and pulled length grow by the same amount, but progress starts at 0 and sets the phase,
// while the length starts at the grab point. swingStep must be set beforehand, as UpdateTether
// does.
void StepTetherSwing(Tether& payload) {
    payload.swingSpeed += payload.swingAcceleration * payload.swingStep;
    const float advance = payload.swingSpeed * payload.speedFactor * payload.swingStep;
    payload.swingProgress += advance;
    payload.pulledLength += advance;
    if (payload.swingMode != 0) {
        const float f = payload.swingProgress / payload.swingLength;
        const float out = payload.amplitudeOut;
        const float back = payload.amplitudeBack;
        // The first fifth swings out to the full amplitude along a quarter sine. From 0.12 on the
        // speed factor falls from 1 to 0.6, so the pull slows near the turning point.
        if (f < 0.2f) {
            if (f > 0.12f)
                payload.speedFactor = 1.0f - ((f / 0.2f - 0.6f) / 0.39999998f) * 0.4f;
            payload.swingAngle = Math::FastSin(f / 0.2f * Pi * 0.5f) * out;
        } else if (f < 0.7f) {
            // g runs from 0 to 1 over the middle half of the swing. The angle starts at the
            // outward amplitude, passes zero at g = 0.7 and ends at the backward amplitude on the
            // other side, while the speed factor returns to 1 by g = 0.2.
            const float g = (f - 0.2f) * 2.0f;
            if (g < 0.2f)
                payload.speedFactor = (g / 0.2f - 1.0f) * 0.4f + 1.0f;
            const float m = std::min(1.0f, g / 0.7f);
            const float phase = g >= 0.7f ? (g - 0.7f) / 0.3f * Pi * 0.5f + Pi : m * Pi * 0.5f + Pi / 2.0f;
            payload.swingAngle = Math::FastSin(phase) * ((back - out) * m + out);
        } else if (f < 1.0f) {
            // The sine starts at -1 and ends at 1. From a negative angle this eases back to zero:
            // -back at f = 0.7, half of that at 0.85 and 0 at 1.
            const float r = Math::FastSin((f - 0.7f) * 3.3333333f * Pi + 4.712389f) * back * 0.5f;
            payload.swingAngle = payload.swingAngle > 0.0f ? back * 0.5f + r : r - back * 0.5f;
        } else {
            payload.swingAngle = 0.0f;
        }
    }
    // Gathering comes first and may end the swing; the grab point is still moved to the end of the
    // line. Its y is kept.
    GatherTetherSwingPoints(payload);
    float grab[3] = {payload.grabPoint.x, payload.grabPoint.y, payload.grabPoint.z};
    PlaceSwungTetherPoint(payload, grab, payload.pulledLength);
    payload.grabPoint = T::Load(grab);
}

// Rebuilds the list on each step, from the top downwards. With the top at rest height 10, a point
// at 8 is gathered once the pulled length exceeds 2.
void GatherTetherSwingPoints(Tether& payload) {
    payload.gatheredList.clear();
    const std::vector<std::uint32_t>& list = payload.pairedList;
    if (list.empty() || !Valid(payload, payload.topIndex))
        return;
    const float a = payload.points[payload.topIndex].restHeight;
    for (std::size_t i = list.size(); i-- > 0;) {
        const std::uint32_t e = list[i];
        if (!Valid(payload, e) || !(payload.pulledLength > a - payload.points[e].restHeight))
            continue;
        payload.gatheredList.push_back(e);
        // Pinning takes the point away from forces, integration and planes, so its place comes
        // from the swing. Keeping it apart stops the link pass from copying its position to the
        // partner.
        payload.points[e].pinned = 1;
        payload.points[e].keepApart = 1;
        // The lowest point has been reached, so nothing remains to be pulled and the swing ends
        // here.
        if (i == 0) {
            payload.nextGather = TetherNoIndex;
            ReleaseTetherSwing(payload);
            return;
        }
        payload.nextGather = list[i - 1];
    }
    for (std::uint32_t g : payload.gatheredList)
        if (float* position = TetherPointPosition(payload.points[g]))
            PlaceSwungTetherPoint(payload, position, a - payload.points[g].restHeight);
}

// Changes x and z and leaves y alone. Mode 0 hangs straight below the top; mode 2 swings towards
// negative x and mode 1 towards positive x. At 30 degrees and d = 2 the point lies 1 to the side
// and about 1.73 below the top's rest height.
void PlaceSwungTetherPoint(const Tether& payload, float* position, float d) {
    if (!Valid(payload, payload.topIndex))
        return;
    const Vec3 top = PositionOf(payload, payload.topIndex);
    const float a = payload.points[payload.topIndex].restHeight;
    if (payload.swingMode == 0) {
        position[0] = top.x;
        position[2] = a - d;
        return;
    }
    const float side = Math::FastSin(payload.swingAngle) * d;
    position[0] = payload.swingMode == 2 ? top.x - side : top.x + side;
    position[2] = a - Math::FastCos(payload.swingAngle) * d;
}

// Moves the next point towards the grab point as the pull approaches it, so that it does not jump
// when it is gathered.
void PullTetherSwing(Tether& payload) {
    const std::uint32_t n = payload.nextGather;
    if (!Valid(payload, n) || !Valid(payload, payload.topIndex) || payload.gatheredList.empty())
        return;
    const std::uint32_t g = payload.gatheredList.back();
    if (!Valid(payload, g))
        return;
    // Equal rest heights would divide by zero below.
    const float delta = payload.points[g].restHeight - payload.points[n].restHeight;
    if (!std::isfinite(delta) || delta == 0.0f)
        return;
    // With the top at 10, the last gathered point at 8, the next at 6 and a pulled length of 3, k
    // is (3 - 10 + 8) / 2 = 0.5. It reaches 1 at a length of 4, where gathering takes over.
    const float k =
        (payload.pulledLength - payload.points[payload.topIndex].restHeight + payload.points[g].restHeight) /
        delta;
    float* position = TetherPointPosition(payload.points[n]);
    if (!position)
        return;
    const Vec3 p = T::Load(position);
    T::Store(position, p + (payload.grabPoint - p) * k);
    const std::int32_t partner = payload.points[n].partner;
    if (partner >= 0 && Valid(payload, static_cast<std::uint32_t>(partner)))
        if (float* other = TetherPointPosition(payload.points[static_cast<std::size_t>(partner)]))
            T::Store(other, T::Load(position));
}

// Walks from the lowest gathered point upwards. Points below grabIndex stay apart from their
// partners; from grabIndex upwards they are joined again. If grabIndex was not gathered, all but
// the top pair stay apart.
void ReleaseTetherSwing(Tether& payload) {
    payload.swingActive = 0;
    std::uint8_t keepApart = 1;
    for (std::size_t i = payload.gatheredList.size(); i-- > 0;) {
        const std::uint32_t e = payload.gatheredList[i];
        if (!Valid(payload, e))
            continue;
        Tether::Point& point = payload.points[e];
        point.movedByPartner = 0;
        // The top pair holds the tether up, so it stays pinned and is taken out of the pairing.
        if (IsTopPair(payload, e)) {
            point.pinned = 1;
            point.paired = 0;
            point.keepApart = 0;
            continue;
        }
        if (e == payload.grabIndex)
            keepApart = 0;
        point.pinned = 0;
        point.paired = 1;
        point.keepApart = keepApart;
    }
}

// The limits match those in StepTetherSwing, so change them together. The second value is the
// fraction within the phase: a progress of 0.45 gives phase 1 at 0.5. Mode 0 has no phases and
// returns the default.
TetherSwingPhase CurrentTetherSwingPhase(const Tether& payload) {
    if (payload.swingMode == 0)
        return {};
    const float f = payload.swingProgress / payload.swingLength;
    if (f < 0.2f)
        return {0, f * 5.0f};
    if (f < 0.7f)
        return {1, (f - 0.2f) * 2.0f};
    if (f < 1.0f)
        return {2, (f - 0.7f) * 3.3333333f};
    return {3, 0.0f};
}

void SetTetherSwingSpeed(Tether& payload, float speed) {
    if (!std::isfinite(speed))
        return;
    // Setting both changes a swing in progress as well as the speed the next one starts with.
    payload.swingSpeed = speed;
    payload.startSpeed = speed;
}

// Any value other than 1 or 2 becomes 0, the straight pull.
void SetTetherSwingMode(Tether& payload, std::uint32_t mode) {
    payload.swingMode = mode == 1 || mode == 2 ? mode : 0;
}

// The grab point is kept in the owner's space, so its world position is out of date once the owner
// moves. Without a live owner the last world position is returned.
Vec3 RefreshTetherGrabPoint(Tether& payload) {
    if (const vur::ziz::GameObject* owner = T::Live(payload.owner))
        Math::Transform::TransformPoint(payload.grabPointWorld, owner->worldTransform.matrix,
                                        owner->worldTransform.flags, payload.grabPoint);
    return payload.grabPointWorld;
}

} // namespace Engine::World::Components
