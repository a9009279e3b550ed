// The selected object's dynamics body as scripts see it: velocity, speed, spin, the spin record's flag
// word, the gravity vectors and the first value of the block the record's bit 0x4 selects. Without a
// body the setters do nothing and the reads give zero.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "world/objects/DynamicsState.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using World::Dynamics::State;

constexpr std::uint32_t HighBit = 0x80000000u;

State* BodyOf(const Selected& selected) {
    vur::ziz::GameObject* o = Objects::Live(selected);
    return o ? o->dynamics : nullptr;
}

World::Dynamics::Forces* GravityOf(const State* body) {
    return body && (body->recordFlags & World::Dynamics::Flags::ForcesBlock) ? body->forces.get() : nullptr;
}

std::int32_t SetBodyVelocity(Vec3 velocity, Selected selected) {
    if (State* body = BodyOf(selected))
        body->momentum = velocity * (1.0f / body->inverseMass);
    return 1;
}

Vec3 GetBodyVelocity(Selected selected) {
    const State* body = BodyOf(selected);
    return body ? body->Velocity() : Vec3{};
}

float GetBodySpeed(Selected selected) {
    const State* body = BodyOf(selected);
    return body ? Math::Length3(body->Velocity()) : 0.0f;
}

void SetBodySpeed(float speed, Selected selected) {
    State* body = BodyOf(selected);
    if (!body)
        return;
    const float length = Math::Length3(body->momentum);
    if (length == 0.0f)
        return;
    body->momentum = body->momentum * (speed / (body->inverseMass * length));
}

void SetBodySpin(Vec3 spin, Selected selected) {
    if (State* body = BodyOf(selected); body && body->rotationState)
        body->rotationState->angularVelocity = spin;
}

Vec3 GetBodySpin(Selected selected) {
    const State* body = BodyOf(selected);
    return body && body->rotationState ? body->rotationState->angularVelocity : Vec3{};
}

void ChangeShapeFlags(std::int32_t setMask, std::int32_t clearMask, Selected selected) {
    State* body = BodyOf(selected);
    if (!body || !body->rotationState)
        return;
    std::uint32_t& flags = body->rotationState->flags;
    flags = (flags & ~static_cast<std::uint32_t>(clearMask)) | static_cast<std::uint32_t>(setMask);
}

Vec3 GetGravity(Selected selected) {
    const World::Dynamics::Forces* forces = GravityOf(BodyOf(selected));
    return forces ? forces->gravity : Vec3{};
}

Vec3 GetGravityThirdVector(Selected selected) {
    const World::Dynamics::Forces* forces = GravityOf(BodyOf(selected));
    return forces ? forces->force2 : Vec3{};
}

// The block that bit 0x4 of the record's flags selects is the forces block; its first value is the
// gravity's x.
std::int32_t SetBodyParameter(float value, Selected selected) {
    if (World::Dynamics::Forces* forces = GravityOf(BodyOf(selected)))
        forces->gravity.x = value;
    return 1;
}

std::int32_t ClearBodyHighFlag(Selected selected) {
    if (State* body = BodyOf(selected))
        body->recordFlags &= ~HighBit;
    return 1;
}

constexpr NativeRow BodyTable[] = {
    Row<SetBodyVelocity, Selection::Reset>(10001),       Row<GetBodyVelocity, Selection::Reset>(10002),
    Row<GetBodySpeed, Selection::Reset>(10011),          Row<SetBodySpeed, Selection::Reset>(10012),
    Row<SetBodySpin, Selection::Reset>(10027),           Row<GetBodySpin, Selection::Reset>(10028),
    Row<ChangeShapeFlags, Selection::Reset>(10058),      Row<GetGravity, Selection::Reset>(10057),
    Row<GetGravityThirdVector, Selection::Reset>(10020), Row<ClearBodyHighFlag, Selection::Reset>(10005),
    Row<SetBodyParameter, Selection::Reset>(10010),
};

} // namespace

NativeRows BodyRows() {
    return BodyTable;
}

} // namespace Engine::AI::Natives
