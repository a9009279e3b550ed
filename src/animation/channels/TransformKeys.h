// Transform keys: evaluating the stepped key's transform record at the channel state's time onto the
// channel's target (the object or one of its bone objects; its world matrix, or its local transform when
// it is attached and attachment writes are on). Positions follow Bézier curves of degree 1 to 3 toward the
// next key's point, rotations are normalised-linear blends on the short arc toward the next key's
// rotation, a time warp bends the key's time first, and mirrored linked keys reuse another key's record
// with x of positions and y, z of rotations negated.
#pragma once

#include "animation/channels/ChannelSet.h"
#include "animation/channels/KeyRecordView.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <optional>

namespace Engine::Animation {

// The record flags in force for a key of the channel: the channel's shared flags when they carry bit 14,
// else the record's own (0 without a record); 0xFFFF means no record. A null channel has no shared flags.
inline std::uint16_t RecordFlagsInForce(const Channel* channel, const KeyRecord& key) {
    if (channel && (channel->sharedRecordFlags & RecordFlags::Shared))
        return channel->sharedRecordFlags;
    std::uint16_t flags = 0;
    if (!ViewOf(key).Read(2, flags))
        return 0;
    return flags;
}

// The point at u along the straight line from p0 to p3 (the curve of a key with one position vector).
inline Math::Vec3 StraightPoint(const Math::Vec3& p0, const Math::Vec3& p3, float u) {
    const float v = 1.0f - u;
    return p0 * v + p3 * u;
}

// Evaluates the current key of the current channel (animation/channels/SteppingContext.h) onto its target.
void EvaluateTransformKey(const KeyRecord& key);

// Evaluates transform key `key` of bone channel `channel` at `time` (seconds into the key; `length` is the
// key's KeySeconds) onto `out`, the bone's transform the key writes, with `next` the key after it (null:
// none), where no transform target stands between the key and the bone. False, having written nothing, when
// the record attaches the bone to the current object (two-joint chains): that takes EvaluateTransformKey.
bool EvaluateBoneKey(World::TransformValue& out, const Channel& channel, const KeyRecord& key,
                     const KeyRecord* next, double time, float length);

// EvaluateBoneKey for the record most bone keys hold, inline: flags in force of one position vector and
// nothing else, on a key that is not mirrored, toward a next key that is none or a transform key whose
// record is not mirrored. False, having written nothing, for any other key or a record too short for its
// point: EvaluateBoneKey then evaluates it (to the same bits: the same reads and the same arithmetic).
[[gnu::always_inline]] inline bool EvaluatePointKey(World::TransformValue& out, const Channel& channel,
                                                    const KeyRecord& key, const KeyRecord* next, double time,
                                                    float length) {
    if (RecordFlagsInForce(&channel, key) != 1 || (key.flags & KeyFlags::Mirrored))
        return false;
    float start[3];
    if (!ViewOf(key).Read(4, start))
        return false;
    Math::Vec3 position{start[0], start[1], start[2]};
    if (next) {
        if ((next->flags & KeyFlags::KindMask) != KeyKind::Transform || (next->flags & KeyFlags::Mirrored))
            return false;
        const std::uint16_t nextFlags = RecordFlagsInForce(&channel, *next);
        if (nextFlags == RecordFlags::None)
            return false;
        float end[3];
        if (key.duration != 0 && !(key.flags & KeyFlags::NoInterpolation) &&
            (nextFlags & RecordFlags::VectorCount) != 0 && ViewOf(*next).Read(4, end)) {
            const Math::Vec3 to{end[0], end[1], end[2]};
            const float t = static_cast<float>(time);
            position = t >= length ? to : StraightPoint(position, to, t / length);
        }
    }
    out.matrix.SetTranslation(position);
    out.flags.hasTranslation = 1;
    return true;
}

// What EvaluatePointKey writes for the key of `span` (animation/channels/PointSpans.h) at `time` seconds into
// it: the same arithmetic on the same values, so the same bits.
[[gnu::always_inline]] inline void WriteSpanPoint(World::TransformValue& out, const PointSpan& span,
                                                  double time) {
    Math::Vec3 position{span.start[0], span.start[1], span.start[2]};
    if (span.kind == PointSpan::Straight) {
        const Math::Vec3 to{span.end[0], span.end[1], span.end[2]};
        const float t = static_cast<float>(time);
        position = t >= span.seconds ? to : StraightPoint(position, to, t / span.seconds);
    }
    out.matrix.SetTranslation(position);
    out.flags.hasTranslation = 1;
}

// The rotation slot in the form the flags select; none when the record lacks it.
std::optional<Math::Quaternion> ReadKeyRotation(const KeyRecord& key, std::uint16_t flags);
// The first position vector; none without a record, with flags 0xFFFF or without vectors.
std::optional<Math::Vec3> KeyFirstVector(const KeyRecord& key, std::uint16_t flags);
// The record's own target: at 4 + 12 n, or after a transform block (84) or a rotation slot (20), or at 4;
// null unless the flags have 0x0040 and the record holds `bytes` there.
const std::uint8_t* KeyOwnTarget(const KeyRecord& key, std::uint16_t flags, std::uint64_t bytes);
// The key time bent by the record's time warp; t itself without a (complete) warp.
float WarpKeyTime(const KeyRecord& key, std::uint16_t flags, float t);

// Writes the key's rotation or transform block into out without interpolation; own: from the record's
// own target. The stepping context's rotation sink receives a rotation slot's value on root channels.
void ApplyKeyRotation(World::TransformValue& out, const KeyRecord& key, bool own);
// Writes the rotation at time t between the key and the next key (null: none) into out.
void InterpolateKeyRotation(World::TransformValue& out, const KeyRecord& key, const KeyRecord* next, float t);

// q scaled to unit length; zeros for a zero quaternion and NaN components for an infinite squared length.
Math::Quaternion Normalised(const Math::Quaternion& q);

// The three rotation rows of a quaternion (x, y, z, w).
void WriteRotationRows(Math::Transform::Value& out, const Math::Quaternion& q);

} // namespace Engine::Animation
