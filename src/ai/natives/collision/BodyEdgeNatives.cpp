// The selected object's dynamics over the edges it rests on: tipping the body over a ledge it stands on,
// turning its spin sideways while it lies on a floor, and turning it upright (or asking where it would
// stand). The spin and its accumulated push are the rotation block's; the inertia and the centre of mass
// the rigid-body block's.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/contacts/Contact.h"
#include "collision/primitives/Primitives.h"
#include "collision/shapes/CollisionSet.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectUpright.h"

#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::Contact;
using Math::Vec3;
using World::Dynamics::State;
using namespace CollisionTarget;

constexpr std::uint32_t FloorKind = Collision::ContactFlags::FloorQuery;
constexpr std::uint32_t WallKind = Collision::ContactFlags::Wall;
constexpr float SlabHalfThickness = 0.2f;
constexpr float EdgeReachSquared = 0.05f;
constexpr float FacingAlignment = 0.98f;

// The rotation row whose z is largest in magnitude (the first over the second, either over the third,
// only when strictly larger).
int MostVerticalRow(const Math::Transform::Value& m) {
    const float z0 = std::fabs(m.m[0][2]), z1 = std::fabs(m.m[1][2]), z2 = std::fabs(m.m[2][2]);
    const int best = z0 > z1 ? 0 : 1;
    return std::fabs(m.m[best][2]) > z2 ? best : 2;
}

bool AnyContact(const vur::ziz::WorldContainer& world, const GameObject* object, std::uint32_t kind) {
    for (const Contact& contact : world.contacts)
        if (Contact::Matches(contact, object, kind, false))
            return true;
    return false;
}

// The kind of the contacts the body stands on: 64 for a floor, else 128 for a plain wall contact, else 0.
std::uint32_t RestingKind(const vur::ziz::WorldContainer& world, const GameObject* object) {
    if (AnyContact(world, object, FloorKind))
        return FloorKind;
    for (const Contact& contact : world.contacts)
        if ((contact.objectA == object || contact.objectB == object) &&
            !(contact.flags & Collision::ContactFlags::Blocking) && (contact.flags & WallKind))
            return WallKind;
    return 0;
}

// The body's box from its inertia (a box-shaped body's half extents) around its centre of mass, flattened
// to a slab 0.4 thick at its lowest face along the axis that points most up.
void TippingSlab(const State& body, const Math::Transform::Value& rows, Vec3& min, Vec3& max) {
    const World::Dynamics::RigidBody& rigid = *body.rigidBody;
    const auto& inertia = rigid.inertia.matrix.m;
    const double ixx = inertia[0][0], iyy = inertia[1][1], izz = inertia[2][2];
    const double mass = std::sqrt(static_cast<double>(body.inverseMass));
    const auto half = [&](double sum) { return static_cast<float>(mass * std::sqrt(std::fmax(0.375 * sum, 0.0))); };
    const Vec3 h{half(izz - ixx + iyy), half(izz - iyy + ixx), half(ixx - izz + iyy)};
    const Vec3& c = rigid.centreOfMass;
    min = c - h;
    max = c + h;
    const int axis = MostVerticalRow(rows);
    const float lower = rows.m[axis][2] >= 0.0f ? Collision::Component(min, axis) : Collision::Component(max, axis);
    Collision::Component(min, axis) = lower - SlabHalfThickness;
    Collision::Component(max, axis) = lower + SlabHalfThickness;
}

std::int32_t TipBodyOverEdge(float push, float spin, Selected selected) {
    vur::ziz::WorldContainer* world = CurrentWorld();
    GameObject* object = Live(selected);
    State* body = object ? object->dynamics : nullptr;
    if (!world || !body || !body->rotationState || !body->rigidBody || !body->forces)
        return 0;
    const std::uint32_t kind = RestingKind(*world, object);
    if (kind == 0)
        return 0;
    Vec3 contactSum;
    int contacts = 0;
    for (const Contact& contact : world->contacts)
        if (Contact::Matches(contact, object, kind, false)) {
            contactSum = contactSum + contact.point;
            ++contacts;
        }
    if (contacts == 0)
        return 0;
    const Vec3 average = contactSum * (1.0f / static_cast<float>(contacts));
    const World::TransformValue& placed = object->worldTransform;
    Vec3 centre;
    Math::Transform::TransformPoint(centre, placed.matrix, placed.flags, body->rigidBody->centreOfMass);

    Vec3 min, max;
    TippingSlab(*body, placed.matrix, min, max);
    Collision::OrientedBox slab;
    Collision::MakeOrientedBox(slab, placed.matrix, placed.flags, min, max);
    Collision::QuerySet& set = world->querySets[0];
    if (!Collision::RunBoxEdgeQuery(*world, set, object, slab))
        return 0;
    for (std::uint32_t i = 0; i < set.count; ++i) {
        const Collision::QueryEntry* entry = ScriptEdgeHit(&set, static_cast<std::int32_t>(i));
        if (!entry || entry->object == object)
            continue;
        const Vec3 near = ClosestPointOnEdgeHit(*entry, average) - average;
        if (Math::Dot(near, near) >= EdgeReachSquared)
            continue;
        const Vec3 facing = EdgeFacing(*entry);
        const Vec3 towards = Math::Normalize3({centre.x - average.x, centre.y - average.y, 0.0f});
        if (Math::Dot(facing, towards) < FacingAlignment)
            continue;
        const Vec3 axis = Math::Normalize3(Math::Cross(facing, body->forces->gravity));
        body->rotationState->angularAcceleration = body->rotationState->angularAcceleration + axis * spin;
        const float m = body->inverseMass;
        body->momentum = (body->momentum * m + facing * push) * (1.0f / m);
        return 1;
    }
    return 0;
}

std::int32_t RedirectBodySpin(Selected selected) {
    vur::ziz::WorldContainer* world = CurrentWorld();
    GameObject* object = Live(selected);
    State* body = object ? object->dynamics : nullptr;
    if (!world || !body || !body->rotationState || !AnyContact(*world, object, FloorKind))
        return 0;
    World::Dynamics::RotationState& rotation = *body->rotationState;
    const float speed = Math::Length3(rotation.angularVelocity);
    if (speed == 0.0f)
        return 0;
    rotation.flags |= 0x1;
    const Math::Transform::Value& m = object->worldTransform.matrix;
    const Vec3 row = m.Axis(MostVerticalRow(m));
    Vec3 sideways{row.y, -row.x, 0.0f};
    if (row.z < 0.0f)
        sideways = -sideways;
    rotation.angularVelocity = Math::Normalize3(sideways) * speed;
    return 1;
}

// The pivot of the upright turn: the rigid body's centre of mass, the origin without one.
bool UprightPivot(const GameObject* object, Vec3& pivot) {
    const State* body = object ? object->dynamics : nullptr;
    if (!body || !body->rotationState)
        return false;
    pivot = body->rigidBody ? body->rigidBody->centreOfMass : Vec3{};
    return true;
}

void TurnObjectUpright(Selected selected) {
    GameObject* object = Live(selected);
    Vec3 pivot;
    if (UprightPivot(object, pivot))
        object->TurnUpright(pivot);
}

Vec3 GetUprightObjectPosition(Selected selected) {
    GameObject* object = Live(selected);
    if (!object)
        return {};
    Vec3 pivot;
    if (!UprightPivot(object, pivot))
        return object->worldTransform.matrix.Translation();
    return World::UprightOrigin(*object, pivot);
}

constexpr NativeRow BodyEdgeTable[] = {
    Row<TipBodyOverEdge, Selection::Reset>(11186),
    Row<RedirectBodySpin, Selection::Reset>(11187),
    Row<TurnObjectUpright, Selection::Reset>(11188),
    Row<GetUprightObjectPosition, Selection::Reset>(11189),
};

} // namespace

NativeRows BodyEdgeRows() {
    return BodyEdgeTable;
}

} // namespace Engine::AI::Natives
