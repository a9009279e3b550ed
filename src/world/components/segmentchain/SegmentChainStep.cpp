// The per-object entry and the fixed step of a segment chain: first set-up, trail fade, replay, the
// motion of the mode, and the free step (drag, gravity, Verlet integration, length constraints, casts,
// straightening).
#include "collision/queries/WorldCasts.h"
#include "world/components/framework/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/containers/WorldSession.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory_resource>

namespace Engine::World::SegmentChain {

using Math::Vec3;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

namespace {

// Integrate starts the drag weight at 1 and IntegrateSegment lowers it by this much per integrated
// segment, so the first three get 1, 0.78 and 0.56 of the drag.
constexpr float DragWeightStep = 0.22f;

// The rewind settings a chain switches on: the owner's parent and component tracks, the segments'
// positions.
constexpr int OwnerParentSetting = 3;
constexpr int OwnerComponentSetting = 5;
constexpr int SegmentPositionSetting = 8;

// The shared pointer keeps the controller alive through its own Step even if that step drops the
// modifier's payload. The modifier pointer owns nothing and must pass StillHolds before it is
// used.
struct Collected {
    Components::Modifier* modifier;
    std::shared_ptr<Controller> controller;
};

// Compares addresses with the object's present list before reading through them, so a modifier
// that an earlier step removed is never dereferenced. The payload check also turns away a modifier
// that has since been given another controller.
bool StillHolds(const GameObject& object, const Collected& entry) {
    for (const Components::Modifier* m : object.modifiers)
        if (m == entry.modifier)
            return m->payload.get() == entry.controller.get();
    return false;
}

} // namespace

void UpdateObject(GameObject& object, float dt, bool replaying) {
    if (!object.segmentChain || !(object.flagWord & Flags::Behaviour) || object.modifiers.empty())
        return;
    // The chains are gathered first, since a step may change the modifier list; a few fit the stack
    // buffer, so a step allocates nothing.
    std::array<std::byte, 256> buffer;
    // Declared before the vector because it must outlive it. A monotonic resource does not reuse
    // blocks the vector leaves behind when it grows, and turns to the default resource once the
    // buffer is full.
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    std::pmr::vector<Collected> collected(&memory);
    for (Components::Modifier* m : object.modifiers) {
        if (!m || m->kind != Kind || !m->payload || (m->flags & Components::ModifierSuspended))
            continue;
        // The kind test above has to come first: static_pointer_cast makes no run-time check of
        // the payload's type.
        collected.push_back({m, std::static_pointer_cast<Controller>(m->payload)});
    }
    for (const Collected& entry : collected) {
        // A step may end the object itself, so this is asked before StillHolds reads the modifier
        // list again.
        if (!Objects::Live(&object))
            break;
        if (StillHolds(object, entry))
            entry.controller->Step(*entry.modifier, dt, replaying);
    }
}

// Counts back from the tail, so just the unbroken run of parked segments at the end is left out:
// with 10 segments and the last 3 parked the result is 7, while a parked segment in the middle
// still counts. Integrate and SolvePass both stop at this count.
std::size_t Controller::ActiveSegmentCount() const {
    std::size_t n = segments.size();
    while (n > 0 && segments[n - 1].parked)
        --n;
    return n;
}

void Controller::Step(Components::Modifier& modifier, float dt, bool replaying) {
    if ((modifier.flags & Components::ModifierHeld) || !std::isfinite(dt))
        return;
    SetCurrentChain(this);
    const bool live = AllObjectsLive();
    // Waits until the objects are live, because the set-up dereferences the owner and each
    // segment's object. Bind has its own flag, so it does not run again if the registration is
    // ever repeated.
    if (live && !state.rewindRegistered) {
        TakeGraphicUse();
        GameObject* ownerObject = owner.get();
        ownerObject->behaviour.settings[OwnerParentSetting] = 1;
        ownerObject->behaviour.settings[OwnerComponentSetting] = 1;
        Rewind::RegisterObject(ownerObject);
        for (Segment& segment : segments) {
            segment.object->behaviour.settings[SegmentPositionSetting] = 1;
            Rewind::RegisterObject(segment.object.get());
        }
        state.rewindRegistered = 1;
        if (!state.boundByStep) {
            Bind(modifier);
            state.boundByStep = 1;
        }
    }
    // Cleared before the early return, so a resting chain does not keep reporting the hits of an
    // older step.
    hitMask = 0;
    if (mode == ModeRest || !AllObjectsLive())
        return;

    if (!replaying && trailWanted && state.trailOn && state.trailFading) {
        // The rate loses its fraction here and the new level loses its own below. Level 100 with
        // rate 320 and dt 1/32 gains 10 and becomes 110.
        const auto rate = static_cast<std::int16_t>(static_cast<std::int32_t>(fadeRate));
        const double raised = std::trunc(static_cast<double>(fadeLevel) + static_cast<double>(dt) * rate);
        if (std::isfinite(raised)) {
            // The level wraps to 16 bits, so a negative result turns into a large one and ends the
            // fade just as passing 255 does: -1 becomes 65535, the level is set to 255 and the
            // trail goes off.
            const auto level = static_cast<std::uint16_t>(static_cast<std::int64_t>(raised) & 0xFFFF);
            if (level > 255) {
                fadeLevel = 255;
                state.trailOn = 0;
                state.trailFading = 0;
            } else {
                fadeLevel = level;
            }
        }
    }

    // The first replayed step sets the flag and still runs the normal motion below. Later ones
    // only restore the lengths, orientation and placement, or nothing in hold mode, and return
    // before the trail, anchor and bounds updates.
    if (replaying) {
        if (state.replayed) {
            if (mode != ModeHold) {
                SolveLengthsRepeatedly();
                OrientSegments();
                PlaceSegments(true);
            }
            // With previous equal to the position the Verlet velocity is zero, so the chain does
            // not leap when normal stepping resumes.
            for (Segment& segment : segments)
                segment.previous = Objects::Position(segment);
            return;
        }
        state.replayed = 1;
    } else if (state.replayed) {
        state.replayed = 0;
        UpdateTrail(false);
    }

    // ModeAnimated and ModeSnapshotBlend also run StepFree, yet keep their attachments because
    // they are not listed here.
    if (mode == ModeFree || mode == ModeThrow || mode == ModePose || mode == ModeRetract)
        DetachSegments();

    // Serves for one step: the motion is left out once, while the trail, anchor and bounds updates
    // still run.
    if (state.skipMotion) {
        state.skipMotion = 0;
    } else {
        switch (mode) {
        case ModeFree:
            StepFree(dt);
            break;
        case ModeThrow:
            if (subMode == 11) {
                // Gravity is lowered just for this step. MoveHead reads gravity.z inside StepFree,
                // and PlanThrow computed the flight with the same 10 taken off through
                // LongThrowLift, so the two values must stay equal or the head misses its end
                // point.
                const float z = gravity.z;
                gravity.z -= 10.0f;
                FeedOut();
                StepFree(dt);
                gravity.z = z;
            } else if (subMode == 9) {
                // Comes before the free step so that the segment it newly marks as held is no
                // longer integrated in this step.
                ReelIn();
                StepFree(dt);
            } else if (subMode == 7) {
                // StepFree comes first because it advances the head and the progress. Its own
                // orient and place calls ran before the pose, hence the second pair after
                // StepPose.
                StepFree(dt);
                StepPose();
                OrientSegments();
                PlaceSegments(false);
            } else {
                FeedOut();
                StepFree(dt);
            }
            break;
        case ModeAnimated:
            StepFree(dt);
            StepAnimated(dt);
            break;
        case ModeSnapshotBlend:
            // The two snapshots must bracket StepFree, so that the blend has the chain from before
            // and from after the free motion.
            CaptureSnapshot(snapshotA);
            StepFree(dt);
            CaptureSnapshot(snapshotB);
            StepSnapshotBlend();
            break;
        case ModePose:
            StepPose();
            OrientSegments();
            PlaceSegments(false);
            break;
        case ModeRetract:
            StepRetract(dt);
            break;
        default: // hold, idle, hang and unknown modes: the objects stay where they were put
            break;
        }
    }

    UpdateTrail(true);
    // Stored after the motion, so the next UpdateDrag sees how far the anchor moved between two
    // steps. The early returns above leave the old value in place.
    if (GameObject* anchorObject = Objects::Live(anchor)) {
        lastAnchorPosition = Objects::Position(*anchorObject);
        lastAnchorTransform = anchorObject->worldTransform;
    }
    UpdateOwnerBounds();
}

// Runs once until state.detached is cleared; an attachment made while the flag is set is left
// alone.
void Controller::DetachSegments() {
    if (state.detached)
        return;
    for (Segment& segment : segments)
        if (GameObject* object = Objects::Live(segment.object); object && Objects::IsAttached(*object))
            object->attachParent = nullptr;
    state.detached = 1;
}

// The order matters: forces are gathered before Integrate uses and clears them, the lengths are
// solved before the casts so that these test the corrected path, and Straighten has the last word
// on the segments before the lead.
void Controller::StepFree(float dt) {
    UpdateDrag(dt);
    AddGravity();
    Integrate(dt);
    SolveLengthsRepeatedly();
    if (state.collisions) {
        const std::size_t n = segments.size();
        // Only the last CastSegments segments are cast. The comparison keeps the unsigned
        // subtraction from wrapping on a short chain. If CastSegments were 4, a chain of 10 would
        // cast 6 to 9 and a chain of 3 all of its segments.
        const std::size_t first = n < CastSegments + 1 ? 0 : n - CastSegments;
        for (std::size_t i = first; i < n; ++i) {
            if (!CastSegment(i))
                continue;
            Segment& segment = segments[i];
            segment.previous = segment.hitPoint;
            // The stored normal is now a small offset, no longer the normal the cast gave. Since
            // previous is the hit point, this offset is also all the velocity the segment keeps.
            segment.hitNormal = segment.hitNormal * 0.001f;
            Objects::Put(segment, segment.hitPoint + segment.hitNormal);
        }
    }
    Straighten();
    // The stepwise throw gains its rate per step, without dt: a rate of 0.25 finishes in four
    // steps.
    if (mode == ModeThrow && subMode == 6)
        progress = std::min(progress + progressRate, 1.0f);
    OrientSegments();
    PlaceSegments(true);
}

// Takes the anchor's movement since the last step, removes the part along the direction to segment
// 1 and opposes the rest. A movement of (1, 1, 0) with that direction (1, 0, 0) leaves (0, 1, 0),
// so the drag points along -y. It is zeroed first so that an early return leaves no stale drag.
void Controller::UpdateDrag(float dt) {
    drag = {};
    GameObject* anchorObject = Objects::Live(anchor);
    if (!Objects::Live(owner) || !anchorObject || segments.size() < 2 || !AllObjectsLive())
        return;
    const Vec3 a = Objects::Position(*anchorObject);
    const Vec3 d = a - lastAnchorPosition;
    const Vec3 r = Math::Normalize3(Objects::Position(segments[1]) - a);
    drag = -(d - r * Math::Dot(d, r)) * (dt * dragScale);
    Objects::Put(segments[0], a);
}

// Replaces the anchor's drag with one from the last step of the segment at index 8. MoveHead calls
// it in the middle of Integrate, so segments later in that loop use the new value. The indexes
// rely on TrailSegments being at least 9.
void Controller::UpdateSegmentDrag(float dt) {
    drag = {};
    if (segments.size() < TrailSegments || !AllObjectsLive())
        return;
    const Segment& eighth = segments[8];
    const Vec3 p = Objects::Position(eighth);
    const Vec3 d = p - eighth.previous;
    const Vec3 r = Math::Normalize3(Objects::Position(segments[7]) - p);
    drag = -(d - r * Math::Dot(d, r)) * (dt * dragScale);
}

void Controller::AddGravity() {
    for (Segment& segment : segments)
        if (!segment.held)
            segment.force = segment.force + gravity;
}

// Velocity is not stored but implied by the position minus previous, so writing previous sets the
// speed. Damping scales the whole move, forces included: from 9 to 10 with force -2, dt 0.5, no
// drag and damping 0.5, the next position is 10 + (1 - 0.5) * 0.5 = 10.25.
void Controller::IntegrateSegment(Segment& segment, float dt, float& w) {
    const Vec3 p = Objects::Position(segment);
    const Vec3 next = p + ((p - segment.previous) + segment.force * (dt * dt) + drag * w) * damping;
    segment.previous = p;
    Objects::Put(segment, next);
    w -= DragWeightStep;
}

void Controller::Integrate(float dt) {
    const std::size_t n = ActiveSegmentCount();
    GameObject* targetObject = Objects::Live(target);
    GameObject* anchorObject = Objects::Live(anchor);
    float w = 1.0f;
    for (std::size_t j = 0; j < n; ++j) {
        Segment& segment = segments[j];
        if (!segment.object)
            continue;
        if (state.velocityReset)
            segment.previous = Objects::Position(segment);
        // The target wins when both flags are set. Previous takes the old position before the
        // jump, so an unheld segment carries the jump on as velocity.
        if (segment.followTarget || segment.followAnchor) {
            segment.previous = Objects::Position(segment);
            GameObject* on = segment.followTarget ? targetObject : anchorObject;
            if (on)
                Objects::Put(segment, Objects::Position(*on));
        }
        // Straighten places these segments later, so here only previous is kept up. SolvePass
        // skips the same range, and the two tests must agree.
        const bool straightened = state.straighten && static_cast<std::int64_t>(j) < leadIndex;
        if (!straightened) {
            const bool head = mode == ModeThrow && static_cast<std::int64_t>(j) == leadIndex;
            // In these sub-modes an unheld head moves by plain integration; MoveHead takes it only
            // while it is held.
            const bool freeHead = subMode == 3 || subMode == 9;
            if (head && (!freeHead || segment.held)) {
                MoveHead(segment, dt, w);
            } else if (!segment.held) {
                if (head && subMode == 3 && dt != 0.0f && anchorObject) {
                    const Vec3 p = Objects::Position(segment);
                    const Vec3 out = p - Objects::Position(*anchorObject);
                    const float l = Math::Length3(out);
                    if (l > 0.0f) {
                        const Vec3 v = (p - segment.previous) * (1.0f / dt);
                        // Pushes the head outward from the anchor by speed squared over distance.
                        // At distance 2 and speed 4, out has length 2 and is scaled by 16 / 4,
                        // which gives a force of 8.
                        segment.force = segment.force + out * (Math::Dot(v, v) / (l * l));
                    }
                }
                IntegrateSegment(segment, dt, w);
            } else {
                // A held segment gathers no velocity, so it starts from rest when it is released.
                segment.previous = Objects::Position(segment);
            }
        } else {
            segment.previous = Objects::Position(segment);
        }
        segment.force = {};
    }
    state.velocityReset = 0;
}

void Controller::SolveLengths() {
    SolveLengthsTimes(1);
}

void Controller::SolveLengthsRepeatedly() {
    SolveLengthsTimes(solverIterations);
}

// The passes run on a copy of the positions, written back once; a value that is not finite is never
// taken, so every object keeps its last finite position as a write per move would.
void Controller::SolveLengthsTimes(std::uint32_t passes) {
    if (passes == 0 || !AllObjectsLive())
        return;
    const std::size_t count = segments.size();
    positions_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        positions_[i] = Objects::Position(segments[i]);
    const Vec3 root = Objects::Position(*anchor);
    for (std::uint32_t i = 0; i < passes; ++i)
        SolvePass(root);
    for (std::size_t i = 0; i < count; ++i)
        Objects::Put(segments[i], positions_[i]);
}

// Each pair works on positions already moved in this pass, so a correction runs down the whole
// chain at once but only one segment back toward the anchor. That is why several passes are needed
// for a stiff chain.
void Controller::SolvePass(const Vec3& root) {
    auto put = [](Vec3& to, const Vec3& v) {
        if (Objects::Finite(v))
            to = v;
    };
    put(positions_[0], root);
    const std::size_t n = ActiveSegmentCount();
    for (std::size_t j = 1; j < n; ++j) {
        if (state.straighten && static_cast<std::int64_t>(j) < leadIndex)
            continue;
        Segment& self = segments[j];
        const Segment& before = segments[j - 1];
        float e = restLength;
        float m = minimumLength;
        bool window = lengthWindow != 0;
        // An override is used up by the first pass that reaches it; the remaining passes of the
        // same step return to the rest length and the window.
        if (self.lengthOverride != 0.0f) {
            e = self.lengthOverride;
            self.lengthOverride = 0.0f;
            window = false;
        }
        Vec3& p = positions_[j];
        Vec3& q = positions_[j - 1];
        const Vec3 w = q - p;
        const float a = Math::Length3(w);
        if (a == 0.0f || !std::isfinite(a))
            continue;
        // With a minimum of 1 and a rest length of 3, a distance of 2 is left alone, 0.5 is pushed
        // out to 1 and 4 is pulled in to 3.
        if (window) {
            if (m <= a && a <= e)
                continue;
            if (a < m)
                e = m;
        }
        // The move that would bring this segment to the wanted distance: at distance 4 and length
        // 3 it is a quarter of w, so 1 unit toward the neighbour. It is negative, and pushes
        // apart, when the pair is too close.
        const Vec3 c = w * ((a - e) / a);
        // Segment 0 is pinned to the anchor at the start of each pass, so its partner has to take
        // the full correction.
        const bool beforeFixed = j == 1 || before.held || before.fixed;
        const bool selfFixed = self.held || self.fixed;
        if (beforeFixed && selfFixed)
            continue;
        if (beforeFixed) {
            put(p, p + c);
        } else if (selfFixed) {
            put(q, q - c);
        } else {
            const Vec3 half = c * 0.5f;
            put(q, q - half);
            put(p, p + half);
        }
    }
    // Applied after the loop, so this pass still used the old length and the next one pulls toward
    // zero.
    if (state.zeroRestLength) {
        restLength = 0.0f;
        state.zeroRestLength = 0;
    }
}

bool Controller::CastSegment(std::size_t index) {
    vur::ziz::WorldContainer* world = Session().currentWorld;
    if (!world || index >= segments.size() || !segments[index].object)
        return false;
    Segment& segment = segments[index];
    const Vec3 to = Objects::Position(segment) - segment.previous;
    // The cast covers the path from previous to the present position, so a fast segment cannot
    // skip over a thin object. Without movement there is no direction to cast along.
    const float length = Math::Length3(to);
    if (length == 0.0f || !std::isfinite(length))
        return false;
    Collision::CastFilter query;
    // Every object with collision parts: filter kind 10 with empty masks passes all flag words.
    query.k = 10;
    query.twoSided = state.castOptionA;
    query.skipPassableSurfaces = state.castOptionB;
    query.skipObject = owner.get();
    Collision::RayHit hit;
    GameObject* struck = Collision::CastSegment(*world, owner.get(), segment.previous, to * (1.0f / length),
                                                length, query, &hit);
    if (!struck)
        return false;
    // The cast's own hit record: the world's record keeps an older normal after a box part's hit.
    segment.hitPoint = hit.point;
    segment.hitNormal = hit.normal;
    segment.hitObject = Objects::Share(struck);
    // Bits repeat after 32 segments: index 33 sets the same bit as index 1.
    hitMask |= 1u << (index % 32);
    return true;
}

// Draws the segments between the first and the lead onto the line joining them, a little more each
// step until straightenAmount reaches zero. The first and the lead themselves are not moved.
void Controller::Straighten() {
    const std::int64_t lead = leadIndex;
    if (!state.straighten || lead <= 0 || static_cast<std::size_t>(lead) >= segments.size() ||
        !AllObjectsLive())
        return;
    float a = 1.0f;
    if (!state.straightenComplete) {
        const float amount = straightenAmount;
        const float reduced = amount - straightenStep;
        if (reduced <= 0.0f) {
            straightenAmount = 0.0f;
            state.straightenComplete = 1;
            a = 1.0f;
        } else {
            const float kept = std::min(reduced, 1.0f);
            straightenAmount = kept;
            // The offset is already reduced by earlier steps, so it is scaled by the ratio of the
            // new share to the old. With a step of 0.25 the factors are 0.75, 0.667 and 0.5, whose
            // product is the remaining 0.25.
            a = amount == 0.0f ? 1.0f : kept / amount;
        }
    }
    const Vec3 p0 = Objects::Position(segments[0]);
    const Vec3 pl = Objects::Position(segments[static_cast<std::size_t>(lead)]);
    const Vec3 u = Math::Normalize3(pl - p0);
    const float s = Math::Length3(pl - p0) / static_cast<float>(lead);
    for (std::int64_t i = 1; i < lead; ++i) {
        Segment& segment = segments[static_cast<std::size_t>(i)];
        if (state.straightenComplete) {
            Objects::Put(segment, p0 + u * (static_cast<float>(i) * s));
        } else {
            const Vec3 p = Objects::Position(segment);
            // Only the sideways offset shrinks while straightening runs; the even spacing along
            // the line comes with completion.
            const Vec3 onLine = p0 + u * Math::Dot(p - p0, u);
            Objects::Put(segment, onLine + (p - onLine) * a);
        }
    }
    if (!state.straightenComplete) {
        straightenSettled = 0;
    } else if (!straightenSettled) {
        straightenSettled = 1;
        // Hands the segments back to the integration and the length solver with a rest length
        // slightly below the present spacing: a lead of 5 at distance 10 gives a spacing of 2 and
        // a rest length of 1.6.
        if (straightenStops) {
            state.straighten = 0;
            restLength = 0.8f * s;
        }
    }
}

} // namespace Engine::World::SegmentChain
