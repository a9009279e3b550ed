/*
 * Plans a throw of the chain and moves its head along the planned path. PlanThrow has to run
 * first: it stores the start, end, tangents and rate in the controller, and may change the
 * sub-mode to the straight throw when a curve cannot be built. Integrate then calls MoveHead for
 * the lead segment, which advances the progress or the elapsed time and evaluates the stored
 * curve. FeedOut and ReelIn run before the free step and shift segments between the held bundle at
 * the anchor and the free part.
 */
#include "world/components/segmentchain/SegmentChainThrows.h"

#include "ai/machine/ValueTypes.h"
#include "animation/sets/AnimationSet.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentChainThrowCurves.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Engine::World::SegmentChain {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;

// Sub-modes of the throw.
constexpr std::uint32_t StraightThrow = 0;
constexpr std::uint32_t ApexThrow = 1;
constexpr std::uint32_t QuadraticThrow = 2;
constexpr std::uint32_t PushedThrow = 3;
constexpr std::uint32_t HermiteThrow = 4;
constexpr std::uint32_t TargetThrow = 5;
constexpr std::uint32_t StepwiseThrow = 6;
constexpr std::uint32_t PoseThrow = 7;
constexpr std::uint32_t StraightAlias = 8;
constexpr std::uint32_t ReelThrow = 9;
constexpr std::uint32_t PlayerApexThrow = 10;
constexpr std::uint32_t LongThrow = 11;

// Option bits of the plan: keep the progress acceleration (bit 0), keep the progress rate (bit 1).
constexpr std::uint32_t KeepAcceleration = 0x1;
constexpr std::uint32_t KeepRate = 0x2;

constexpr float RateStepGrowth = 0.02f;
constexpr float HermiteTangentScale = 3.15f;
constexpr float PlayerEndPush = 0.2f;
constexpr float PlayerReachExtra = 0.1f;
// Must equal the amount Controller::Step takes off gravity.z during this throw, since the flight
// is planned here and flown there.
constexpr float LongThrowLift = 10.0f;
constexpr float HeadArrived = 0.0001f;
// The player's child that the player-aimed throw passes: the first with this slot byte.
constexpr std::uint8_t PlayerAimSlot = 1;
constexpr std::size_t SlotTableSize = 64;

// The long throw sends three segments off sideways: segment and angle about the z axis.
constexpr std::pair<std::size_t, float> LongThrowSpread[] = {{3, 1.1775f}, {5, -0.785f}, {6, -1.1775f}};

// The position of the player's child with the aim slot; false when the player has none.
bool PlayerAimPoint(Vec3& out) {
    const GameObject* player = World::Objects::LiveFromToken(AI::Designated.slot[0]);
    if (!player || !(player->flagWord & vur::ziz::ObjectFlags::Animated))
        return false;
    const Engine::Animation::ChannelByteMap* layout = player->animation.playback.currentPartBinding;
    if (!layout)
        return false;
    const std::vector<GameObject*>& children = player->animation.partList.parts;
    // Part i belongs to entry i of mapA, so the count is capped to stay within the slot table.
    const std::size_t count = std::min(children.size(), SlotTableSize);
    for (std::size_t i = 0; i < count; ++i)
        if (Objects::Present(children[i]) && layout->mapA[i] == PlayerAimSlot) {
            out = Objects::Position(*children[i]);
            return true;
        }
    return false;
}

} // namespace

// On failure first and second are left as they were.
bool ThrowTangents(const Vec3& c, const Vec3& start, const Vec3& end, float reach, Vec3& first,
                   Vec3& second) {
    const std::optional<ThrowTangentPair> pair = ApexTangents(c, start, end, reach);
    if (!pair)
        return false;
    first = pair->first;
    second = pair->second;
    return true;
}

bool ThrowControlPoint(const Vec3& start, const Vec3& previous, const Vec3& end, Vec3& point) {
    const std::optional<Vec3> found = QuadraticControlPoint(start, previous, end);
    if (found)
        point = *found;
    return found.has_value();
}

// Expresses the last step as a share of the whole path per second. With distance 10, step 0.5 and
// dt 0.1, t is 1 and the rate 0.5. A next step of 0.52 gives an acceleration of (0.2704 - 0.25) /
// 2 = 0.0102. A zero distance or dt leaves both values unchanged.
void Controller::SetThrowRate(float distance, float stepLength, float nextStepLength, float dt,
                              std::uint32_t options) {
    const float t = distance * dt;
    if (t == 0.0f || !std::isfinite(t))
        return;
    if (!(options & KeepRate))
        progressRate = stepLength / t;
    if (!(options & KeepAcceleration))
        progressAcceleration = (nextStepLength * nextStepLength - stepLength * stepLength) / (t * t) * 0.5f;
}

void Controller::PlanThrow(std::uint32_t options, float dt) {
    progress = 0.0f;
    elapsed = 0.0f;
    if (subMode == StraightAlias)
        subMode = StraightThrow;
    // These two take no new plan beyond the reset progress; the pushed throw steers by the
    // throwEnd that is already stored.
    if (subMode == PushedThrow || subMode == ReelThrow)
        return;
    GameObject* ownerObject = Objects::Live(owner);
    GameObject* anchorObject = Objects::Live(anchor);
    GameObject* targetObject = Objects::Live(target);
    if (leadIndex < 0 || static_cast<std::size_t>(leadIndex) >= segments.size() || !targetObject ||
        !ownerObject || !anchorObject)
        return;
    Segment& lead = segments[static_cast<std::size_t>(leadIndex)];
    if (!Objects::Live(lead.object))
        return;

    // Both update calls come before the reads that depend on them, so the anchor and the lead are
    // measured after the update.
    ownerObject->UpdateAttachmentChain();
    throwControlPoint = Objects::Position(*anchorObject);
    UpdateAttachedSegments();
    throwStart = Objects::Position(lead);
    throwPrevious = lead.previous;
    throwEnd = Objects::Position(*targetObject);
    const float lastStep = Math::Length3(throwPrevious - throwStart);
    const float distance = Math::Length3(throwEnd - throwStart);

    // The long throw uses progressRate as its flight time and progressAcceleration as a factor on
    // gravity, so SetThrowRate must not overwrite them.
    if (subMode == LongThrow) {
        if (state.velocityReset)
            for (Segment& segment : segments)
                segment.previous = Objects::Position(segment);
    } else {
        SetThrowRate(distance, lastStep, lastStep + RateStepGrowth, dt, options);
    }
    // Holds the whole chain at the start of these throws; FeedOut then lets the segments go one
    // after another.
    if (subMode <= QuadraticThrow)
        for (Segment& segment : segments)
            segment.held = 1;

    // The curves through an apex or a control point move the head by its last step per second of dt.
    const auto stepRate = [&] {
        // Overrides the rate from SetThrowRate, even with KeepRate set, and is not divided by the
        // distance: a last step of 0.5 with dt 0.1 gives a rate of 5. It also runs after a
        // fallback to the straight throw.
        if (dt != 0.0f)
            progressRate = lastStep / dt;
    };
    switch (subMode) {
    case ApexThrow: {
        const Vec3 c = throwControlPoint;
        // The straight throw needs only throwStart and throwEnd, so changing the sub-mode is a
        // complete fallback.
        if (!ThrowTangents(c, throwStart, throwEnd, ApexReach(c, throwStart, throwEnd), throwTangent,
                           throwSecondTangent))
            subMode = StraightThrow;
        stepRate();
        break;
    }
    case QuadraticThrow:
        if (!ThrowControlPoint(throwStart, throwPrevious, throwEnd, throwControlPoint))
            subMode = StraightThrow;
        stepRate();
        break;
    case HermiteThrow: {
        // The head leaves along its last step and arrives heading straight down, with equal
        // tangent lengths: a step of 2 gives 6.3 for both.
        const Vec3 step = throwStart - throwPrevious;
        throwTangent = step * HermiteTangentScale;
        throwSecondTangent = {0.0f, 0.0f, -HermiteTangentScale * Math::Length3(step)};
        break;
    }
    case PoseThrow:
        OrientSegments();
        break;
    case PlayerApexThrow: {
        Vec3 c;
        // Leaves before stepRate, so this fallback keeps the rate set by SetThrowRate.
        if (!PlayerAimPoint(c)) {
            subMode = StraightThrow;
            break;
        }
        // The end moves past the target along the throw, before the reach is computed from it.
        throwEnd = throwEnd + UnitOrZero(throwEnd - throwStart) * PlayerEndPush;
        const float reach = ApexReach(c, throwStart, throwEnd) + PlayerReachExtra;
        if (!ThrowTangents(c, throwStart, throwEnd, reach, throwTangent, throwSecondTangent))
            subMode = StraightThrow;
        stepRate();
        break;
    }
    case LongThrow: {
        // Positive when gravity points down: a gravity.z of -10 and a factor of 1 give 20. Without
        // a flight time the stored progressRate stays in use as the time.
        const float g = -(gravity.z - LongThrowLift) * progressAcceleration;
        if (const std::optional<float> flight = BallisticFlightTime(throwStart, throwEnd, g))
            progressRate = *flight;
        const float t = progressRate;
        if (t > 0.0f) {
            throwTangent = (throwEnd - throwStart) * (1.0f / t);
            // Offsets the fall over the whole flight, so that the head is at throwEnd at time t.
            // For equal heights, t = 2 and g = 20 the upward speed is 20: it rises 40 and falls
            // 40.
            throwTangent.z += 0.5f * g * t;
            for (const auto& [index, angle] : LongThrowSpread) {
                if (index >= segments.size())
                    continue;
                Segment& segment = segments[index];
                // Setting previous back by one step of the turned velocity makes the Verlet
                // integration send the segment off in that direction.
                segment.previous = Objects::Position(segment) - RotateAboutZ(throwTangent, angle) * dt;
            }
        }
        break;
    }
    default:
        break;
    }
    // A held lead counts as fixed for the length solver, so the chain cannot pull it off its
    // curve. The stepwise throw leaves it to the solver.
    if (subMode != StepwiseThrow)
        lead.held = 1;
}

// Keeps the held segments from index 1 on at the anchor and frees at most one per call: the last
// held one, once the free segment after it is farther away than the rest length. With 1 to 4 held
// and 5 free, segment 4 is next.
void Controller::FeedOut() {
    const std::size_t count = segments.size();
    GameObject* anchorObject = Objects::Live(anchor);
    if (count < 3 || !anchorObject)
        return;
    const Vec3 at = Objects::Position(*anchorObject);
    std::size_t i = 1;
    for (; i + 1 < count && segments[i].held; ++i) {
        segments[i].previous = Objects::Position(segments[i]);
        Objects::Put(segments[i], at);
    }
    // With i below 2 no held segment precedes the free one, and segment 0 must not be released.
    if (i < 2 || segments[i].held || segments[i].feedStop)
        return;
    Segment& before = segments[i - 1];
    const Vec3 here = Objects::Position(segments[i]);
    if (Math::Length3(here - Objects::Position(before)) > restLength) {
        before.held = 0;
        before.previous = here;
        before.force = {};
    }
}

// Pulls the chain in by one place per call. Progress becomes 1 once every segment after the first
// is held.
void Controller::ReelIn() {
    const std::size_t count = segments.size();
    GameObject* anchorObject = Objects::Live(anchor);
    if (!anchorObject)
        return;
    const Vec3 at = Objects::Position(*anchorObject);
    std::size_t i = 1;
    for (; i < count && segments[i].held; ++i)
        Objects::Put(segments[i], at);
    if (i >= count) {
        progress = 1.0f;
        return;
    }
    segments[i].held = 1;
    // Runs from the tail so that each segment takes its neighbour's place before that neighbour is
    // overwritten. With 1 and 2 held in a chain of 6, segment 5 takes the place of 4, 4 that of 3,
    // and 3 that of 2 at the anchor.
    for (std::size_t k = count - 1; k >= i; --k) {
        Objects::Put(segments[k], Objects::Position(segments[k - 1]));
        segments[k].previous = segments[k - 1].previous;
    }
}

// The elapsed time grows first, so the first step already feels the acceleration. With rate 0.5,
// acceleration 0.4 and dt 0.5, progress goes to 0.3 and then to 0.65.
void Controller::AdvanceProgress(float dt) {
    elapsed += dt;
    progress = std::min(progress + (elapsed * progressAcceleration * 0.5f + progressRate) * dt, 1.0f);
}

void Controller::MoveHead(Segment& head, float dt, float& w) {
    // With this flag a finished head flies on with the velocity of its last step; without it the
    // capped progress keeps it at the end of its curve.
    if (state.throwFinishByVerlet && progress >= 1.0f) {
        progress = 1.0f;
        IntegrateSegment(head, dt, w);
        return;
    }
    if (!Objects::Live(head.object))
        return;
    const Vec3 position = Objects::Position(head);
    switch (subMode) {
    case ApexThrow:
    case PlayerApexThrow:
        // The new drag also acts on the segments that Integrate handles after the head.
        if (subMode == PlayerApexThrow)
            UpdateSegmentDrag(dt);
        AdvanceProgress(dt);
        head.previous = position;
        Objects::Put(head, TangentCurvePoint(throwStart, throwTangent, throwSecondTangent, progress));
        break;
    case QuadraticThrow:
        AdvanceProgress(dt);
        head.previous = position;
        Objects::Put(head, QuadraticCurvePoint(throwStart, throwControlPoint, throwEnd, progress));
        break;
    case HermiteThrow:
        AdvanceProgress(dt);
        head.previous = position;
        Objects::Put(head,
                     HermiteCurvePoint(throwStart, throwTangent, throwEnd, throwSecondTangent, progress));
        break;
    case TargetThrow:
        head.previous = position;
        if (GameObject* targetObject = Objects::Live(target))
            Objects::Put(head, Objects::Position(*targetObject));
        break;
    // The head is moved by the other parts of the free step; StepFree advances the progress.
    case StepwiseThrow:
        head.previous = position;
        break;
    // Integrates the head, then keeps only the length of that move and spends it straight toward
    // throwEnd: a move of 1 with 4 left covers a quarter of the way. Reaching the end, or hardly
    // moving, finishes the throw. A zero distance left also ends here, before the division.
    case PushedThrow: {
        head.force = head.force * headForceScale;
        IntegrateSegment(head, dt, w);
        const Vec3 now = Objects::Position(head);
        const float moved = Math::Length3(now - head.previous);
        const float left = Math::Length3(throwEnd - head.previous);
        if (moved >= left || moved < HeadArrived) {
            progress = 1.0f;
            Objects::Put(head, throwEnd);
        } else {
            Objects::Put(head, head.previous + (throwEnd - head.previous) * (moved / left));
        }
        break;
    }
    case ReelThrow:
        break;
    case LongThrow: {
        UpdateSegmentDrag(dt);
        // Here the rate is a time. Progress jumps to 1 on arrival, and capping elapsed puts the
        // head at the end of the arc.
        const float flight = progressRate;
        elapsed += dt;
        if (elapsed >= flight) {
            elapsed = flight;
            progress = 1.0f;
        }
        Vec3 at = throwStart + throwTangent * elapsed;
        // Gravity.z is already lowered by Step at this point, which matches the g used in
        // PlanThrow.
        at.z += 0.5f * progressAcceleration * gravity.z * elapsed * elapsed;
        Objects::Put(head, at);
        break;
    }
    // Besides the straight throw this serves sub-modes without a case of their own, such as the
    // pose throw.
    default:
        AdvanceProgress(dt);
        head.previous = position;
        Objects::Put(head, throwStart + (throwEnd - throwStart) * progress);
        break;
    }
}

} // namespace Engine::World::SegmentChain
