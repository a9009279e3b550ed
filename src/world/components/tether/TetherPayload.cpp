// The tether payload: creation, its section, copying for spawned objects and the look-ups that scripts
// and the game sound use; and the kind-49 ellipsoid payload of the third game.
#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/tether/Tether.h"
#include "world/components/tether/TetherObjects.h"

#include <algorithm>

namespace Engine::World::Components {

namespace T = TetherObjects;

// Builds the payloads behind tether modifiers and gives other code a way into them. A payload
// starts either empty from CreateTetherPayload, after which ReadTetherSection can fill it, or as
// CopyTether's duplicate for a new owner. Both creation paths hand the payload to
// BindTetherPoints, and code that needs the points tests them with TetherPointsResolved.
// TetherPointPosition is the shared way from a point to its three floats, and writing through that
// pointer moves the bone or object itself. An owner that is no longer live leaves the payload with
// a null owner.
Tether::Tether(vur::ziz::GameObject* ownerObject)
    : owner(T::Live(ownerObject) ? T::Share(ownerObject) : nullptr) {
    if (Core::CurrentGame() == 2)
        followBase = 1.0f;
}

// The payload is stored in the modifier before BindTetherPoints runs, so the binding sees a
// modifier that already holds it. The flags are assigned, not merged, so earlier bits are lost.
bool CreateTetherPayload(vur::ziz::GameObject* owner, Modifier& modifier) {
    auto payload = std::make_shared<Tether>(owner);
    modifier.payload = payload;
    BindTetherPoints(*payload, modifier);
    modifier.flags = ModifierActive;
    return true;
}

// Outside game 2 this returns false and leaves the modifier as it was. The source may be null, in
// which case the six values keep their defaults.
bool CreateKind49Payload(Modifier& modifier, const EllipsoidCollider* source) {
    if (Core::CurrentGame() != 2)
        return false;
    auto payload = std::make_shared<EllipsoidCollider>();
    if (source)
        std::copy(source->values, source->values + 6, payload->values);
    modifier.payload = std::move(payload);
    modifier.flags = ModifierActive;
    return true;
}

namespace {

// The output is written after all three floats have been read, so a short read leaves it
// unchanged.
bool ReadVec(SectionCursor& in, Math::Vec3& out) {
    float f[3];
    if (!in.Floats(f, 3))
        return false;
    out = {f[0], f[1], f[2]};
    return true;
}

// The order of the reads is the section's layout, so a field can't be moved without breaking the
// data. The first short read returns false with the fields before it already filled; the caller
// passes a scratch copy for that reason. Fields that an older version lacks keep the values they
// came in with.
bool ReadBody(SectionCursor& in, Tether& read, std::uint32_t version, int game, std::uint32_t& anchorKey) {
    if (version > 2) {
        std::uint32_t flags = 0;
        if (!in.U32(flags))
            return false;
        read.resetVelocities = flags & 1u;
        read.noParentCarry = (flags >> 1) & 1u;
        // This bit is inverted: set means no object collision. Flags of 5 give resetVelocities 1,
        // noParentCarry 0 and collideWithObjects 0.
        read.collideWithObjects = (flags & 4u) ? 0 : 1;
    }
    // The collider count stays 0 unless game 2 reads a section of version 7 or later, and the
    // resize further down then leaves an empty list.
    std::uint32_t n = 0, l = 0, p = 0, c = 0;
    float noise[4];
    if (!in.U32(read.iterations) || !in.U32(read.linkPasses) || !in.U32(n) || !in.U32(l) || !in.U32(p) ||
        !ReadVec(in, read.gravity) || !in.F32(read.stepSmoothing) || !ReadVec(in, read.windScale) ||
        !ReadVec(in, read.forceHigh) || !in.Floats(noise, 4))
        return false;
    read.noiseFrequency[0] = noise[0];
    read.noiseFrequency[1] = noise[1];
    read.noiseSpeed[0] = noise[2];
    read.noiseSpeed[1] = noise[3];
    if (version >= 2 && (!in.F32(read.contactFactorAtRest) || !in.F32(read.contactFactorSliding)))
        return false;
    if (version >= 5) {
        // The six swing words are not used; the swing starts from its defaults.
        if (!in.Skip(24))
            return false;
        read.swingAmplitudeOut = 20.0f;
        read.swingAmplitudeBack = 1.5f;
        read.swingReach = 1.5f;
        read.swingLength = 6.0f;
        read.startSpeed = 1.5f;
        read.swingAcceleration = 3.0f;
    }
    if (version >= 6 && (!in.U32(read.anchorSlot) || !in.U32(anchorKey) || !in.F32(read.followBase) ||
                         !in.F32(read.followFactor)))
        return false;
    if (game == 2) {
        if (version >= 7 && !in.U32(c))
            return false;
        if (version >= 8 && (!in.F32(read.followSpeedRange) || !in.F32(read.followHigh)))
            return false;
        if (version >= 9) {
            if (!in.F32(read.followSmoothing))
                return false;
            // The smoothed follow value blends from its last result, so it needs a starting point
            // that matches the base just read.
            read.followCurrent = read.followBase;
        }
    }
    // Every record is at least one word; check the whole count in 64 bits before anything is resized.
    const std::uint64_t words = std::uint64_t{c} + 3 * std::uint64_t{l} + 4 * (std::uint64_t{p} + n);
    // Two points, one link and one plane need 3 + 4 * 3 = 15 words. In 32 bits a count of
    // 0x40000000 points times 4 would wrap to 0 and pass. The extra partner word of a paired point
    // is not in the sum, so its own read is still checked.
    if (!in.HasItems(words, 4))
        return false;
    read.points.resize(n);
    read.links.resize(l);
    read.planes.resize(p);
    // A point may name a partner further down the list, so the names are collected here and joined
    // once every point has been read.
    std::vector<std::int32_t> named(n, -1);
    for (std::uint32_t i = 0; i < n; ++i) {
        Tether::Point& point = read.points[i];
        std::uint32_t flags = 0;
        if (!in.U32(flags) || !in.U32(point.index) || !in.F32(point.noiseU) || !in.F32(point.noiseV))
            return false;
        point.pinned = flags & 1u;
        point.paired = (flags >> 1) & 1u;
        point.keepApart = (flags >> 2) & 1u;
        point.movedByPartner = (flags >> 3) & 1u;
        // The list is resized from a copy that may already hold points, so an old partner has to
        // be wiped; the joining loop takes -1 to mean unpaired.
        point.partner = -1;
        if (version >= 4 && point.paired) {
            std::uint32_t partner = 0;
            if (!in.U32(partner) || partner >= n)
                return false;
            named[i] = static_cast<std::int32_t>(partner);
            read.hasPartnerIndices = 1;
        }
    }
    // One named side is enough to join both. If point 0 names point 3, both receive each other's
    // index here, and point 3 is skipped when its turn comes.
    for (std::uint32_t m = 0; m < n; ++m) {
        const std::int32_t partner = named[m];
        if (partner < 0 || read.points[m].partner != -1)
            continue;
        read.points[m].partner = partner;
        read.points[static_cast<std::size_t>(partner)].partner = static_cast<std::int32_t>(m);
    }
    for (Tether::Link& link : read.links)
        if (!in.U32(link.first) || !in.U32(link.second) || link.first >= n || link.second >= n ||
            !in.F32(link.rest))
            return false;
    for (Tether::Plane& plane : read.planes)
        if (!ReadVec(in, plane.normal) || !in.F32(plane.distance))
            return false;
    read.colliders.resize(c);
    for (Tether::Collider& collider : read.colliders)
        if (!in.U32(collider.slot))
            return false;
    return true;
}

} // namespace

// All reading goes into a copy that replaces the payload at the end, so a failure leaves payload
// and cursor as they were, though key has already been set to 0. A section that is not compact has
// four extra bytes before its version. Version 0 has no body.
bool ReadTetherSection(Tether& payload, const std::uint8_t*& cursor, const std::uint8_t* end,
                       std::uint32_t& key, bool compact) {
    key = 0;
    SectionCursor in(cursor, end);
    std::uint32_t version = 0;
    if ((!compact && !in.Skip(4)) || !in.U32(version))
        return false;
    Tether read = payload;
    read.colliders.clear();
    read.hasPartnerIndices = 0;
    std::uint32_t anchorKey = 0;
    if (version > 0 && !ReadBody(in, read, version, Core::CurrentGame(), anchorKey))
        return false;
    // Keys 0 and 0xFFFFFFFF both mean that there is no anchor. The old anchor object is dropped
    // because it belonged to the previous handle, and the caller receives the key exactly as read.
    if (version >= 6) {
        read.anchor.reset();
        read.anchorHandle = anchorKey != 0 && anchorKey != 0xFFFFFFFFu
                                ? Resource::References::AcquireByKey(anchorKey)
                                : nullptr;
        key = anchorKey;
    }
    payload = std::move(read);
    cursor = in.At();
    return true;
}

// Settings and points are copied, while the progress of a running swing and the noise offsets are
// not, so the copy does not begin in the middle of the source's motion.
std::shared_ptr<Tether> CopyTether(const Tether& source, vur::ziz::GameObject* newOwner, Modifier& modifier) {
    auto copy = std::make_shared<Tether>(newOwner);
    Tether& t = *copy;
    t.iterations = source.iterations;
    t.linkPasses = source.linkPasses;
    t.points = source.points;
    t.links = source.links;
    t.planes = source.planes;
    t.gravity = source.gravity;
    t.stepSmoothing = source.stepSmoothing;
    t.windScale = source.windScale;
    t.forceHigh = source.forceHigh;
    std::copy(source.noiseFrequency, source.noiseFrequency + 2, t.noiseFrequency);
    std::copy(source.noiseSpeed, source.noiseSpeed + 2, t.noiseSpeed);
    t.contactFactorAtRest = source.contactFactorAtRest;
    t.contactFactorSliding = source.contactFactorSliding;
    t.pairedList = source.pairedList;
    t.topIndex = source.topIndex;
    t.swingAmplitudeOut = source.swingAmplitudeOut;
    t.swingAmplitudeBack = source.swingAmplitudeBack;
    t.swingReach = source.swingReach;
    t.swingLength = source.swingLength;
    t.startSpeed = source.startSpeed;
    t.swingAcceleration = source.swingAcceleration;
    t.anchorHandle = source.anchorHandle;
    t.anchor = source.anchor;
    t.anchorSlot = source.anchorSlot;
    t.followBase = source.followBase;
    t.followFactor = source.followFactor;
    t.followSpeedRange = source.followSpeedRange;
    t.followHigh = source.followHigh;
    t.followSmoothing = source.followSmoothing;
    // Smoothing restarts from the base value, not from where the source's smoothed value stands
    // now.
    t.followCurrent = source.followBase;
    t.colliders.reserve(source.colliders.size());
    // The slot alone is carried over; the reference starts null, and UpdateTether calls
    // ResolveTetherColliders on every step.
    for (const Tether::Collider& collider : source.colliders)
        t.colliders.push_back({collider.slot, nullptr});
    // The copied points still carry the source's object references, so binding comes last, when
    // the list is complete.
    BindTetherPoints(t, modifier);
    return copy;
}

// The first modifier of kind 18 decides the result; later ones are not tried, even if its payload
// comes back null.
Tether* FindTether(vur::ziz::GameObject* object) {
    vur::ziz::GameObject* live = T::Live(object);
    if (!live || !T::CarriesModifiers(*live))
        return nullptr;
    for (Modifier* modifier : live->modifiers)
        if (modifier && modifier->kind == 18)
            return PayloadAs<Tether>(*modifier);
    return nullptr;
}

// The pointer leads into the object's own transform, so fetch it again for each use instead of
// keeping it. It is null when the object is not live or the bone lies past the usable count.
float* TetherPointPosition(const Tether::Point& point) {
    vur::ziz::GameObject* object = T::Live(point.object);
    if (!object)
        return nullptr;
    if (point.objectMode)
        return T::WorldTranslation(*object);
    if (point.bone >= T::BoneCount(*object))
        return nullptr;
    return &object->childTransforms[point.bone].matrix.m[3][0];
}

// An empty point list counts as resolved, provided the owner is live and the payload is bound.
bool TetherPointsResolved(const Tether& payload) {
    if (!T::Live(payload.owner) || !payload.bound)
        return false;
    return std::all_of(payload.points.begin(), payload.points.end(),
                       [](const Tether::Point& point) { return TetherPointPosition(point) != nullptr; });
}

// Appends to the list without clearing it or removing duplicates, so two points on one object add
// it twice.
void SyncTetherPoints(Tether& payload, ObjectRefList& out) {
    for (const Tether::Point& point : payload.points)
        if (point.objectMode && T::Live(point.object))
            out.push_back(point.object);
}

} // namespace Engine::World::Components
