// The selected object's hit-shape record as scripts see it: the own material mask, the channels' shapes
// (their script values, centres, sizes and extents), the channel enable mask, the six switches, the
// previous transform and whether the object rests; the collision element set's flag word and first
// element; the number and vector scripts keep in the dynamics record.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "ai/instances/FlagMasks.h"
#include "ai/machine/ValueTypes.h"
#include "collision/shapes/CollisionSet.h"
#include "world/objects/DynamicsState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::Shape;
using Collision::ShapeSet;
using Math::Vec3;
using namespace CollisionTarget;

// Reads and edits the collision record of the selected object, which is looked up anew on each
// call; without one, setters do nothing and getters return a fixed fallback. Channel natives turn
// a channel number into an index and then into an entry: readers accept shared and own entries,
// writers only own ones. Other natives keep the previous transform, which the rest test compares
// with the current one. The last group leaves the shapes aside and works on the element set or on
// the dynamics record.
constexpr std::uint32_t LowChannels = 0xFFFF;
constexpr std::size_t CopySwitch = 3; // the switch of mask 0x2000
constexpr float RestTolerance = 1e-4f;

ShapeSet* HitShapesOf(const Selected& selected) {
    return HitShapes(Live(selected));
}
ShapeSet* FlaggedHitShapesOf(const Selected& selected) {
    return FlaggedHitShapes(Live(selected));
}

// The entry a channel names (shared or own), or null.
const Shape* ChannelEntry(const ShapeSet* set, std::int32_t channel) {
    // A null set is accepted so that callers can pass a lookup's result straight in and test only
    // the entry.
    if (!set)
        return nullptr;
    // NoShape marks a channel without an entry and must be filtered out before it is used as an
    // index.
    const std::uint32_t index = ChannelIndex(*set, channel);
    return index == NoShape ? nullptr : ShapeSet::EntryAt(set, index);
}
// The own entry a channel names, the only kind scripts may change.
Shape* OwnChannelEntry(ShapeSet* set, std::int32_t channel) {
    if (!set)
        return nullptr;
    const std::uint32_t index = ChannelIndex(*set, channel);
    return index == NoShape ? nullptr : ShapeSet::OwnEntryAt(set, index);
}

// Changes only the positions in bits, and a position in both set and clear ends up set. Value
// 0x10005 with set 0x2, clear 0x3 and bits 0xFFFF loses bit 0, gains bit 1 and gives 0x10006; the
// high bit is untouched, and a set bit outside the range would be dropped.
std::uint32_t Changed(std::uint32_t value, std::uint32_t set, std::uint32_t clear, std::uint32_t bits) {
    const std::uint32_t cleared = (value & ~(clear & ~set)) | set;
    return (value & ~bits) | (cleared & bits);
}

std::int32_t GetCollisionMask(Selected selected) {
    const ShapeSet* set = HitShapesOf(selected);
    return set ? set->surfaceMask : 0;
}

void SetCollisionMask(std::int32_t mask, Selected selected) {
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
    if (ShapeSet* set = HitShapesOf(selected))
        set->surfaceMask = static_cast<std::uint16_t>(mask);
}

void ChangeCollisionMask(std::int32_t setMask, std::int32_t clearMask, Selected selected) {
    // Clearing comes before setting, so a bit named in both masks ends up set: 0xF0 with clear
    // 0x30 and set 0x11 becomes 0xD1.
    if (ShapeSet* set = HitShapesOf(selected))
        set->surfaceMask = static_cast<std::uint16_t>((set->surfaceMask & ~clearMask) | setMask);
}

std::int32_t HasChannelShape(std::int32_t channel, Selected selected) {
    const ShapeSet* set = HitShapesOf(selected);
    if (!set)
        return 0;
    const std::uint32_t index = ChannelIndex(*set, channel);
    // Only an index inside the resource's own count passes. With shapeCount 4, index 3 gives 1 and
    // index 4 gives 0, even where ChannelEntry might find an entry.
    return index != NoShape && index < set->resource->shapeCount ? 1 : 0;
}

std::int32_t GetChannelShapeValue(std::int32_t channel, Selected selected) {
    const ShapeSet* set = FlaggedHitShapesOf(selected);
    if (!set)
        return 0;
    // A channel that names no shape reads -1, which sets it apart from the 0 given for a missing
    // record or for an index without an entry.
    if (ChannelIndex(*set, channel) == NoShape)
        return -1;
    const Shape* entry = ChannelEntry(set, channel);
    return entry ? entry->scriptValue : 0;
}

void SetChannelShapeValue(std::int32_t channel, std::int32_t value, Selected selected) {
    // The value is cut to 16 bits, so 70000 is stored as 4464. A channel without an own entry is
    // skipped silently.
    if (Shape* entry = OwnChannelEntry(FlaggedHitShapesOf(selected), channel))
        entry->scriptValue = static_cast<std::uint16_t>(value);
}

void MoveChannelShape(std::int32_t channel, Vec3 centre, Selected selected) {
    Shape* entry = OwnChannelEntry(FlaggedHitShapesOf(selected), channel);
    if (!entry)
        return;
    if (entry->kind == Collision::ShapeKind::Box) {
        // A box stores two opposite corners and no centre, so both move by the same shift and the
        // size stays. Corners at 4 and 0 on one axis have centre 2; moving to 5 shifts by 3 and
        // gives 7 and 3.
        const Vec3 shift = centre - (entry->first + entry->second) * 0.5f;
        entry->first = entry->first + shift;
        entry->second = entry->second + shift;
    } else if (entry->kind == Collision::ShapeKind::Sphere) {
        entry->first = centre;
    }
}

void ResizeChannelShape(std::int32_t channel, Vec3 size, Selected selected) {
    Shape* entry = OwnChannelEntry(FlaggedHitShapesOf(selected), channel);
    if (!entry)
        return;
    if (entry->kind == Collision::ShapeKind::Box) {
        // The centre has to be taken before either corner is overwritten, as it is what the resize
        // keeps. Size holds full side lengths: corners at 4 and 0 with size 2 become 3 and 1, the
        // larger going into first when the size is positive.
        const Vec3 centre = (entry->first + entry->second) * 0.5f;
        const Vec3 half = size * 0.5f;
        entry->first = centre + half;
        entry->second = centre - half;
    } else if (entry->kind == Collision::ShapeKind::Sphere) {
        // For a sphere only size.x counts, and it is stored as given, without the halving that a
        // box's sides get.
        entry->second.x = size.x;
    }
}

float GetChannelShapeExtent(std::int32_t channel, Selected selected) {
    const Shape* entry = ChannelEntry(FlaggedHitShapesOf(selected), channel);
    if (!entry)
        return 0.0f;
    // The two kinds give different measures: a box its longest full side, a sphere its radius. A
    // box of 2 by 6 by 4 reads 6, while a sphere of radius 3 reads 3. Other kinds read 0.
    if (entry->kind == Collision::ShapeKind::Box) {
        const Vec3 side = entry->BoxMax() - entry->BoxMin();
        return std::max({side.x, side.y, side.z});
    }
    return entry->kind == Collision::ShapeKind::Sphere ? entry->Radius() : 0.0f;
}

Vec3 GetChannelShapeMax(std::int32_t channel, Selected selected) {
    const Shape* entry = ChannelEntry(HitShapesOf(selected), channel);
    // The corner is in the object's own space; GetChannelShapeWorldCentre is the reader that
    // applies the world transform. Shapes other than boxes give the zero vector.
    return entry && entry->kind == Collision::ShapeKind::Box ? entry->BoxMax() : Vec3{};
}

Vec3 GetChannelShapeMin(std::int32_t channel, Selected selected) {
    const Shape* entry = ChannelEntry(HitShapesOf(selected), channel);
    return entry && entry->kind == Collision::ShapeKind::Box ? entry->BoxMin() : Vec3{};
}

Vec3 GetChannelShapeWorldCentre(std::int32_t channel, Selected selected) {
    GameObject* object = Live(selected);
    // The object is kept because its transform is needed once the entry is found. The code relies
    // on a null object having no shape set, as only the entry is tested before the object is used.
    const Shape* entry = ChannelEntry(FlaggedHitShapes(object), channel);
    if (!entry)
        return {};
    Vec3 local;
    // Each kind derives its local centre differently, a box from the middle of its corners. Any
    // other kind returns the zero vector, which a caller cannot tell from a shape centred on the
    // world origin.
    if (entry->kind == Collision::ShapeKind::Box)
        local = (entry->BoxMax() + entry->BoxMin()) * 0.5f;
    else if (entry->kind == Collision::ShapeKind::Sphere)
        local = entry->Centre();
    else
        return {};
    Vec3 placed;
    Math::Transform::TransformPoint(placed, object->worldTransform.matrix, object->worldTransform.flags, local);
    return placed;
}

std::int32_t GetChannelMask(Selected selected) {
    const ShapeSet* set = FlaggedHitShapesOf(selected);
    return set ? static_cast<std::int32_t>(set->usedSlotMask) : 0;
}

void ChangeChannelMask(std::int32_t setMask, std::int32_t clearMask, Selected selected) {
    // Scripts may change the low 16 channels only. Higher bits keep their value, although
    // GetChannelMask returns them too.
    if (ShapeSet* set = FlaggedHitShapesOf(selected))
        set->usedSlotMask = Changed(set->usedSlotMask, static_cast<std::uint32_t>(setMask),
                                    static_cast<std::uint32_t>(clearMask), LowChannels);
}

void ChangeHitShapeSwitches(std::int32_t setMask, std::int32_t clearMask, Selected selected) {
    if (ShapeSet* set = HitShapesOf(selected))
        ApplyFlagMasks(set->switches, static_cast<std::uint32_t>(setMask), static_cast<std::uint32_t>(clearMask));
}

void SetPreviousPosition(Vec3 position, Selected selected) {
    // Only the position is replaced and the previous axes stay. IsAtRest measures from this point,
    // so writing the object's current position makes its movement read as zero.
    if (ShapeSet* set = HitShapesOf(selected))
        set->previousTransform.matrix.SetTranslation(position);
}

void SetPreviousTransform(Vec3 position, Vec3 axisX, Vec3 axisY, Vec3 axisZ, Selected selected) {
    ShapeSet* set = HitShapesOf(selected);
    if (!set)
        return;
    // Writes all three axes and the position into the matrix; the flags stored beside it keep
    // their value.
    Math::Transform::Value& m = set->previousTransform.matrix;
    m.SetAxis(0, axisX);
    m.SetAxis(1, axisY);
    m.SetAxis(2, axisZ);
    m.SetTranslation(position);
}

// The token is looked up in the registry only: a registered object, live or not.
void CopyPreviousTransformFrom(ObjectArg other, Selected selected) {
    ShapeSet* set = HitShapesOf(selected);
    // The copy happens only while its switch is on, so a script has to turn that on first. With
    // the switch off, or with a token that did not resolve, the previous transform stays as it
    // was.
    if (!set || !set->switches[CopySwitch] || !other.object)
        return;
    World::SetMatrixAndFlags(set->previousTransform, other.object->worldTransform);
}

std::int32_t IsAtRest(Selected selected) {
    GameObject* object = Live(selected);
    const ShapeSet* set = HitShapes(object);
    // An object without a hit-shape record counts as resting, so 1 does not prove that the object
    // exists.
    if (!set)
        return 1;
    const Vec3 moved = object->worldTransform.matrix.Translation() - set->previousTransform.matrix.Translation();
    // Each axis is tested by itself against the tolerance: a shift of 0.00005 still counts as
    // rest, 0.001 on a single axis does not. Rotation is not compared.
    if (std::fabs(moved.x) > RestTolerance || std::fabs(moved.y) > RestTolerance ||
        std::fabs(moved.z) > RestTolerance)
        return 0;
    // Momentum has no tolerance and must be exactly zero on each axis. An object without a
    // dynamics record is judged by its position alone.
    if (const World::Dynamics::State* body = object->dynamics) {
        const Vec3& linear = body->momentum;
        if (linear.x != 0.0f || linear.y != 0.0f || linear.z != 0.0f)
            return 0;
    }
    return 1;
}

Collision::CollisionSet* ElementsOf(const Selected& selected) {
    GameObject* object = Live(selected);
    // Both a hit-shape record and the TriangleSets flag are required before the pointer is handed
    // out. Callers still have to test the result for null.
    if (!HitShapes(object) || !(object->flagWord & vur::ziz::ObjectFlags::TriangleSets))
        return nullptr;
    return object->collisionSet;
}

std::int32_t GetElementSetFlags(Selected selected) {
    const Collision::CollisionSet* elements = ElementsOf(selected);
    return elements ? static_cast<std::int32_t>(elements->enableMask) : 0;
}

void ChangeElementSetFlags(std::int32_t setMask, std::int32_t clearMask, Selected selected) {
    // Only the low eight bits can change; a setMask of 0x100 has no effect.
    if (Collision::CollisionSet* elements = ElementsOf(selected))
        elements->enableMask = Changed(elements->enableMask, static_cast<std::uint32_t>(setMask),
                                       static_cast<std::uint32_t>(clearMask), 0xFF);
}

std::int32_t GetFirstElementFlags(Selected selected) {
    const Collision::CollisionSet* elements = ElementsOf(selected);
    // The part is tested apart from the set, so a set that yields no first part reads 0.
    const Collision::CollisionPart* first = elements ? elements->PartAt(0) : nullptr;
    return first ? first->flags : 0;
}

std::int32_t GetElementSetKind(Selected selected) {
    // Bit 0x2 of the first element alone decides: flags 0x6 give 2 and flags 0x5 give 0. An object
    // without elements also gives 0.
    return (GetFirstElementFlags(selected) & 0x2) != 0 ? 2 : 0;
}

World::Dynamics::State* BodyOf(const Selected& selected) {
    GameObject* object = Live(selected);
    return object ? object->dynamics : nullptr;
}

void SetDynamicsScalar(float value, Selected selected) {
    // The fraction is dropped and the number passes through a signed 64-bit integer before being
    // cut to 32 bits, because converting a negative float straight to unsigned is undefined. So
    // 3.9 is stored as 3 and -1.5 as 0xFFFFFFFF.
    if (World::Dynamics::State* body = BodyOf(selected))
        body->value32 = static_cast<std::uint32_t>(TruncToInt64OrZero(value));
}

void SetDynamicsVector(Vec3 value, Selected selected) {
    if (World::Dynamics::State* body = BodyOf(selected))
        body->scriptVector = value;
}

Vec3 GetDynamicsVector(Selected selected) {
    const World::Dynamics::State* body = BodyOf(selected);
    return body ? body->scriptVector : Vec3{};
}

// Three rows carry Game2: the switch change, the full previous transform and the copy. The copy
// depends on a switch that the first of them changes, so those two need the same game restriction.
constexpr NativeRow HitShapeTable[] = {
    Row<GetCollisionMask, Selection::Reset>(11046),
    Row<SetCollisionMask, Selection::Reset>(11047),
    Row<ChangeCollisionMask, Selection::Reset>(11021),
    Row<HasChannelShape, Selection::Reset>(11160),
    Row<GetChannelShapeValue, Selection::Reset>(11152),
    Row<SetChannelShapeValue, Selection::Reset>(11183),
    Row<MoveChannelShape, Selection::Reset>(11150),
    Row<ResizeChannelShape, Selection::Reset>(11151),
    Row<GetChannelShapeExtent, Selection::Reset>(11153),
    Row<GetChannelShapeMax, Selection::Reset>(11155),
    Row<GetChannelShapeMin, Selection::Reset>(11156),
    Row<GetChannelShapeWorldCentre, Selection::Reset>(11157),
    Row<GetChannelMask, Selection::Reset>(11301),
    Row<ChangeChannelMask, Selection::Reset>(11300),
    Row<ChangeHitShapeSwitches, Selection::Reset>(11120, Game2),
    Row<SetPreviousPosition, Selection::Reset>(11115),
    Row<SetPreviousTransform, Selection::Reset>(11118, Game2),
    Row<CopyPreviousTransformFrom, Selection::Reset>(11119, Game2),
    Row<IsAtRest, Selection::Reset>(11185),
    Row<GetElementSetFlags, Selection::Reset>(11303),
    Row<ChangeElementSetFlags, Selection::Reset>(11302),
    Row<GetElementSetKind, Selection::Reset>(8175),
    Row<GetFirstElementFlags, Selection::Reset>(11190),
    Row<SetDynamicsScalar, Selection::Reset>(10051),
    Row<SetDynamicsVector, Selection::Reset>(10052),
    Row<GetDynamicsVector, Selection::Reset>(10054),
};

} // namespace

NativeRows HitShapeRows() {
    return HitShapeTable;
}

} // namespace Engine::AI::Natives
