/*
 * Decodes keys that carry positions and rotations, blends them toward a following key or a target
 * of their own, and writes the result into an object's or bone's transform. EvaluateTransformKey
 * takes channel, time and object from the stepping context and handles roots, attachment and
 * transform targets; EvaluateBoneKey gets its inputs as arguments and covers plain bones. Both
 * settle the record flags in force first, then warp the time, then evaluate position and rotation.
 * The flags decide which parts a record has and where they lie, so one key must be read with the
 * same flags throughout.
 */
#include "animation/channels/TransformKeys.h"

#include "animation/channels/BoneSink.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/KeyRecordView.h"
#include "animation/channels/RotationPacking.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/math/Transform.h"
#include "world/decode/ReaderUtilities.h"
#include "world/objects/GameObject.h"

#include <cmath>
#include <span>

namespace Engine::Animation {
namespace {

using Math::Quaternion;
using Math::Vec3;

// Sizes of the parts in the order they lie in a record: header, vectors, transform block, rotation
// slot. Two vectors and a block put the slot at 4 + 24 + 80 = 108; without the block it is at 28.
constexpr std::uint64_t HeaderBytes = 4;
constexpr std::uint64_t VectorBytes = 12;
constexpr std::uint64_t BlockBytes = 80;
constexpr std::uint64_t SlotBytes = 16;

// The masked bits are used as the number itself, without a shift, so the result can be multiplied
// into an offset or compared with 2 and 3.
std::uint64_t VectorCount(std::uint16_t flags) {
    return flags & RecordFlags::VectorCount;
}
std::uint64_t BlockOffset(std::uint16_t flags) {
    return HeaderBytes + VectorBytes * VectorCount(flags);
}
// The rotation slot follows the vectors and, when there is one, the transform block.
std::uint64_t SlotOffset(std::uint16_t flags) {
    return BlockOffset(flags) + ((flags & RecordFlags::Block) ? BlockBytes : 0);
}

bool IsMirrored(const KeyRecord& key) {
    return (key.flags & KeyFlags::Mirrored) != 0;
}
// Reflects a rotation across the plane x = 0: turns about x stay, turns about y and z reverse. A
// quarter turn about z, (0, 0, 0.707, 0.707), becomes (0, 0, -0.707, 0.707), the quarter turn the
// other way.
Quaternion Mirror(const Quaternion& q) {
    return {q.x, -q.y, -q.z, q.w};
}

std::optional<Vec3> VectorAt(const RecordView& view, std::uint64_t offset) {
    float v[3];
    if (!view.Read(offset, v))
        return std::nullopt;
    return Vec3{v[0], v[1], v[2]};
}

std::optional<Quaternion> FloatsAt(const std::uint8_t* at) {
    if (!at)
        return std::nullopt;
    float v[4];
    // The bytes are copied because a place inside a byte record need not be aligned for floats.
    std::memcpy(v, at, sizeof v);
    return Quaternion{v[0], v[1], v[2], v[3]};
}

// A 68-byte transform record read into a value with its flags.
bool ReadBlock(const std::uint8_t* at, World::TransformValue& out) {
    if (!at)
        return false;
    World::ReadTransformRecord(
        out.matrix, out.flags,
        std::span<const std::uint8_t, World::TransformRecordBytes>(at, World::TransformRecordBytes));
    return true;
}

std::optional<Quaternion> BlockRotation(const std::uint8_t* at) {
    World::TransformValue block;
    if (!ReadBlock(at, block))
        return std::nullopt;
    Quaternion q;
    Math::QuaternionFromRotation(q, block.matrix);
    return q;
}

// The key's rotation: from its transform block when that is all it has, else from its rotation slot;
// own: from the record's own target.
std::optional<Quaternion> KeyRotation(const KeyRecord& key, std::uint16_t flags, bool own) {
    const bool blockOnly = (flags & (RecordFlags::Block | RecordFlags::Rotation)) == RecordFlags::Block;
    // A key with nothing but a block stores its own target as a transform record too. In the other
    // cases the target is four plain floats, even when the key's rotation slot uses one of the
    // smaller encodings.
    if (own)
        return blockOnly ? BlockRotation(KeyOwnTarget(key, flags, World::TransformRecordBytes))
                         : FloatsAt(KeyOwnTarget(key, flags, SlotBytes));
    if (blockOnly)
        return BlockRotation(ViewOf(key).At(BlockOffset(flags), World::TransformRecordBytes));
    return ReadKeyRotation(key, flags);
}

void SinkRotation(const Quaternion& q) {
    const SteppingContext& context = Context();
    // Bone keys run through the same Apply and Interpolate as root keys; without the test for bone
    // index 0xFFFF they would overwrite the root's rotation in the sink.
    if (context.rotationSink && context.channel && context.channel->boneIndex == 0xFFFF)
        *context.rotationSink = q;
}

// ApplyKeyRotation with the flags in force; true when it wrote anything.
bool Apply(World::TransformValue& out, const KeyRecord& key, std::uint16_t flags, bool own) {
    if (!(flags & (RecordFlags::Block | RecordFlags::Rotation)))
        return false;
    bool wrote = false;
    // The block comes first because it fills the whole value, flags included. A rotation slot read
    // afterwards replaces just the rotation rows, so a key with both keeps the rest of the block
    // and turns by the slot.
    if (flags & RecordFlags::Block) {
        const std::uint8_t* at = own ? KeyOwnTarget(key, flags, World::TransformRecordBytes)
                                     : ViewOf(key).At(BlockOffset(flags), World::TransformRecordBytes);
        if (ReadBlock(at, out)) {
            if (IsMirrored(key)) {
                Quaternion q;
                Math::QuaternionFromRotation(q, out.matrix);
                WriteRotationRows(out.matrix, Mirror(q));
            }
            wrote = true;
        }
    }
    if (flags & RecordFlags::Rotation) {
        std::optional<Quaternion> q =
            own ? FloatsAt(KeyOwnTarget(key, flags, SlotBytes)) : ReadKeyRotation(key, flags);
        if (q) {
            if (IsMirrored(key))
                q = Mirror(*q);
            WriteRotationRows(out.matrix, *q);
            out.flags.hasRotation = 1;
            SinkRotation(*q);
            wrote = true;
        }
    }
    return wrote;
}

// InterpolateKeyRotation with the flags in force of both keys; true when it wrote anything.
bool Interpolate(World::TransformValue& out, const KeyRecord& key, std::uint16_t flags, const KeyRecord* next,
                 std::uint16_t nextFlags, float t) {
    constexpr std::uint16_t Parts = RecordFlags::Block | RecordFlags::Rotation;
    if (!(flags & Parts))
        return false;
    // With nothing to blend toward, the key holds its start rotation. A next key with a rotation
    // part is required even when the key has its own target. A zero duration also ends here, which
    // keeps the division by d below from dividing by zero.
    if (key.duration == 0 || !next || !(nextFlags & Parts) || (key.flags & KeyFlags::NoInterpolation))
        return Apply(out, key, flags, false);
    // Durations count sixtieths of a second, so 90 gives 1.5 seconds.
    const float d = static_cast<float>(key.duration) / 60.0f;
    const bool ownTarget = (flags & RecordFlags::OwnTarget) != 0;
    // At or past the end the target is applied as it stands, so u below stays under 1 and the
    // blend does not run beyond its far end.
    if (t >= d)
        return ownTarget ? Apply(out, key, flags, true) : Apply(out, *next, nextFlags, false);
    std::optional<Quaternion> q1 = KeyRotation(key, flags, false);
    if (!q1)
        return false;
    if (IsMirrored(key))
        q1 = Mirror(*q1);
    std::optional<Quaternion> q2 =
        ownTarget ? KeyRotation(key, flags, true) : KeyRotation(*next, nextFlags, false);
    // An unreadable far end makes the key hold its start, while an unreadable start, above, writes
    // nothing at all.
    if (!q2)
        return Apply(out, key, flags, false);
    if (!ownTarget && IsMirrored(*next))
        q2 = Mirror(*q2);
    // q and -q are the same rotation, but a blend between opposite signs takes the long way round
    // and can pass through zero: halfway from (0, 0, 0, 1) to (0, 0, 0, -1) is all zeros. Negating
    // the far end when the dot product is negative keeps to the shorter arc.
    if (q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w < 0.0f)
        q2 = Quaternion{-q2->x, -q2->y, -q2->z, -q2->w};
    const float u = t / d;
    // A straight blend of two unit quaternions comes out too short between the ends: halfway from
    // (0, 0, 0, 1) to (0, 0, 1, 0) is (0, 0, 0.5, 0.5), of length 0.707. WriteRotationRows needs
    // unit length, hence the normalising.
    const Quaternion q = Normalised({q1->x + (q2->x - q1->x) * u, q1->y + (q2->y - q1->y) * u,
                                     q1->z + (q2->z - q1->z) * u, q1->w + (q2->w - q1->w) * u});
    WriteRotationRows(out.matrix, q);
    // A blend yields rotation alone. The paths through Apply differ here, as a block brings its
    // own flags.
    out.flags.hasTranslation = 0;
    out.flags.hasRotation = 1;
    SinkRotation(q);
    return true;
}

// Inline: a call per key was a measurable share of playing many bones.
[[gnu::always_inline]] inline Vec3 Bezier(std::uint64_t n, const Vec3& p0, const std::optional<Vec3>& c1,
                                          const std::optional<Vec3>& c2, const Vec3& p3, float u) {
    // The vector count picks the curve: three or more give a cubic with two control points, two a
    // quadratic with one, and fewer go to StraightPoint. A control point that could not be read
    // drops the curve to the next simpler form. On one axis, the quadratic with P0 = 0, c1 = 0 and
    // P3 = 10 gives 2.5 at u = 0.5.
    const float v = 1.0f - u;
    if (n >= 3 && c1 && c2)
        return p0 * (v * v * v) + *c1 * (3.0f * v * v * u) + *c2 * (3.0f * v * u * u) + p3 * (u * u * u);
    if (n >= 2 && c1)
        return p0 * (v * v) + *c1 * (2.0f * v * u) + p3 * (u * u);
    return StraightPoint(p0, p3, u);
}

// The key's position at time t toward the next key (P0 alone where it does not interpolate), d the key's
// length (KeySeconds); none without position vectors or with an unreadable start point.
[[gnu::always_inline]] inline std::optional<Vec3> KeyPosition(const KeyRecord& key, std::uint16_t flags,
                                                              const KeyRecord* next, std::uint16_t nextFlags,
                                                              float t, float d) {
    const std::uint64_t n = VectorCount(flags);
    const std::optional<Vec3> start = KeyFirstVector(key, flags);
    if (n == 0 || !start)
        return std::nullopt;
    Vec3 position = IsMirrored(key) ? Vec3{-start->x, start->y, start->z} : *start;
    // Movement needs a length, a next key with vectors and no hold flag; otherwise the start point
    // stands. Callers pass nextFlags as 0 for a next key of kind 0, so such a key also makes this
    // one hold. The next key is needed even when the end point comes from the key's own target.
    if (key.duration != 0 && !(key.flags & KeyFlags::NoInterpolation) && next &&
        (nextFlags & RecordFlags::VectorCount) != 0) {
        std::optional<Vec3> end;
        if (flags & RecordFlags::OwnTarget) {
            // If the own target cannot be read, end stays empty and the key holds its start; the
            // next key's vector is not used in its place.
            if (const std::uint8_t* own = KeyOwnTarget(key, flags, VectorBytes))
                end = VectorAt(RecordView{own, VectorBytes}, 0);
        } else if ((end = KeyFirstVector(*next, nextFlags)) && IsMirrored(*next)) {
            end->x = -end->x;
        }
        if (end) {
            if (t >= d) {
                position = *end;
            } else {
                // Control points are read only for the curves that use them.
                const RecordView view = ViewOf(key);
                const std::optional<Vec3> c1 =
                    n >= 2 ? VectorAt(view, HeaderBytes + VectorBytes) : std::nullopt;
                const std::optional<Vec3> c2 =
                    n >= 3 ? VectorAt(view, HeaderBytes + 2 * VectorBytes) : std::nullopt;
                position = Bezier(n, *start, c1, c2, *end, t / d);
            }
        }
    }
    return position;
}

// Writes what a bone key gives at time t into out, its bone's transform, when nothing stands between them
// (no transform target): the position, or a zero translation for bones past 33 in the first two games, and
// the rotation rows.
[[gnu::always_inline]] inline void WriteKeyTransform(World::TransformValue& out, const Channel& channel,
                                                     const KeyRecord& key, std::uint16_t flags,
                                                     const KeyRecord* next, std::uint16_t nextFlags, float t,
                                                     float d) {
    if (const std::optional<Vec3> position = KeyPosition(key, flags, next, nextFlags, t, d)) {
        out.matrix.SetTranslation(*position);
        out.flags.hasTranslation = 1;
    } else if (Core::App().gameIndex < 2 && channel.boneIndex > 33) {
        out.matrix.SetTranslation({0.0f, 0.0f, 0.0f});
        out.flags.hasTranslation = 1;
    }
    if (flags & (RecordFlags::Block | RecordFlags::Rotation)) {
        // The rotation is worked out in a scratch value and just its nine cells are copied,
        // because a transform block would otherwise overwrite the translation and flags set above.
        World::TransformValue rotation = World::TransformValue::Identity();
        if (Interpolate(rotation, key, flags, next, nextFlags, t)) {
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    out.matrix.m[row][column] = rotation.matrix.m[row][column];
            out.flags.hasRotation = 1;
        }
    }
}
} // namespace

// Zero length gives zeros instead of a division by zero. An infinite squared length gives NaN in
// each part, and finite parts can cause that too: 1e20 squared is beyond the range of a float.
Quaternion Normalised(const Quaternion& q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (std::isinf(squared)) {
        const float nan = std::nanf("");
        return {nan, nan, nan, nan};
    }
    if (squared == 0.0f)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float length = std::sqrt(squared);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The encoding flags are tested in a fixed order and the first one set wins; with none set the
// slot holds four plain floats. The value comes back as stored, neither normalised nor mirrored,
// which is left to the callers.
std::optional<Math::Quaternion> ReadKeyRotation(const KeyRecord& key, std::uint16_t flags) {
    const RecordView view = ViewOf(key);
    const std::uint64_t at = SlotOffset(flags);
    if (flags & RecordFlags::RotationI8) {
        std::int8_t c[4];
        if (!view.Read(at, c))
            return std::nullopt;
        // 127 maps to exactly 1, 64 to about 0.504, and -128 falls slightly below -1.
        return Quaternion{c[0] / 127.0f, c[1] / 127.0f, c[2] / 127.0f, c[3] / 127.0f};
    }
    if (flags & RecordFlags::RotationI16) {
        std::int16_t c[4];
        if (!view.Read(at, c))
            return std::nullopt;
        return Quaternion{c[0] / 32768.0f, c[1] / 32768.0f, c[2] / 32768.0f, c[3] / 32768.0f};
    }
    if (flags & RecordFlags::Rotation24) {
        const std::uint8_t* b = view.At(at, 12);
        if (!b)
            return std::nullopt;
        float c[4];
        for (int i = 0; i < 4; ++i) {
            // Each component is three bytes, highest first, holding a sign bit and a 23-bit
            // magnitude, not two's complement. Bytes C0 00 00 give v = 0xC00000: the sign bit is
            // set and the magnitude is 4194304 / 8388608 = 0.5, so the component is -0.5.
            const std::uint32_t v = static_cast<std::uint32_t>(b[3 * i]) << 16 |
                                    static_cast<std::uint32_t>(b[3 * i + 1]) << 8 | b[3 * i + 2];
            const float magnitude = static_cast<float>(v & 0x7FFFFF) / 8388608.0f;
            c[i] = (v & 0x800000) ? -magnitude : magnitude;
        }
        return Quaternion{c[0], c[1], c[2], c[3]};
    }
    if (flags & RecordFlags::RotationPacked) {
        std::uint32_t word;
        if (!view.Read(at, word))
            return std::nullopt;
        return UnpackRotation(word);
    }
    return FloatsAt(view.At(at, SlotBytes));
}

std::optional<Math::Vec3> KeyFirstVector(const KeyRecord& key, std::uint16_t flags) {
    if (flags == RecordFlags::None || VectorCount(flags) == 0)
        return std::nullopt;
    return VectorAt(ViewOf(key), HeaderBytes);
}

// The first part present decides where the target lies: after the vectors if there are any, else
// after the block, else after the rotation slot. One vector puts it at 4 + 12 = 16, a block alone
// at 84, a rotation alone at 20. Callers pass the number of bytes they will read and must test the
// result for null.
const std::uint8_t* KeyOwnTarget(const KeyRecord& key, std::uint16_t flags, std::uint64_t bytes) {
    if (!(flags & RecordFlags::OwnTarget))
        return nullptr;
    std::uint64_t at = HeaderBytes;
    if (VectorCount(flags) > 0)
        at = BlockOffset(flags);
    else if (flags & RecordFlags::Block)
        at = HeaderBytes + BlockBytes;
    else if (flags & RecordFlags::Rotation)
        at = HeaderBytes + SlotBytes;
    return ViewOf(key).At(at, bytes);
}

// Maps the key's time through a table of segments that each run at their own speed, adding up
// length times slope until the segment holding t. With two segments, slope 0.5 from 0 and slope 2
// from 1, t = 2 gives 1 × 0.5 + 1 × 2 = 2.5. Without a usable table t comes back unchanged.
float WarpKeyTime(const KeyRecord& key, std::uint16_t flags, float t) {
    const RecordView view = ViewOf(key);
    const std::uint64_t at = SlotOffset(flags) + ((flags & RecordFlags::Rotation) ? SlotBytes : 0);
    float count = 0.0f;
    // Written as a negated comparison so that a NaN count is turned away as well.
    if (!view.Read(at, count) || !(count >= 1.0f))
        return t;
    // The count slot reads as the first segment's start (0); each segment is (start, slope).
    const std::uint64_t available = view.length > at ? (view.length - at) / 8 : 0;
    // The count is checked as a floating-point number before it is converted, because converting a
    // huge or infinite value to an integer is undefined. 20 bytes left in the record hold two
    // whole pairs, so a count of 3 leaves the time unwarped.
    if (static_cast<double>(count) > static_cast<double>(available))
        return t;
    const auto segments = static_cast<std::uint64_t>(count);
    float result = 0.0f;
    float start = 0.0f;
    for (std::uint64_t i = 0; i < segments; ++i) {
        float slope = 0.0f;
        view.Read(at + 8 * i + 4, slope);
        float end = 0.0f;
        // A segment ends where the next one starts, and is added whole once t has reached that
        // point. The last segment has no end and runs on for as long as t does.
        if (i + 1 < segments && view.Read(at + 8 * (i + 1), end) && end <= t) {
            result += (end - start) * slope;
            start = end;
            continue;
        }
        result += (t - start) * slope;
        break;
    }
    return result;
}

// Fills the rotation cells for row vectors: a quarter turn about z, (0, 0, 0.707, 0.707), gives
// row 0 = (0, 1, 0) and row 1 = (-1, 0, 0). The formula assumes unit length; a zero quaternion
// yields the identity. Translation and flags are left to the caller.
void WriteRotationRows(Math::Transform::Value& out, const Math::Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    out.m[0][1] = 2.0f * (x * y + w * z);
    out.m[0][2] = 2.0f * (x * z - w * y);
    out.m[1][0] = 2.0f * (x * y - w * z);
    out.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    out.m[1][2] = 2.0f * (y * z + w * x);
    out.m[2][0] = 2.0f * (x * z + w * y);
    out.m[2][1] = 2.0f * (y * z - w * x);
    out.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

// The flags in force depend on the context's current channel, so that must be the key's channel
// when this is called. The same holds for InterpolateKeyRotation.
void ApplyKeyRotation(World::TransformValue& out, const KeyRecord& key, bool own) {
    Apply(out, key, RecordFlagsInForce(Context().channel, key), own);
}

void InterpolateKeyRotation(World::TransformValue& out, const KeyRecord& key, const KeyRecord* next,
                            float t) {
    const Channel* channel = Context().channel;
    Interpolate(out, key, RecordFlagsInForce(channel, key), next,
                next ? RecordFlagsInForce(channel, *next) : std::uint16_t{0}, t);
}

// Settles flags, target object, attachment, next key and time in that order, then takes one of two
// routes. A bone with no transform target in the way goes through WriteKeyTransform and returns; a
// root, or a bone under a transform target, takes the longer route that can carry the result
// through another transform. The early returns before the attachment step change nothing.
void EvaluateTransformKey(const KeyRecord& key) {
    SteppingContext& context = Context();
    const Channel* channel = context.channel;
    if (!channel)
        return;
    const std::uint16_t flags = RecordFlagsInForce(channel, key);
    if (flags == RecordFlags::None)
        return;
    vur::ziz::GameObject* base = context.currentObject ? context.currentObject : context.animatedObject;
    if (!base)
        return;
    const bool root = channel->boneIndex == 0xFFFF;
    vur::ziz::GameObject* target = root ? base : BoneObject(*base, channel->boneIndex);
    if (!target)
        return;
    // A bone that is marked to be skipped keeps its transform unless poseAfterAnchor overrides the
    // mark. Roots are not held back by it.
    if (!root && target->animationSkip && !context.poseAfterAnchor)
        return;
    // A two-joint chain reads the bones around this one: they must hold their results.
    if (!root && (flags & RecordFlags::Attach))
        FlushBoneSink();

    // Attachment mode: results go into the local transform of an attached target.
    bool attached = context.attachmentWrites && (target->flagWord & vur::ziz::ObjectFlags::Attached) &&
                    target->attachParent;
    bool parentIsCurrent = false;
    if (!root && attached) {
        vur::ziz::GameObject* wanted = (flags & RecordFlags::Attach) ? context.currentObject : target->parent;
        // An Attach key wants the bone relative to the current object, other keys relative to its
        // own parent. On a change the sink is flushed while the old parent is still set, and the
        // local transform is recomputed after the new one is in place, so that it fits the parent
        // it will be used with.
        if (wanted != target->attachParent) {
            FlushBoneSink();
            target->attachParent = wanted;
            target->UpdateLocalFromWorld();
        }
        parentIsCurrent = target->attachParent == context.currentObject;
        // The wanted parent can be null, and then the results go to the world transform instead of
        // the local one.
        attached = target->attachParent != nullptr;
    }

    const KeyRecord* next = NextKey();
    std::uint16_t nextFlags = 0;
    if (next) {
        // A next key of another non-zero kind means this key writes nothing. Kind 0 is let through
        // with nextFlags left at 0, which makes position and rotation both hold at this key's
        // values.
        const std::uint16_t kind = next->flags & KeyFlags::KindMask;
        if (kind != 0 && kind != KeyKind::Transform)
            return;
        if (kind == KeyKind::Transform) {
            nextFlags = RecordFlagsInForce(channel, *next);
            if (nextFlags == RecordFlags::None)
                return;
        }
    }

    // Without a channel state the key is evaluated at its start. The warp is applied once, before
    // position and rotation are read, so the two stay in step.
    float t = context.channelState ? static_cast<float>(context.channelState->time) : 0.0f;
    if (flags & RecordFlags::Warp)
        t = WarpKeyTime(key, flags, t);

    // Asked for after the attachment is settled, because the entry depends on whether the bone is
    // attached. Roots bypass the sink and write straight to the object.
    World::TransformValue* const sunk =
        root ? nullptr : BoneSinkEntry(base, channel->boneIndex, *target, attached);
    World::TransformValue& out = sunk ? *sunk : attached ? target->localTransform : target->worldTransform;
    World::TransformValue* through = context.transformTarget;
    const bool throughMatrix = root && HasMatrixKeyFor();
    // A bone qualifies when its attach parent is the current object itself; bones attached
    // elsewhere take the short route below.
    const bool throughTarget = attached && through && (root || parentIsCurrent);
    if (!root && !throughTarget) {
        WriteKeyTransform(out, *channel, key, flags, next, nextFlags, t, KeySeconds(key));
        // The chain is solved last because it needs the position just written, and a key without
        // vectors gives it no new position to work from.
        if ((flags & RecordFlags::Attach) && VectorCount(flags) > 0)
            target->SolveTwoJointChain();
        return;
    }

    if (const std::optional<Vec3> evaluated = KeyPosition(key, flags, next, nextFlags, t, KeySeconds(key))) {
        Vec3 position = *evaluated;
        if (root) {
            // The sink gets the position as the key gives it, before a transform target moves it.
            if (context.positionSink) {
                context.positionSink[0] = position.x;
                context.positionSink[1] = position.y;
                context.positionSink[2] = position.z;
            }
            // This case is tested first and wins when both apply. An attached root writes its
            // local transform, so it goes through what RelativeTransform derives from the target,
            // whereas the other case uses the transform target directly.
            if (throughTarget) {
                World::TransformValue relative;
                vur::ziz::GameObject::RelativeTransform(target, *through, relative);
                Math::Transform::TransformPoint(position, relative.matrix, relative.flags, position);
            } else if (throughMatrix) {
                Math::Transform::TransformPoint(position, through->matrix, through->flags, position);
            }
        }
        out.matrix.SetTranslation(position);
        out.flags.hasTranslation = 1;
    } else if (!root && Core::App().gameIndex < 2 && channel->boneIndex > 33) {
        out.matrix.SetTranslation({0.0f, 0.0f, 0.0f});
        out.flags.hasTranslation = 1;
    }

    if (flags & (RecordFlags::Block | RecordFlags::Rotation)) {
        World::TransformValue rotation = World::TransformValue::Identity();
        if (Interpolate(rotation, key, flags, next, nextFlags, t)) {
            // Unlike the position, which is carried through for roots alone, the rotation is
            // combined for bones under the transform target as well.
            if (throughMatrix || throughTarget) {
                // The product is built in copies, so the operand is not overwritten while it is
                // being read.
                Math::Transform::Value combined = rotation.matrix;
                Math::Transform::Flags combinedFlags = rotation.flags;
                Math::Transform::MultiplyRotation(combined, combinedFlags, rotation.matrix, rotation.flags,
                                                  through->matrix, through->flags);
                rotation.matrix = combined;
            }
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    out.matrix.m[row][column] = rotation.matrix.m[row][column];
            out.flags.hasRotation = 1;
        }
    }

    if (!root && (flags & RecordFlags::Attach) && VectorCount(flags) > 0)
        target->SolveTwoJointChain();
}

// Returns true when the key is dealt with, even if it wrote nothing, and false for an Attach key,
// which needs the flushing and chain solving of EvaluateTransformKey; out is untouched then.
// Attachment, animationSkip and the transform target are not looked at here, so the caller must
// have ruled them out.
bool EvaluateBoneKey(World::TransformValue& out, const Channel& channel, const KeyRecord& key,
                     const KeyRecord* next, double time, float length) {
    const std::uint16_t flags = RecordFlagsInForce(&channel, key);
    if (flags == RecordFlags::None)
        return true;
    if (flags & RecordFlags::Attach)
        return false;
    std::uint16_t nextFlags = 0;
    if (next) {
        // These tests mirror those in EvaluateTransformKey and must change together with them, or
        // a bone would move differently depending on which function evaluates it.
        const std::uint16_t kind = next->flags & KeyFlags::KindMask;
        if (kind != 0 && kind != KeyKind::Transform)
            return true;
        if (kind == KeyKind::Transform) {
            nextFlags = RecordFlagsInForce(&channel, *next);
            if (nextFlags == RecordFlags::None)
                return true;
        }
    }
    float t = static_cast<float>(time);
    if (flags & RecordFlags::Warp)
        t = WarpKeyTime(key, flags, t);
    // The length passed in serves the position alone, as Interpolate works out its own from the
    // key's duration. The two must agree, or position and rotation would reach their ends at
    // different times.
    WriteKeyTransform(out, channel, key, flags, next, nextFlags, t, length);
    return true;
}

} // namespace Engine::Animation
