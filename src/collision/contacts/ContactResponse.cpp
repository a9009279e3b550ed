/*
 * Turns the step's contacts into velocity changes, one contact at a time in slot order, so a
 * response starts from whatever velocities the earlier ones stored. Contacts are first ordered by
 * approach speed, then passed over by flag or in favour of a later contact of the same pair. A
 * wall contact whose second body takes impulses goes through the impulse exchange; other contacts,
 * and a first body that takes no impulses, go through the slide and bounce. Velocities are stored
 * back divided by the inverse mass and clamped straight afterwards.
 */
#include "collision/contacts/ContactResponse.h"

#include "collision/contacts/Contact.h"
#include "collision/contacts/ContactFeatures.h"
#include "collision/contacts/StepAccess.h"
#include "core/math/Matrix4.h"
#include "world/containers/WorldContainer.h"

#include <bit>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Cross;
using Math::Dot;
using Math::Length3;
using Math::Normalize3;
using vur::ziz::GameObject;
namespace DynFlags = World::Dynamics::Flags;
namespace Transform = Math::Transform;

constexpr std::uint32_t SlidesAlongSurfaces = 0x20000;
constexpr std::uint32_t ResponseSkips = 0x80443800; // contacts that do not respond
// Lacks only the top bit of ResponseSkips, so a later contact carrying that bit still takes over
// the pair.
constexpr std::uint32_t ResponseRivals = 0x443800;  // later contacts that take over a pair's response
// Leaves out 0x40000 and 0x800 of ResponseSkips: contacts with those bits give no response but
// still take part in the ordering.
constexpr std::uint32_t ApproachSkips = 0x80403000; // contacts the ordering leaves alone
constexpr float RestComponent = std::bit_cast<float>(0x33D6BF95u); // 1e-7
constexpr float SmallestBounce = 0.01f;
constexpr float HeadOnMargin = 0.001f;

std::uint32_t ResponseKind(std::uint32_t flags) {
    return flags & (ContactFlags::Floor | ContactFlags::Wall | ContactFlags::Ceiling);
}

bool SamePair(const Contact& a, const Contact& b) {
    return (a.objectA == b.objectA && a.objectB == b.objectB) ||
           (a.objectA == b.objectB && a.objectB == b.objectA);
}

// A later contact of the same pair and kind answers instead.
bool AnsweredLater(const std::vector<Contact>& contacts, std::size_t i) {
    // The kind is the exact combination of the three bits, so a pure floor contact does not
    // silence a pure wall contact between the same two bodies.
    const std::uint32_t kind = ResponseKind(contacts[i].flags);
    for (std::size_t j = i + 1; j < contacts.size(); ++j)
        if (!(contacts[j].flags & ResponseRivals) && ResponseKind(contacts[j].flags) == kind &&
            SamePair(contacts[i], contacts[j]))
            return true;
    return false;
}

// Stores a velocity back as velocity / scale. A body of infinite mass (scale 0) cannot be moved: its
// stored velocity stays rather than becoming infinite.
void StoreVelocity(World::Dynamics::State& d, const Vec3& v) {
    // With an inverse mass of 0.5, a velocity of 3 is stored as 6.
    if (d.inverseMass != 0.0f)
        d.momentum = v * (1.0f / d.inverseMass);
}

Vec3 UnitDown(const World::Dynamics::State& d) {
    // Without a force record or with zero gravity there is no direction to normalize, so down
    // falls back to -z.
    const Vec3 g = d.forces ? d.forces->gravity : Vec3{};
    return (g.x != 0.0f || g.y != 0.0f || g.z != 0.0f) ? Normalize3(g) : Vec3{0.0f, 0.0f, -1.0f};
}

// What one body brings to the impulse: its velocity at the point and its lever.
struct ImpulseBody {
    Vec3 velocity;
    Vec3 lever;
    Vec3 pointVelocity;
    World::Dynamics::RigidBody* rigid = nullptr;
    World::TransformValue inverseInertia;
    // Stays 0 without a dynamics record, so an impulse adds nothing to that body's velocity.
    float scale = 0.0f;
};

ImpulseBody PrepareImpulseBody(World::Dynamics::State* d, const GameObject& object, const Vec3& point,
                               bool flatLever) {
    ImpulseBody body;
    if (!d)
        return body;
    body.velocity = d->Velocity();
    // A body that cannot turn has the same velocity at every point; the turning part is added
    // below.
    body.pointVelocity = body.velocity;
    body.scale = d->inverseMass;
    body.rigid = d->rigidBody.get();
    if (!body.rigid)
        return body;
    WorldInverseInertia(object, *body.rigid, body.inverseInertia);
    Vec3 centre;
    Transform::TransformPoint(centre, object.worldTransform.matrix, object.worldTransform.flags,
                              body.rigid->centreOfMass);
    body.lever = point - centre;
    // With a level lever and a horizontal normal the cross product points along z, so the impulse
    // turns this body about the vertical axis only.
    if (flatLever)
        body.lever.z = 0.0f;
    body.pointVelocity = body.velocity + Cross(body.rigid->angular, body.lever);
    return body;
}

// One body's share of the effective inverse mass along n: its inverse mass plus how readily a push
// at the lever turns it. A lever parallel to n adds no turning part. A body that cannot turn
// contributes 0, its inverse mass included.
float InertiaTerm(const ImpulseBody& body, const Vec3& n) {
    if (!body.rigid)
        return 0.0f;
    Vec3 turned;
    Transform::RotateScaleVector(turned, body.inverseInertia.matrix, body.inverseInertia.flags,
                                 Cross(body.lever, n));
    return body.scale + Dot(n, Cross(turned, body.lever));
}

} // namespace

// Works like a selection sort among the contacts that share an objectA: a slot receives the most
// head-on of the contacts from there on, then the next slot is filled from the rest.
void OrderContactsByApproach(vur::ziz::WorldContainer& world) {
    std::vector<Contact>& contacts = world.contacts;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& first = contacts[i];
        const World::Dynamics::State* d = first.objectA ? DynamicsOf(*first.objectA) : nullptr;
        if ((first.flags & ApproachSkips) || !d)
            continue;
        const Vec3 v = d->Velocity();
        // The margin keeps near ties in place. If the first approach is -1.0, m is -1.001: a later
        // -1.0005 changes nothing, while -1.2 is chosen and lowers m to -1.201.
        float m = Dot(first.normal, v) - HeadOnMargin;
        std::size_t chosen = i;
        for (std::size_t j = i + 1; j < contacts.size(); ++j) {
            const Contact& other = contacts[j];
            if (other.objectA != first.objectA || (other.flags & ApproachSkips))
                continue;
            const float approach = Dot(other.normal, v);
            if (m > approach) {
                chosen = j;
                m = approach - HeadOnMargin;
            }
        }
        if (chosen != i)
            SwapContacts(world, i, chosen);
    }
}

void ApplyContactResponse(vur::ziz::WorldContainer& world) {
    OrderContactsByApproach(world);
    std::vector<Contact>& contacts = world.contacts;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& contact = contacts[i];
        if ((contact.flags & ResponseSkips) || AnsweredLater(contacts, i))
            continue;
        World::Dynamics::State* dA = contact.objectA ? DynamicsOf(*contact.objectA) : nullptr;
        if (!dA)
            continue;
        const bool wall = (contact.flags & ContactFlags::Wall) != 0;
        World::Dynamics::State* dB = contact.objectB ? DynamicsOf(*contact.objectB) : nullptr;
        if (wall && dB && (dB->recordFlags & DynFlags::TakesImpulses)) {
            dB->recordFlags |= DynFlags::Active;
            Vec3 outA;
            Vec3 outB;
            ResolveBodyImpulse(outA, outB, dA, dB, *contact.objectA, *contact.objectB, contact.normal,
                               contact.point);
            // A first body that takes no impulses keeps its linear velocity here and falls through
            // to the slide below, although B has already received its part.
            if (dA->recordFlags & DynFlags::TakesImpulses) {
                StoreVelocity(*dA, outA);
                ClampBodyVelocity(*dA);
            }
            StoreVelocity(*dB, outB);
            ClampBodyVelocity(*dB);
            if (dA->recordFlags & DynFlags::TakesImpulses) {
                dA->recordFlags |= DynFlags::Active;
                continue;
            }
        }
        // A wall is judged by horizontal approach only, so a body falling straight down beside a
        // leaning wall does not count as moving into it.
        const Vec3 n = wall ? Horizontal(contact.normal) : contact.normal;
        Vec3 v;
        SlideVelocity(*dA, n, v);
        StoreVelocity(*dA, v);
        ClampBodyVelocity(*dA);
    }
}

// Multiplies the object's rotation, the body's inertia frame and the inverse of the rotation,
// which expresses the same tensor in world axes for the current orientation. It has to be computed
// anew after the object turns.
void WorldInverseInertia(const GameObject& object, const World::Dynamics::RigidBody& body,
                         World::TransformValue& out) {
    const World::TransformValue& placed = object.worldTransform;
    World::TransformValue turned;
    Transform::MultiplyRotation(turned.matrix, turned.flags, placed.matrix, placed.flags,
                                body.inertiaFrame.matrix, body.inertiaFrame.flags);
    // Only the 3x3 part is copied onto an identity, so the object's position stays out of the
    // inverse.
    Math::Matrix4 rotation = Math::Matrix4::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation.m[r][c] = placed.matrix.m[r][c];
    const Math::Matrix4 inverted = Math::InvertMatrix4(rotation);
    World::TransformValue back;
    for (int r = 0; r < 3; ++r)
        back.matrix.SetAxis(r, {inverted.m[r][0], inverted.m[r][1], inverted.m[r][2]});
    back.flags = {0, 1, 0};
    out = World::TransformValue{};
    Transform::MultiplyRotation(out.matrix, out.flags, turned.matrix, turned.flags, back.matrix, back.flags);
    out.flags = {0, 1, 0};
}

// Linear results are handed back for the caller to store, but the angular vectors of turning
// bodies are changed in place. A caller that drops outA therefore still leaves A's angular vector
// changed.
void ResolveBodyImpulse(Vec3& outA, Vec3& outB, World::Dynamics::State* dA, World::Dynamics::State* dB,
                        const GameObject& a, const GameObject& b, const Vec3& normal, const Vec3& point) {
    const Vec3 n = Horizontal(normal);
    ImpulseBody bodyA = PrepareImpulseBody(dA, a, point, false);
    ImpulseBody bodyB = PrepareImpulseBody(dB, b, point, true);
    outA = bodyA.velocity;
    outB = bodyB.velocity;
    // The normal points towards A, so a w of 0 or more means the points are not closing and
    // nothing is exchanged. The outputs already hold the unchanged velocities by then.
    const float w = Dot(bodyA.pointVelocity - bodyB.pointVelocity, n);
    if (w >= 0.0f)
        return;
    const float k = InertiaTerm(bodyA, n) + InertiaTerm(bodyB, n);
    // Without a turning body there is nothing to divide by: the approach speed itself is the impulse.
    const float j = k != 0.0f ? w / k : w;
    // For two turning bodies of inverse mass 1 with levers along n, A closing at 4 on a resting B
    // gives w = -4, k = 2 and j = -2. A gains 2 along n and B loses 2, so both end at -2.
    const Vec3 p = n * -j;
    outA = bodyA.velocity + p * bodyA.scale;
    outB = bodyB.velocity - p * bodyB.scale;
    if (bodyA.rigid)
        bodyA.rigid->angular = bodyA.rigid->angular + Cross(bodyA.lever, p);
    if (bodyB.rigid)
        bodyB.rigid->angular = bodyB.rigid->angular - Cross(bodyB.lever, p);
}

void SurfaceResponseNormal(const World::Dynamics::State& d, const Vec3& n, const Vec3& g, Vec3& out) {
    // Both values are cosines of the slope: s is 1 on level ground and 0 on a vertical wall.
    // Without a material the limit is 0, so every surface that does not overhang answers straight
    // up.
    const float c = d.material ? d.material->flatGroundLimit : 0.0f;
    const float s = -Dot(n, g);
    out = -g;
    if (!(s < c))
        return;
    // The blend spans (1 - c) / 2 below the limit. With c = 0.8, m is 0.7 and s = 0.75 lies
    // halfway between n and up. At c = 1, m is also 1, so the division by zero is not reached.
    const float m = (3.0f * c - 1.0f) / 2.0f;
    if (s < m)
        out = n;
    else
        out = n + (-g - n) * ((s - m) / (c - m));
}

void SlideVelocity(const World::Dynamics::State& d, const Vec3& normal, Vec3& out) {
    // Without the slide flag both factors stay 0, so a body moving into the surface stops
    // completely.
    float keep = 0.0f;
    float restitution = 0.0f;
    Vec3 response = normal;
    if (d.recordFlags & SlidesAlongSurfaces) {
        SurfaceResponseNormal(d, normal, UnitDown(d), response);
        keep = d.material ? d.material->frictionKeep : 1.0f;
        restitution = d.material ? d.material->restitution : 0.0f;
    }
    const Vec3 v = d.Velocity();
    if (Math::NearZero(v, RestComponent)) {
        out = {};
        return;
    }
    // Contact is tested against the real normal, while the split below uses the response normal. A
    // body moving along or away from the surface keeps its velocity, friction included.
    if (!(Dot(v, normal) < 0.0f)) {
        out = v;
        return;
    }
    const float into = Dot(v, response);
    // With v = (3, 0, -4), response straight up, keep 0.9 and restitution 0.5, into is -4, the
    // slide is (2.7, 0, 0) and the bounce (0, 0, 2).
    const Vec3 slide = (v - response * into) * keep;
    const Vec3 bounce = response * (-into * restitution);
    // Tiny bounces are dropped so that a body settling on a surface comes to rest.
    out = Length3(bounce) > SmallestBounce ? slide + bounce : slide;
}

void ClampBodyVelocity(World::Dynamics::State& d) {
    const Vec3 v = d.Velocity();
    // Equal limits bound the total speed, and scaling the stored value directly keeps its
    // direction: a speed of 20 with a limit of 10 halves it.
    if (d.horizontalLimit == d.verticalLimit) {
        const float speed = Length3(v);
        if ((d.momentum.x != 0.0f || d.momentum.y != 0.0f || d.momentum.z != 0.0f) &&
            speed > d.horizontalLimit)
            d.momentum = d.momentum * (d.horizontalLimit / speed);
        return;
    }
    const Vec3 u = UnitDown(d);
    const float along = Dot(v, u);
    Vec3 vn = u * along;
    Vec3 vt = v - vn;
    bool limited = false;
    const float tangential = Length3(vt);
    if (tangential > d.horizontalLimit) {
        vt = vt * (d.horizontalLimit / tangential);
        limited = true;
    }
    // The absolute value limits rising and falling alike, and normalizing vn keeps whichever
    // direction it had.
    if (std::fabs(along) > d.verticalLimit) {
        vn = Normalize3(vn) * d.verticalLimit;
        limited = true;
    }
    // A velocity within both limits is not rewritten, which spares it the rounding of the split
    // and the division.
    if (limited)
        StoreVelocity(d, vt + vn);
}

} // namespace Engine::Collision
