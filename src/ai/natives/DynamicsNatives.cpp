/*
 * Lets scripts read and change the physics record of the selected object. A handler first takes
 * its arguments off the stack, then calls Enter, which yields the selected object and resets the
 * selection, and then works on the record if there is one. Velocities are stored as momentum, so
 * SetVelocity and LaunchTowards depend on the inverse mass that SetMass wrote before.
 * SetDynamicsFlags also refreshes the centre of mass and inertia through ComputeMassProperties.
 */
#include "ai/natives/DynamicsNatives.h"
#include "ai/natives/Rows.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "collision/shapes/ShapeSet.h"
#include "core/math/Matrix4.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;
using World::Dynamics::State;
namespace DynFlags = World::Dynamics::Flags;

// The top bit of the record flags. GetDynamicsFlags pushes the flags as a signed int, so a marked
// record reads as a negative number.
constexpr std::uint32_t MarkBit = 0x80000000u;
constexpr float GravityPresent = 1e-4f;

// The object selected on entry; the selection goes back to the running instance and object.
GameObject* Enter() {
    // The pointer has to be read before the reset below overwrites it. Calling this twice in one
    // handler would give the running object the second time.
    GameObject* selected = Regs.selectedObject;
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
    return selected;
}

// Folds a missing object and a missing record into one null, so that handlers need a single test.
State* RecordOf(GameObject* object) {
    return object ? object->dynamics : nullptr;
}

Node* Next(Node* node) {
    return node + 1;
}

Vec3 TakeVector() {
    const StackOps::Taken taken = StackOps::Take();
    Vec3 v;
    std::memcpy(&v, taken.slot, sizeof v);
    return v;
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Dividing by the inverse mass multiplies by the mass: a speed of 3 with inverse mass 0.5 (mass 2)
// gives a momentum of 6.
Vec3 DividedByInverseMass(const Vec3& v, float inverseMass) {
    return {v.x / inverseMass, v.y / inverseMass, v.z / inverseMass};
}

// The flag and the pointer must both be present before the gravity vector counts as usable.
bool HasGravityRecord(const State& record) {
    return (record.recordFlags & DynFlags::ForcesBlock) && record.forces;
}

// The launch velocity that rises to the apex and comes down on the target; false when the gravity is
// zero or the flight has no time (an apex at the start and a target level with it).
bool LaunchVelocity(const Vec3& gravity, const Vec3& offset, float height, Vec3& out) {
    const float g = Math::Length3(gravity);
    // Written as a negated comparison so that a NaN length is turned away along with zero.
    if (!(g > 0.0f))
        return false;
    const Vec3 up = -Math::Normalize3(gravity);
    const float h = Math::Dot(offset, up);
    // The apex is measured from the start and lies the given height above the higher of start and
    // target. It is therefore never below the target, and both square roots in the next step stay
    // real. A negative height counts as 0.
    const float apex = std::max(h, 0.0f) + std::max(height, 0.0f);
    // Fall time from the apex to the target plus rise time to the apex. With g = 10, a level
    // target and height 5 the apex is 5 and the flight lasts 2 seconds; the upward speed below is
    // then 10.
    const float flight = (std::sqrt(apex - h) + std::sqrt(apex)) * std::sqrt(2.0f / g);
    if (!(flight > 0.0f))
        return false;
    // The part of the way across gravity, covered at constant speed over the whole flight.
    const Vec3 level = offset - up * h;
    const Vec3 v = level * (1.0f / flight) + up * (std::sqrt(2.0f * g) * std::sqrt(apex));
    if (!Finite(v))
        return false;
    out = v;
    return true;
}

} // namespace

void ComputeMassProperties(GameObject& object) {
    State* record = object.dynamics;
    const Collision::ShapeSet* set = object.shapeSet;
    if (!record || !record->rigidBody || !set)
        return;
    Vec3 sum;
    // The bounds start inside out, so that the first sphere replaces both.
    Vec3 low{World::Dynamics::NearMax, World::Dynamics::NearMax, World::Dynamics::NearMax};
    Vec3 high = -low;
    std::uint32_t spheres = 0;
    for (std::uint32_t i = 0; i < set->entryCount; ++i) {
        const Collision::Shape* shape = Collision::ShapeSet::EntryAt(set, i);
        if (!shape || !(shape->flags & Collision::ShapeFlags::Active) ||
            shape->kind != Collision::ShapeKind::Sphere)
            continue;
        const Vec3& c = shape->Centre();
        const float r = shape->Radius();
        sum = sum + c;
        low = {std::min(low.x, c.x - r), std::min(low.y, c.y - r), std::min(low.z, c.z - r)};
        high = {std::max(high.x, c.x + r), std::max(high.y, c.y + r), std::max(high.z, c.z + r)};
        ++spheres;
    }
    if (spheres == 0)
        return;
    // A plain mean: a large sphere weighs no more than a small one. Radii count in the extents
    // alone.
    const Vec3 centre = spheres > 1 ? sum * (1.0f / static_cast<float>(spheres)) : sum;
    const Vec3 d = high - low;
    const float k = (1.0f / record->inverseMass) / 3.0f;
    Math::Matrix4 inertia;
    inertia.m[0][0] = k * (d.y * d.y + d.z * d.z);
    inertia.m[1][1] = k * (d.x * d.x + d.z * d.z);
    inertia.m[2][2] = k * (d.x * d.x + d.y * d.y);
    // Without a 1 in the last corner the 4x4 matrix would be singular and could not be inverted.
    inertia.m[3][3] = 1.0f;
    Math::Matrix4 inverse;
    if (!Finite(centre) || !Math::TryInvertMatrix4(inverse, inertia))
        return;
    for (const auto& row : inverse.m)
        for (const float value : row)
            if (!std::isfinite(value))
                return;

    // Writing starts here, after the last test, so a failed computation leaves the previous values
    // whole.
    World::Dynamics::RigidBody& body = *record->rigidBody;
    body.centreOfMass = centre;
    // Must come before the copy of the matrix, which it would otherwise wipe.
    body.inertia = World::TransformValue::Zero();
    std::memcpy(body.inertia.matrix.m, inertia.m, sizeof inertia.m);
    std::memcpy(body.inertiaFrame.matrix.m, inverse.m, sizeof inverse.m);
    body.inertiaFrame.flags = {0, 1, 0};
}

Node* SetDynamicsFlags(Node* node) {
    // The clear mask is on top of the stack, so scripts push the set mask first.
    const auto clear = static_cast<std::uint32_t>(TakeInt());
    const auto set = static_cast<std::uint32_t>(TakeInt());
    GameObject* object = Enter();
    if (!object) {
        // Tells a missing object (-1) from an object without a record (0). A record whose flags
        // are all clear also gives 0.
        PushInt(-1);
        return Next(node);
    }
    State* record = object->dynamics;
    if (!record) {
        PushInt(0);
        return Next(node);
    }
    // Clearing comes first, so a bit in both masks ends up set: flags 6 with clear 2 and set 1
    // become 5.
    object->SetDynamicsFlags(set | (record->recordFlags & ~clear));
    ComputeMassProperties(*object);
    PushInt(static_cast<std::int32_t>(record->recordFlags));
    return Next(node);
}

Node* MarkDynamics(Node* node) {
    State* record = RecordOf(Enter());
    // Writes the bit straight into the record, without the object's own flag setter and without
    // recomputing the mass properties.
    if (record)
        record->recordFlags |= MarkBit;
    PushInt(record ? 1 : 0);
    return Next(node);
}

Node* GetDynamicsFlags(Node* node) {
    const State* record = RecordOf(Enter());
    PushInt(record ? static_cast<std::int32_t>(record->recordFlags) : 0);
    return Next(node);
}

Node* SetMass(Node* node) {
    const float mass = TakeFloat();
    State* record = RecordOf(Enter());
    // A mass without a finite, non-zero inverse would turn every later velocity into NaN.
    const float inverse = 1.0f / mass;
    if (record && std::isfinite(inverse) && inverse != 0.0f)
        record->inverseMass = inverse;
    // Reports that a record exists, not that the mass was accepted: a mass of 0 is ignored above
    // and still gives 1.
    PushInt(record ? 1 : 0);
    return Next(node);
}

Node* SetVelocity(Node* node) {
    Vec3 velocity = TakeVector();
    State* record = RecordOf(Enter());
    if (!record)
        return Next(node);
    if (HasGravityRecord(*record) && !(record->recordFlags & DynFlags::NoGravity)) {
        const Vec3& g = record->forces->gravity;
        if (std::fabs(g.x) > GravityPresent || std::fabs(g.y) > GravityPresent ||
            std::fabs(g.z) > GravityPresent) {
            const Vec3 down = Math::Normalize3(g);
            // Takes out the part along gravity, up or down. With gravity (0, -10, 0) a velocity of
            // (3, 5, 0) becomes (3, 0, 0). Gravity too weak to pass the test above, or switched
            // off by the flag, leaves the velocity whole.
            velocity = velocity - down * Math::Dot(velocity, down);
        }
    }
    record->momentum = DividedByInverseMass(velocity, record->inverseMass);
    return Next(node);
}

Node* LaunchTowards(Node* node) {
    const float height = TakeFloat();
    const Vec3 target = TakeVector();
    GameObject* object = Enter();
    State* record = RecordOf(object);
    if (!record)
        return Next(node);
    Vec3 gravity;
    // The launch is computed from gravity alone, so the other two vectors are zeroed first. This
    // happens even when no launch velocity is found.
    if (record->forces) {
        record->forces->force1 = {};
        record->forces->force2 = {};
        gravity = record->forces->gravity;
    }
    // Both limits stay raised after the launch. A script that wants its own limits has to set them
    // afterwards.
    record->horizontalLimit = World::Dynamics::NearMax;
    record->verticalLimit = World::Dynamics::NearMax;
    Vec3 velocity;
    // When no launch velocity exists the old momentum stays.
    if (LaunchVelocity(gravity, target - object->worldTransform.matrix.Translation(), height, velocity))
        record->momentum = DividedByInverseMass(velocity, record->inverseMass);
    return Next(node);
}

Node* SetGravity(Node* node) {
    const Vec3 gravity = TakeVector();
    State* record = RecordOf(Enter());
    if (record && HasGravityRecord(*record))
        record->forces->gravity = gravity;
    return Next(node);
}

Node* SetGravitySecondVector(Node* node) {
    const Vec3 v = TakeVector();
    State* record = RecordOf(Enter());
    if (record && record->forces)
        record->forces->force1 = v;
    return Next(node);
}

Node* SetGravityThirdVector(Node* node) {
    const Vec3 v = TakeVector();
    State* record = RecordOf(Enter());
    // Here the pushed result means that the vector was really written, so a record without usable
    // gravity gives 0.
    const bool stored = record && HasGravityRecord(*record);
    if (stored)
        record->forces->force2 = v;
    PushInt(stored ? 1 : 0);
    return Next(node);
}

Node* SetShapeValueB(Node* node) {
    // Taken before the record is looked up, so the argument leaves the stack even when there is
    // nothing to write to.
    const float value = TakeFloat();
    State* record = RecordOf(Enter());
    if (record && record->material)
        record->material->frictionKeep = value;
    return Next(node);
}

Node* SetShapeValueA(Node* node) {
    const float value = TakeFloat();
    State* record = RecordOf(Enter());
    if (record && record->material)
        record->material->restitution = value;
    return Next(node);
}

Node* SetDynamicsLimitA(Node* node) {
    const float value = TakeFloat();
    if (State* record = RecordOf(Enter()))
        record->horizontalLimit = value;
    return Next(node);
}

Node* SetDynamicsLimitB(Node* node) {
    const float value = TakeFloat();
    if (State* record = RecordOf(Enter()))
        record->verticalLimit = value;
    return Next(node);
}

namespace {

constexpr NativeRow DynamicsTable[] = {
    {10003, AllGames, SetDynamicsFlags},
    {10004, AllGames, MarkDynamics},
    {10055, AllGames, GetDynamicsFlags},
    {10022, AllGames, SetMass},
    {10043, AllGames, SetVelocity},
    {10024, AllGames, LaunchTowards},
    {10006, AllGames, SetGravity},
    {10007, AllGames, SetGravitySecondVector},
    {10019, AllGames, SetGravityThirdVector},
    {10031, AllGames, SetShapeValueB},
    {10033, AllGames, SetShapeValueA},
    {10040, AllGames, SetDynamicsLimitA},
    {10042, AllGames, SetDynamicsLimitB},
};

} // namespace

NativeRows DynamicsRows() {
    return DynamicsTable;
}

} // namespace Engine::AI::Natives
