/*
 * Switches a chain from one mode to another. SelectMode binds the segments on first use, refuses
 * when an object is gone, clears what the last motion left behind, runs the new mode's set-up and
 * stores the mode last, so the helpers still see the old one. The animated set-up tries the
 * animation out and then restores the pose; the hang set-up spreads the segments between the first
 * one and the target.
 */
#include "world/components/segmentchain/SegmentChainModes.h"

#include "animation/objects/ObjectAnimation.h"
#include "world/components/framework/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentChainThrowCurves.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/rewind/Rewind.h"

#include <algorithm>

namespace Engine::World::SegmentChain {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;

constexpr int RecordingState = 1;
// Mode 5 blends segments 0 to 4 fully and holds the segments from 4 on.
constexpr std::size_t BlendedHead = 5;
// Segment 4 is in both ranges: in a chain of nine, segments 0 to 4 get weight 1, and 4 to 8 are
// held.
constexpr std::size_t HeldFrom = 4;

void CopyPositionsToPrevious(Controller& c) {
    for (Segment& segment : c.segments)
        segment.previous = Objects::Position(segment);
}

// Forces, length overrides and (unless parked) the flags of every segment; the throw's finish and the
// cast options; the retract's progress.
void ResetMotionState(Controller& c) {
    if (c.subMode == 9) {
        c.elapsed = 0.0f;
        c.progress = 0.0f;
    }
    c.state.throwFinishByVerlet = 0;
    c.state.castOptionA = 0;
    c.state.collisions = 0;
    for (Segment& segment : c.segments) {
        segment.force = {};
        segment.lengthOverride = 0.0f;
        if (!segment.parked)
            segment.ClearFlags();
    }
    // This is the mode being left, because SelectMode stores the new one last. Segments leaving
    // the hold mode start without velocity.
    if (c.mode == ModeHold) {
        CopyPositionsToPrevious(c);
        c.state.skipMotion = 1;
    }
    if (c.state.velocityResetOnModeChange) {
        CopyPositionsToPrevious(c);
        c.state.velocityResetOnModeChange = 0;
    }
}

void PutOnAnchor(Controller& c) {
    GameObject* anchor = Objects::Live(c.anchor);
    if (!anchor)
        return;
    const Vec3 at = Objects::Position(*anchor);
    for (Segment& segment : c.segments) {
        // Taken before the move, so previous keeps the place the segment came from, not the
        // anchor's.
        segment.previous = Objects::Position(segment);
        Objects::Put(segment, at);
    }
}

void MarkOwnerChanged(const Controller& c) {
    Rewind::Clock* clock = Rewind::Current();
    if (!clock || clock->state != RecordingState)
        return;
    if (Rewind::Entry* entry = Rewind::FindEntry(c.owner.get()))
        entry->force = 1;
}

} // namespace

void SetOwnerHold(Controller& chain, bool on) {
    if (GameObject* owner = Objects::Live(chain.owner))
        owner->animation.hold = on ? 1 : 0;
}

void SelectMode(Controller& c, Components::Modifier& modifier, std::uint32_t mode, std::uint32_t options,
                float dt) {
    if (mode == ModeHang && !Objects::Live(c.target))
        return;
    if (!c.state.boundByStep) {
        c.Bind(modifier);
        c.state.boundByStep = 1;
    }
    if (!c.AllObjectsLive())
        return;
    // The hang mode may be selected again while active, and clearing the flags would drop the held
    // marks that SetUpHang sets only on first entry.
    if (mode != ModeHang)
        ResetMotionState(c);

    switch (mode) {
    case ModeRest:
        SetOwnerHold(c, true);
        c.state.trailOn = 0;
        c.state.trailFading = 0;
        PutOnAnchor(c);
        c.DetachSegments();
        break;
    case ModeFree:
    case ModePose:
        SetOwnerHold(c, true);
        c.DetachSegments();
        break;
    case ModeHold:
        SetOwnerHold(c, false);
        c.ReattachSegments();
        break;
    case ModeThrow:
        SetOwnerHold(c, true);
        c.PlanThrow(options, dt);
        c.DetachSegments();
        break;
    case ModeAnimated:
        c.SetUpAnimated(dt);
        break;
    case ModeSnapshotBlend:
        SetOwnerHold(c, false);
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            c.segments[i].weight = i < BlendedHead ? 1.0f : 0.0f;
            if (i >= HeldFrom)
                c.segments[i].held = 1;
        }
        break;
    case ModeIdle:
        SetOwnerHold(c, true);
        break;
    case ModeHang:
        c.SetUpHang(c.mode == ModeHang);
        break;
    case ModeRetract:
        SetOwnerHold(c, true);
        for (std::size_t i = 1; i < c.segments.size(); ++i)
            c.segments[i].lengthOverride = c.restLength;
        c.DetachSegments();
        break;
    default:
        break;
    }
    // A number above 9 gets here with the motion state already reset but leaves the mode as it
    // was.
    if (mode <= ModeRetract)
        c.mode = mode;
    MarkOwnerChanged(c);
}

// Measures the animation by a trial run: captures the current pose, steps the owner's animation by
// zero and then by dt to find where the last segment should go and how far it moves in one step,
// then puts the captured pose back. The blend starts from that pose with progress 0.
void Controller::SetUpAnimated(float dt) {
    GameObject* owner = Objects::Live(this->owner);
    if (!owner || segments.empty())
        return;
    owner->UpdateAttachmentChain();
    ReattachSegments();
    PlaceSegments(true);
    CaptureSnapshot(snapshotA);
    SetOwnerHold(*this, false);
    Animation::StepObjectWithTime(owner, 0.0f);

    Segment& last = segments.back();
    float animatedStep = 0.0f;
    if (AllObjectsLive()) {
        CaptureSnapshot(snapshotB);
        UpdateAttachedSegments();
        throwEnd = Objects::Position(last);
        Animation::StepObjectWithTime(owner, dt);
        UpdateAttachedSegments();
        animatedStep = Math::Length3(Objects::Position(last) - throwEnd);
    }
    SetOwnerHold(*this, true);
    // The snapshot has one entry per segment and the owner's world transform last; with any other
    // size nothing is written back.
    if (snapshotA.size() == segments.size() + 1) {
        for (std::size_t i = 0; i < segments.size(); ++i)
            if (GameObject* object = Objects::Live(segments[i].object)) {
                if (Objects::IsAttached(*object))
                    object->localTransform = snapshotA[i];
                else
                    object->worldTransform = snapshotA[i];
            }
        owner->worldTransform = snapshotA.back();
        UpdateAttachedSegments();
    }
    throwStart = Objects::Position(last);
    throwPrevious = last.previous;
    // With the last segment at 0 on a line, its previous position at -0.5, the animated pose at 6
    // and an animated move of 0.25 in dt, the call gets distance 6 and step lengths 0.5 and 0.25.
    SetThrowRate(Math::Length3(throwEnd - throwStart), Math::Length3(throwStart - throwPrevious),
                 animatedStep, dt, 0);
    progress = 0.0f;
    elapsed = 0.0f;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // A split index of -1 holds no segment and blends them all. With 3 in a chain of six,
        // segments 3 to 5 are held but only 4 and 5 are blended.
        segments[i].held = splitIndex >= 0 && index >= splitIndex ? 1 : 0;
        segments[i].blended = splitIndex == -1 || (splitIndex >= 0 && index > splitIndex) ? 1 : 0;
    }
    if (AllObjectsLive())
        SetOwnerHold(*this, true);
}

void Controller::SetUpHang(bool alreadyHanging) {
    GameObject* targetObject = Objects::Live(target);
    GameObject* ownerObject = Objects::Live(owner);
    if (!targetObject || !ownerObject || segments.empty())
        return;
    if (!alreadyHanging) {
        SetOwnerHold(*this, true);
        DetachSegments();
        for (Segment& segment : segments)
            segment.held = 1;
        Objects::Put(segments.back(), Objects::Position(*targetObject));
    }
    if (segments.size() < 2)
        return;
    const Vec3 p0 = Objects::Position(segments.front());
    const Vec3 p1 = Objects::Position(segments.back());
    const float d = Math::Length3(p1 - p0);
    const float slack = progressRate;
    // progressRate serves as the slack here and may be negative, as long as it does not use up the
    // whole distance: with d = 10, -4 goes on and -10 returns. The negated tests also turn away
    // NaN.
    if (!(d > 0.0f) || !(d + slack > 0.0f))
        return;
    progress = std::clamp(progress, 0.0f, 1.0f);
    const std::optional<HangLayout> layout = LayOutHang(p0, p1, slack, progress, segments.size());
    if (!layout)
        return;
    restLength = layout->spacing;
    const Vec3 reference = Objects::Row(*ownerObject, 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        GameObject* object = Objects::Live(segments[i].object);
        if (!object)
            continue;
        if (i > 0 && i + 1 < segments.size())
            Objects::Put(*object, layout->positions[i]);
        const Vec3 row2 = layout->directions[i];
        // Row 2 follows the layout's direction and the owner's row 1 fixes the roll around it:
        // reference (0,1,0) and row 2 (0,0,1) give row 0 (1,0,0) and row 1 (0,1,0).
        const Vec3 row0 = UnitOrZero(Math::Cross(reference, row2));
        Objects::PutRows(*object, row0, Math::Cross(row2, row0), row2);
    }
    PlaceSegments(false);
}

} // namespace Engine::World::SegmentChain
