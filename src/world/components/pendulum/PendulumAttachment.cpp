// Kind 22: an object hanging from its attachment owner on the pendulum solver, and the pendulum record
// that kinds 22, 33 and 34 share in their sections.
#include "world/components/framework/SectionCursor.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/wind/Wind.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

constexpr std::uint32_t FollowsParentBit = 0x1;
// Twelve floats of 4 bytes, the four vectors of a limit. The full layout's 68 bytes add 20 that
// the reader skips.
constexpr std::size_t CompactLimitBytes = 48;
constexpr std::size_t FullLimitBytes = 68;

bool IsHung(const vur::ziz::GameObject& object) {
    return object.hierarchyFlag && vur::ziz::IsAttached(object);
}

Math::Vec3 ReadVector(const float* f) {
    return {f[0], f[1], f[2]};
}

} // namespace

// Parses into a copy and commits only at the end, so a section that is cut short leaves the
// constraint, the skip flag and the cursor unchanged.
bool ReadKind22Section(TransformConstraint& constraint, const std::uint8_t*& cursor, const std::uint8_t* end,
                       bool compact, std::uint8_t* skipNextStep) {
    SectionCursor in(cursor, end);
    // The fixed head: version, flags, five floats and the count, 8 values of 4 bytes each.
    if (!in.Has(32))
        return false;
    std::uint32_t version = 0, flags = 0, count = 0;
    float head[5] = {};
    in.U32(version);
    in.U32(flags);
    for (float& f : head)
        in.RawF32(f);
    in.U32(count);
    const std::size_t recordBytes = compact ? CompactLimitBytes : FullLimitBytes;
    // Checked before the resize, so a count larger than the remaining bytes cannot size the
    // vector, and the reads in the loop need no checks of their own.
    if (!in.HasItems(count, recordBytes))
        return false;
    TransformConstraint read = constraint;
    read.inertia = head[0];
    read.stepScale = head[1];
    read.gravity = ReadVector(head + 2);
    read.aimAway = (flags & 0x1) ? 1 : 0;
    // The lower bit wins: 0x2 or 0x6 gives axis 0, 0x4 alone gives 1, neither gives 2.
    read.aimAxis = (flags & 0x2) ? 0 : (flags & 0x4) ? 1 : 2;
    read.gravityInAnchorFrame = (flags & 0x10) ? 1 : 0;
    read.limits.resize(count);
    for (TransformConstraintLimit& limit : read.limits) {
        float f[12];
        for (float& value : f)
            in.RawF32(value);
        limit = {ReadVector(f), ReadVector(f + 3), ReadVector(f + 6), ReadVector(f + 9)};
        in.Skip(recordBytes - CompactLimitBytes);
    }
    // Only version 1 carries this trailing float; other versions keep the wind factor the
    // constraint already had.
    if (version == 1 && !in.RawF32(read.windFactor))
        return false;
    constraint = std::move(read);
    if (skipNextStep)
        *skipNextStep = (flags & 0x100) ? 1 : 0;
    cursor = in.At();
    return true;
}

bool ReadPendulumAttachmentSection(PendulumAttachment& payload, const std::uint8_t*& cursor,
                                   const std::uint8_t* end, bool compact) {
    return ReadKind22Section(payload.constraint, cursor, end, compact, &payload.skipNextStep);
}

std::shared_ptr<PendulumAttachment> CopyKind22Payload(const PendulumAttachment& payload) {
    return std::make_shared<PendulumAttachment>(payload);
}

// Climbs from the object while the follows-parent bit is set and returns the first object without
// it. If the bit is set but the object does not hang from a parent, strict gives null and
// otherwise that object itself is the top. A pointer that is not live, or one the walk refuses,
// gives null in both modes.
std::shared_ptr<vur::ziz::GameObject> FollowChainTop(vur::ziz::GameObject& object, bool strict) {
    ParentWalk walk;
    for (vur::ziz::GameObject* at = &object;;) {
        if (!Objects::LivePointer(at) || !walk.Visit(at))
            return nullptr;
        if (!(at->flagWord & FollowsParentBit))
            return Objects::SharedFromPointer(at);
        if (!IsHung(*at) || !at->attachParent)
            return strict ? nullptr : Objects::SharedFromPointer(at);
        at = at->attachParent;
    }
}

bool PrepareKind22(PendulumAttachment& payload, vur::ziz::GameObject& object) {
    vur::ziz::GameObject* owner = Objects::LivePointer(object.attachParent);
    if (!IsHung(object) || !owner)
        return false;
    // Starts the pendulum from the object's present pose relative to its owner.
    InitTransformConstraint(payload.constraint, object.worldTransform, object.localTransform,
                            owner->worldTransform);
    // UpdateKind22 compares this token with the current owner's to notice a change of attachment.
    payload.anchorToken = static_cast<std::int32_t>(Objects::TokenOf(owner));
    payload.skipNextStep = 1;
    // The strict walk marks an object only when the chain ends properly; a broken chain does not
    // make the preparation fail.
    if (const auto top = FollowChainTop(*owner, true))
        top->state.bit3 = 1;
    return true;
}

void UpdateKind22(PendulumAttachment& payload, vur::ziz::GameObject& object, float dt, bool rewinding) {
    if (dt == 0.0f || !std::isfinite(dt) || object.state.excluded || !Objects::LivePointer(&object))
        return;
    vur::ziz::GameObject* owner = Objects::LivePointer(object.attachParent);
    if (!owner || !IsHung(object))
        return;
    // A new owner means the stored state refers to another anchor, so it is rebuilt first. That
    // also sets skipNextStep, so this call ends just below and the pendulum first moves on the
    // following step.
    if (static_cast<std::int32_t>(Objects::TokenOf(owner)) != payload.anchorToken &&
        !PrepareKind22(payload, object))
        return;
    if (payload.skipNextStep) {
        payload.skipNextStep = 0;
        return;
    }
    Math::Vec3 force;
    // The wind is sampled at the top of the follow chain, not at the object; the loose walk still
    // gives a place to sample when the chain breaks off.
    if (const auto sampled = FollowChainTop(object, false)) {
        Math::Vec3 wind;
        if (FX::Wind::ForceAt(*sampled, wind))
            force = wind * (payload.constraint.windFactor * (rewinding ? -1.0f : 1.0f));
    }
    const TransformValue& base = (object.flagWord & vur::ziz::ObjectFlags::InitialTransform)
                                     ? object.initialTransform
                                     : object.worldTransform;
    SolveTransformConstraint(payload.constraint, object.worldTransform, base, owner->worldTransform, force,
                             dt, rewinding);
    // The solver changed the world transform only; the local one is derived from it again so that
    // the two stay consistent under the parent.
    object.UpdateLocalFromWorld();
}

} // namespace Engine::World::Components
