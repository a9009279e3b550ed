// Where the selected object is and how it is turned and scaled: its axes, position and facing, moves and
// rotations about its own and the world's axes, facing a direction, placement on another object, the
// parent-relative transform of an attached object, and distances to points and objects.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "animation/channels/SteppingContext.h"
#include "collision/shapes/ObjectVolume.h"
#include "core/math/Angles.h"
#include "core/math/FastTrig.h"
#include "world/streaming/StreamingZone.h"

#include <cmath>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using Objects::AttachmentBracket;
using Objects::Live;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;
namespace T = Math::Transform;

// The row as stored: any scale is still in it, and the attachment chain is not refreshed first.
Vec3 AxisOf(const GameObject& o, int row) {
    return o.worldTransform.matrix.Axis(row);
}
bool Turned(const GameObject& o) {
    return o.worldTransform.flags.hasRotation || o.worldTransform.flags.hasScale;
}
Vec3 Position(const GameObject& o) {
    return o.worldTransform.matrix.Translation();
}
// Writes the world transform alone; a caller with an attached object has to derive the local
// transform itself.
void SetPosition(GameObject& o, const Vec3& p) {
    o.worldTransform.matrix.SetTranslation(p);
    o.worldTransform.flags.hasTranslation = 1;
}
// The stored rows, or the identity's when neither the rotation nor the scale flag is set.
Vec3 RowOrUnit(const GameObject& o, int row) {
    if (Turned(o))
        return AxisOf(o, row);
    // One component becomes 1 and the other two have to start at zero, which gives the identity's
    // row.
    Vec3 unit;
    (row == 0 ? unit.x : row == 1 ? unit.y : unit.z) = 1.0f;
    return unit;
}
// In the object's axes (transposed rows) and back.
Vec3 IntoAxes(const GameObject& o, const Vec3& v) {
    // Each component is the length of v along one row: with row 0 = (0, 1, 0), v = (0, 5, 0) gets
    // x = 5.
    return {Math::Dot(RowOrUnit(o, 0), v), Math::Dot(RowOrUnit(o, 1), v), Math::Dot(RowOrUnit(o, 2), v)};
}
Vec3 OutOfAxes(const GameObject& o, const Vec3& v) {
    // Undoes IntoAxes only while the rows are unit length and at right angles; a row of length 2
    // brings its component back four times as large.
    return RowOrUnit(o, 0) * v.x + RowOrUnit(o, 1) * v.y + RowOrUnit(o, 2) * v.z;
}

// ---- Parent-relative transform and placement on other objects.

void FollowParentNow(Selected selected) {
    if (GameObject* o = Live(selected))
        o->FollowParent();
}

// The gate of both local setters: null unless the object is live, attached and has its hierarchy
// flag set, so a free object ignores them.
GameObject* KeepsLocalTransform(const Selected& selected) {
    GameObject* o = Live(selected);
    return o && Objects::IsAttached(*o) && o->hierarchyFlag ? o : nullptr;
}

void SetLocalTranslation(Vec3 translation, Selected selected) {
    if (GameObject* o = KeepsLocalTransform(selected)) {
        o->localTransform.matrix.SetTranslation(translation);
        // The local matrix is only the input; this call carries it into the world transform, so it
        // has to come after the write.
        o->ApplyLocalTransform();
    }
}

void SetLocalTransform(Vec3 translation, Vec3 axisX, Vec3 axisY, Vec3 axisZ, Selected selected) {
    GameObject* o = KeepsLocalTransform(selected);
    if (!o)
        return;
    T::Value& m = o->localTransform.matrix;
    m.SetAxis(0, axisX);
    // The second row is stored negated, the same convention by which GetFacing returns minus row
    // 1. The script passes the axis unnegated.
    m.SetAxis(1, -axisY);
    m.SetAxis(2, axisZ);
    m.SetTranslation(translation);
    o->ApplyLocalTransform();
}

// The other object goes through Live as well, so a dead one reaches the call as null.
// AlignWithObject differs only in the last argument, 1 instead of 0.
void MoveToObject(ObjectArg other, Selected selected) {
    if (GameObject* o = Live(selected))
        o->MoveToObject(Live(other), 0);
}

void AlignWithObject(ObjectArg other, Selected selected) {
    if (GameObject* o = Live(selected))
        o->MoveToObject(Live(other), 1);
}

// ---- Axes, position, facing.

Vec3 GetObjectScale(Selected selected) {
    // Without the scale flag the answer is 1 on each axis, without measuring the rows. A missing
    // object gets the same, so scripts can multiply by the result.
    const GameObject* o = Live(selected);
    if (!o || !o->worldTransform.flags.hasScale)
        return {1.0f, 1.0f, 1.0f};
    return o->worldTransform.matrix.Scale();
}

// Hands out the raw row: not refreshed, not normalised, and row 1 with its stored sign. GetFacing
// and GetUnitAxis do that extra work.
template <int R> Vec3 GetStoredAxis(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? AxisOf(*o, R) : Vec3{};
}

// A direction, so the object's position plays no part. Without an object v comes back unchanged,
// as if the axes were the identity's.
Vec3 WorldDirectionToObjectAxes(Vec3 v, Selected selected) {
    const GameObject* o = Live(selected);
    return o ? IntoAxes(*o, v) : v;
}

// Unlike the direction natives this goes through the whole transform with its flags, so the
// object's translation counts too.
Vec3 TransformPointByObject(Vec3 local, Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return local;
    Vec3 out;
    T::TransformPoint(out, o->worldTransform.matrix, o->worldTransform.flags, local);
    return out;
}

Vec3 LocalToWorldDirection(Vec3 v, Selected selected) {
    const GameObject* o = Live(selected);
    return o ? OutOfAxes(*o, v) : v;
}

Vec3 GetPosition(Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return {};
    // A part object's position is composed through its chain into local variables, and the stored
    // world transform is not consulted for it.
    if (o->flagWord & Flags::PartObject) {
        T::Value composed;
        T::Flags flags;
        o->ComposeChainTransform(composed, flags);
        return composed.Translation();
    }
    // The parent may have moved since the last hierarchy update, so the stored position is
    // refreshed before it is read.
    o->UpdateAttachedTransform();
    return Position(*o);
}

Vec3 GetDisplayPosition(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return {};
    // With the initial-transform flag the initial position is reported instead of the current one;
    // neither is refreshed here.
    return (o->flagWord & Flags::InitialTransform) ? o->initialTransform.matrix.Translation() : Position(*o);
}

Vec3 GetFacing(Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return {};
    if (o->flagWord & Flags::PartObject) {
        T::Value composed;
        T::Flags flags;
        o->ComposeChainTransform(composed, flags);
        // Facing is minus the second row. The length is left as it is, so a scaled object can
        // return a facing that is not of unit length.
        return -composed.Axis(1);
    }
    if (Objects::IsAttached(*o))
        o->UpdateAttachmentChain();
    return -AxisOf(*o, 1);
}

// Normalising takes the scale out: a stored row (2, 0, 0) is returned as (1, 0, 0).
template <int R> Vec3 GetUnitAxis(Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return {};
    if (Objects::IsAttached(*o))
        o->UpdateAttachmentChain();
    return Math::Normalize3(AxisOf(*o, R));
}

void SetPositionNative(Vec3 position, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    // The cached zone goes with the old position, so it is dropped before the designated object is
    // moved; other objects leave the cache alone.
    if (World::Objects::TokenOf(o) == Designated.slot[0])
        World::Streaming::ForgetCachedZone();
    if (Objects::IsAttached(*o)) {
        // Refresh, write, derive: the refresh has to come first, or it would replace the new
        // position with the one the parent implies. Deriving the local transform last makes the
        // move survive the next hierarchy update.
        o->UpdateAttachedTransform();
        SetPosition(*o, position);
        o->UpdateLocalFromWorld();
    } else {
        SetPosition(*o, position);
    }
    // Inside a running animation key the pose is not evaluated from here; outside one, the
    // mirrored-pose mode needs it to catch up with the new position.
    if (!Animation::Context().key)
        Objects::EvaluatePoseIfMirrored(*o);
    Objects::MarkMovedByScript(*o);
}

void MoveBy(Vec3 delta, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    // Inside an animation key only this step's share is added: a delta of 4 at scale 0.5 moves the
    // object by 2. Outside a key the whole delta applies at once.
    SetPosition(*o, Position(*o) + delta * Objects::PerKeyScale());
    Objects::MarkMovedByScript(*o);
}

void MoveAlongObjectAxes(Vec3 offset, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const Vec3 scaled = offset * Objects::PerKeyScale();
    // The position is taken into the object's axes, shifted there and brought back. With row 0 =
    // (0, 1, 0), an offset of (2, 0, 0) raises the world y by 2.
    SetPosition(*o, OutOfAxes(*o, IntoAxes(*o, Position(*o)) + scaled));
    Objects::MarkMovedByScript(*o);
}

// ---- Rotations.

using AxisTurn = void (*)(T::Value&, float);

// The world transform and, in the mirrored-pose mode, the rest transform turn alike.
void TurnBoth(GameObject& o, AxisTurn turn, float angle) {
    turn(o.worldTransform.matrix, angle);
    // Without this flag readers such as RowOrUnit could take the turned rows for the identity's.
    o.worldTransform.flags.hasRotation = 1;
    if (o.flagWord & Flags::FollowsOffset) {
        turn(o.attachmentOffset.matrix, angle);
        o.attachmentOffset.flags.hasRotation = 1;
    }
}

void RotateXYZ(Vec3 angles, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const float s = Objects::PerKeyScale();
    // The turns change only how the object is oriented, so its local translation is put back
    // exactly instead of being derived again with rounding.
    AttachmentBracket bracket(*o, true);
    const AxisTurn turns[3] = {T::RotateX, T::RotateY, T::RotateZ};
    const float values[3] = {angles.x * s, angles.y * s, angles.z * s};
    // X, then Y, then Z. Rotations do not commute, so the order is part of the result. A zero
    // angle is skipped and does not set the rotation flag.
    for (int i = 0; i < 3; ++i)
        if (values[i] != 0.0f)
            TurnBoth(*o, turns[i], values[i]);
}

template <AxisTurn Turn> void RotateAbout(float angle, Selected selected) {
    GameObject* o = Live(selected);
    const float scaled = angle * Objects::PerKeyScale();
    // A zero turn leaves before the bracket opens, so the attachment chain and the local transform
    // are not touched.
    if (!o || scaled == 0.0f)
        return;
    AttachmentBracket bracket(*o, true);
    TurnBoth(*o, Turn, scaled);
}

// Each row r of the value becomes r times the world-axis rotation.
void TurnRowsAboutWorldX(T::Value& m, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int r = 0; r < 3; ++r) {
        const Vec3 v = m.Axis(r);
        // At a quarter turn s = 1 and c = 0, so the row (0, 1, 0) becomes (0, 0, 1). Only the
        // three axis rows are turned, and the translation stays.
        m.SetAxis(r, {v.x, v.y * c - v.z * s, v.y * s + v.z * c});
    }
}
void TurnRowsAboutWorldZ(T::Value& m, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int r = 0; r < 3; ++r) {
        const Vec3 v = m.Axis(r);
        // At a quarter turn the row (1, 0, 0) becomes (0, 1, 0), and the z components keep their
        // values.
        m.SetAxis(r, {v.x * c - v.y * s, v.x * s + v.y * c, v.z});
    }
}

template <AxisTurn Turn> void RotateAboutWorld(float angle, Selected selected) {
    GameObject* o = Live(selected);
    const float scaled = angle * Objects::PerKeyScale();
    if (!o || scaled == 0.0f)
        return;
    // Here the local translation is derived again from the world transform, unlike in RotateAbout,
    // which puts the old one back.
    AttachmentBracket bracket(*o, false);
    TurnBoth(*o, Turn, scaled);
}

// Builds the axis-angle matrix and multiplies it into the world transform and, in the
// mirrored-pose mode, into the attachment offset. The angle is taken whole: PerKeyScale is not
// applied here, unlike in the other rotations.
void RotateAboutAxis(Vec3 axis, float angle, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const Vec3 n = Math::Normalize3(axis);
    float s = 0.0f;
    float c = 1.0f;
    Math::SinCos(s, c, angle);
    const float k = 1.0f - c;
    T::Value r = T::Value::Identity();
    // For the axis (0, 0, 1) and a quarter turn, k = 1, s = 1 and c = 0, and the rows are (0, 1,
    // 0), (-1, 0, 0) and (0, 0, 1).
    r.SetAxis(0, {k * n.x * n.x + c, k * n.x * n.y + s * n.z, k * n.x * n.z - s * n.y});
    r.SetAxis(1, {k * n.x * n.y - s * n.z, k * n.y * n.y + c, k * n.y * n.z + s * n.x});
    r.SetAxis(2, {k * n.x * n.z + s * n.y, k * n.y * n.z - s * n.x, k * n.z * n.z + c});
    const T::Flags rotationOnly{0, 1, 0};
    AttachmentBracket bracket(*o, false);
    auto turn = [&](World::TransformValue& t) {
        // The product's flags go to a local first, because t.flags is still an input of the same
        // call.
        T::Flags flags;
        t.matrix = T::Product(r, rotationOnly, t.matrix, t.flags, flags);
        t.flags = flags;
    };
    turn(o->worldTransform);
    if (o->flagWord & Flags::FollowsOffset)
        turn(o->attachmentOffset);
}

void LookAlong(Vec3 direction, Vec3 up, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    {
        // The inner block closes the bracket, so the local transform is derived before the pose is
        // evaluated below.
        AttachmentBracket bracket(*o, true);
        T::LookAlong(o->worldTransform.matrix, direction, &up);
        o->worldTransform.flags.hasRotation = 1;
    }
    Objects::EvaluatePoseIfMirrored(*o);
}

// Facing along -second row with up as the third row.
void Rebuild(GameObject& o, const Vec3& facing, const Vec3& up) {
    {
        AttachmentBracket bracket(o, true);
        Objects::FaceAlong(o.worldTransform.matrix, facing, up, true);
        o.worldTransform.flags.hasRotation = 1;
    }
    Objects::EvaluatePoseIfMirrored(o);
}

// Keeps the present facing as far as the new up allows: up is taken exactly, and the facing is
// bent until it is at right angles to it.
void SetUpAxis(Vec3 up, Selected selected) {
    if (GameObject* o = Live(selected))
        Rebuild(*o, -AxisOf(*o, 1), up);
}

// Up wins over facing: facing (0, 1, 1) with up (0, 0, 1) leaves the object facing (0, 1, 0).
void SetFacingAndUp(Vec3 facing, Vec3 up, Selected selected) {
    if (GameObject* o = Live(selected))
        Rebuild(*o, facing, up);
}

// Builds the same rows as SetFacingAndUp but does not evaluate the pose afterwards.
void FaceDirectionWithAxis(Vec3 direction, Vec3 zAxis, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    AttachmentBracket bracket(*o, true);
    Objects::FaceAlong(o->worldTransform.matrix, direction, zAxis, true);
    o->worldTransform.flags.hasRotation = 1;
}

void FaceDirectionInPlace(Vec3 direction, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    AttachmentBracket bracket(*o, true);
    // The direction wins here and the third row gives way. That row is read after the bracket has
    // refreshed the chain, so it is the current one.
    Objects::FaceAlong(o->worldTransform.matrix, direction, AxisOf(*o, 2), false);
    o->worldTransform.flags.hasRotation = 1;
}

void FaceDirection(Vec3 direction, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    // The inner call's bracket has closed by the time it returns, so the pose below is evaluated
    // with the local transform already derived.
    FaceDirectionInPlace(direction, selected);
    Objects::EvaluatePoseIfMirrored(*o);
}

void SetObjectScale(Vec3 scale, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    T::SetScale(o->worldTransform.matrix, o->worldTransform.flags, scale);
    // The collision volume is updated after the scale is written, so that it follows the new size.
    Collision::UpdateObjectVolume(o, 0);
}

// ---- Distances.

float DistanceInViewCone(Vec3 point, float minCosine, float range, std::int32_t flat, Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return 0.0f;
    Vec3 d = point - Position(*o);
    Vec3 facing = -AxisOf(*o, 1);
    // Flat mode compares headings only. Dropping z shortens a tilted facing, so it is normalised
    // again before the cosine is taken.
    if (flat != 0) {
        d.z = 0.0f;
        facing = Math::Normalize3({facing.x, facing.y, 0.0f});
    }
    const float distance = Math::Length3(d);
    // Facing (0, 1, 0) with the point at offset (3, 4, 0) gives distance 5 and cosine 0.8: a
    // minimum of 0.7 and a range of 10 return 5, a minimum of 0.9 returns 0. The range is
    // inclusive, the cosine is not. Zero stands for no hit.
    return distance <= range && Math::Dot(facing, Math::Normalize3(d)) > minCosine ? distance : 0.0f;
}

float SquaredDistanceToObject(ObjectArg other, Selected selected) {
    const GameObject* o = Live(selected);
    const GameObject* p = Live(other);
    if (!o || !p)
        return 0.0f;
    const Vec3 d = Position(*p) - Position(*o);
    // Left squared, so scripts compare with a squared limit: an offset of (3, 4, 0) gives 25. A
    // missing object also gives 0, the same as two objects in one place.
    return Math::Dot(d, d);
}

float SquaredPlanarDistanceToObject(ObjectArg other, Selected selected) {
    const GameObject* o = Live(selected);
    const GameObject* p = Live(other);
    if (!o || !p)
        return 0.0f;
    const Vec3 d = Position(*p) - Position(*o);
    // Height is ignored: an offset of (3, 4, 12) gives 25, where the full version gives 169.
    return d.x * d.x + d.y * d.y;
}

// The templates are instantiated here. GetUnitAxis is listed for rows 0 and 2 only; the second
// axis reaches scripts through GetFacing, negated, or raw through GetStoredAxis.
constexpr NativeRow PlacementTable[] = {
    Row<FollowParentNow, Selection::Reset>(8172),
    Row<SetLocalTranslation, Selection::Reset>(8202, Game2),
    Row<SetLocalTransform, Selection::Reset>(8181),
    Row<MoveToObject, Selection::Reset>(8154),
    Row<AlignWithObject, Selection::Reset>(8155),
    Row<GetObjectScale, Selection::Reset>(8127),
    Row<GetStoredAxis<0>, Selection::Reset>(6060),
    Row<GetStoredAxis<1>, Selection::Reset>(6061),
    Row<GetStoredAxis<2>, Selection::Reset>(6062),
    Row<WorldDirectionToObjectAxes, Selection::Reset>(6105),
    Row<TransformPointByObject, Selection::Reset>(6166),
    Row<LocalToWorldDirection, Selection::Reset>(6106),
    Row<GetPosition, Selection::Reset>(8101),
    Row<GetDisplayPosition, Selection::Reset>(8120),
    Row<GetFacing, Selection::Reset>(8119),
    Row<GetUnitAxis<0>, Selection::Reset>(8122),
    Row<GetUnitAxis<2>, Selection::Reset>(8123),
    Row<SetPositionNative, Selection::Reset>(8102),
    Row<MoveBy, Selection::Reset>(8100),
    Row<MoveAlongObjectAxes, Selection::Reset>(8180),
    Row<RotateXYZ, Selection::Reset>(8104),
    Row<RotateAbout<T::RotateX>, Selection::Reset>(8105),
    Row<RotateAbout<T::RotateY>, Selection::Reset>(8106),
    Row<RotateAbout<T::RotateZ>, Selection::Reset>(8107),
    Row<RotateAboutWorld<TurnRowsAboutWorldX>, Selection::Reset>(8109),
    Row<RotateAboutWorld<TurnRowsAboutWorldZ>, Selection::Reset>(8111),
    Row<RotateAboutAxis, Selection::Reset>(8164),
    Row<LookAlong, Selection::Reset>(8121),
    Row<SetUpAxis, Selection::Reset>(8124),
    Row<SetFacingAndUp, Selection::Reset>(8125),
    Row<FaceDirection, Selection::Reset>(8118),
    Row<FaceDirectionWithAxis, Selection::Reset>(8199),
    Row<FaceDirectionInPlace, Selection::Reset>(8200),
    Row<SetObjectScale, Selection::Reset>(8126),
    Row<DistanceInViewCone, Selection::Reset>(8165),
    Row<SquaredDistanceToObject, Selection::Reset>(8168),
    Row<SquaredPlanarDistanceToObject, Selection::Reset>(8170),
};

} // namespace

NativeRows ObjectPlacementRows() {
    return PlacementTable;
}

} // namespace Engine::AI::Natives
