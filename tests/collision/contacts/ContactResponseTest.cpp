/*
 * Checks how contacts change the motion of bodies, from the single rules up to a whole pass over a
 * world's contact list. SlideVelocity, SurfaceResponseNormal, ClampBodyVelocity and
 * WorldInverseInertia are called directly with small inputs; the pair and floor tests push
 * contacts and let ApplyContactResponse work through them. A body stores momentum and an inverse
 * mass, and its velocity is their product, so the tests set both and compare velocities. Normals
 * point from object B towards object A.
 */
#include "collision/contacts/ContactResponse.h"

#include "collision/contacts/Contact.h"
#include "support/ContactBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Engine::Collision::Vec3;
using Karnwick::Testing::DynamicBody;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;
namespace D = Engine::World::Dynamics;
namespace F = Engine::Collision::ContactFlags;

// With this record flag a body keeps its motion along the surface; without it, running into a
// surface takes the whole velocity.
constexpr std::uint32_t Slides = 0x20000;

// Chooses the momentum so that momentum times inverse mass gives v again: for v.z = -2 and scale
// 0.5 it stores -4. The scale must not be zero because it is divided by.
void SetVelocity(D::State& d, const Vec3& v, float scale = 1.0f) {
    d.inverseMass = scale;
    d.momentum = v * (1.0f / scale);
}

TEST(ContactResponse, ABodyLosesWhatPointsIntoTheSurfaceAndMayBounce) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        D::Material material;
        Vec3 velocity;
        Vec3 normal;
        Vec3 expected;
    };
    const D::Material plain{};
    const D::Material bouncy{0.5f, 1.0f, 0.0f};
    const D::Material rough{0.0f, 0.5f, 0.0f};
    // The sign of velocity · normal decides. (1, 0.5, 0) against (-1, 0, 0) gives -1, moving in,
    // so without sliding even the 0.5 along the wall is lost; (-1, 0.5, 0) gives +1 and is left
    // alone. With sliding, the rough material halves the 2 along the floor to 1, and its
    // restitution of 0 removes the part going in.
    const std::vector<Case> cases = {
        {"without sliding, into a wall: stops dead", 0, plain, {1, 0.5f, 0}, {-1, 0, 0}, {0, 0, 0}},
        {"without sliding, away from a wall: kept", 0, plain, {-1, 0.5f, 0}, {-1, 0, 0}, {-1, 0.5f, 0}},
        {"restitution 0.5 at speed 1: bounces 0.5", Slides, bouncy, {0, 0, -1}, {0, 0, 1}, {0, 0, 0.5f}},
        {"restitution 0.5 at speed 0.01: the bounce of 0.005 is dropped",
         Slides,
         bouncy,
         {0, 0, -0.01f},
         {0, 0, 1},
         {0, 0, 0}},
        {"keeps its share of the slide", Slides, rough, {2, 0, -1}, {0, 0, 1}, {1, 0, 0}},
        {"a velocity below 1e-7 in every component is rest",
         Slides,
         bouncy,
         {5e-8f, 0, -5e-8f},
         {0, 0, 1},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D::State d;
        d.recordFlags = c.flags;
        // The state holds a pointer to its material, so this copy has to live until SlideVelocity
        // has returned.
        D::Material material = c.material;
        d.material = &material;
        SetVelocity(d, c.velocity);
        Vec3 out;
        C::SlideVelocity(d, c.normal, out);
        ExpectNear(out, c.expected, "velocity after the touch", 1e-6f);
    }
}

TEST(ContactResponse, TheResponseNormalBlendsFromTheSurfaceToUpBetweenSteepAndFlat) {
    // Flat-ground limit 0.8: below (3 * 0.8 - 1) / 2 = 0.7 steep, from 0.8 flat.
    D::Material material{0.0f, 1.0f, 0.8f};
    D::State d;
    d.material = &material;
    const Vec3 down{0, 0, -1};
    // A unit normal leaning towards x whose z component is the given value, the figure compared
    // with the steep and flat limits.
    const auto surface = [](float up) { return Vec3{std::sqrt(1.0f - up * up), 0, up}; };
    struct Case {
        float up;
        Vec3 expected;
    };
    // 0.75 lies halfway between 0.7 and 0.8, hence the factor 0.5. The mix is linear and not
    // brought back to unit length: about (0.33, 0, 0.875), with a length near 0.94.
    const Vec3 blend = surface(0.75f) + (Vec3{0, 0, 1} - surface(0.75f)) * 0.5f;
    for (const Case& c : std::vector<Case>{{0.5f, surface(0.5f)}, {0.75f, blend}, {0.9f, {0, 0, 1}}}) {
        SCOPED_TRACE(c.up);
        Vec3 out;
        C::SurfaceResponseNormal(d, surface(c.up), down, out);
        ExpectNear(out, c.expected, "response normal", 1e-5f);
    }
}

TEST(ContactResponse, SpeedLimitsHoldTheWholeSpeedOrEachPartAlongGravity) {
    struct Case {
        const char* name;
        float tangential;
        float normal;
        float scale;
        Vec3 velocity;
        Vec3 expected;
    };
    // The limits apply to velocity, not momentum: in the first row scale 2 stores a momentum of 4,
    // below the limit of 5, yet the speed of 8 is cut. In the third row the part across gravity,
    // (3, 4), has length 5 and shrinks to length 1, while the part along it goes from -20 to -10
    // and keeps its sign.
    const std::vector<Case> cases = {
        {"equal limits of 5 at speed 8", 5, 5, 2, {0, 8, 0}, {0, 5, 0}},
        {"equal limits above the speed", 10, 10, 1, {0, 8, 0}, {0, 8, 0}},
        {"across and along gravity", 1, 10, 0.5f, {3, 4, -20}, {0.6f, 0.8f, -10}},
        {"only the part along gravity", 10, 2, 1, {3, 0, 6}, {3, 0, 2}},
        {"under both limits", 10, 20, 1, {3, 0, 6}, {3, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D::State d;
        d.horizontalLimit = c.tangential;
        d.verticalLimit = c.normal;
        SetVelocity(d, c.velocity, c.scale);
        C::ClampBodyVelocity(d);
        ExpectNear(d.Velocity(), c.expected, "limited velocity", 1e-5f);
    }
}

TEST(ContactResponse, HeadOnBodiesExchangeOneUndividedImpulsePerPair) {
    struct Case {
        const char* name;
        float scale;
        int contacts;
        Vec3 expectedA;
        Vec3 expectedB;
    };
    // The closing speed of 2 is used as the impulse without dividing by the inverse masses. At
    // scale 0.5 each body has a momentum of size 2, which the impulse cancels; at scale 1 the
    // momentum of 1 becomes -1, so the bodies swap velocities.
    const std::vector<Case> cases = {
        {"scales 0.5: both end at rest", 0.5f, 1, {0, 0, 0}, {0, 0, 0}},
        {"scales 1: they exchange their velocities", 1.0f, 1, {-1, 0, 0}, {1, 0, 0}},
        {"two wall contacts of the pair answer once", 1.0f, 2, {-1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        GameObject& a = DynamicBody(world, {0, 0, 0}, 0.5f);
        GameObject& b = DynamicBody(world, {1, 0, 0}, 0.5f);
        // Assigned and not added to the old flags, so the Active mark checked at the end has to
        // come from the response.
        for (GameObject* body : {&a, &b})
            body->dynamics->recordFlags = D::Flags::TakesImpulses;
        SetVelocity(*a.dynamics, {1, 0, 0}, c.scale);
        SetVelocity(*b.dynamics, {-1, 0, 0}, c.scale);
        C::Contact contact = C::NewCandidate(F::Wall | F::Overlap | 1);
        contact.objectA = &a;
        contact.objectB = &b;
        contact.normal = {-1, 0, 0};
        // The point lies on the line between the two centres, so the impulse has no lever arm and
        // the expected result is purely linear.
        contact.point = {0.5f, 0, 0};
        for (int i = 0; i < c.contacts; ++i)
            C::PushContact(world.World(), contact, false);

        C::ApplyContactResponse(world.World());
        ExpectNear(a.dynamics->Velocity(), c.expectedA, "A", 1e-6f);
        ExpectNear(b.dynamics->Velocity(), c.expectedB, "B", 1e-6f);
        EXPECT_TRUE(a.dynamics->recordFlags & D::Flags::Active) << "marked as hit";
        EXPECT_TRUE(b.dynamics->recordFlags & D::Flags::Active) << "marked as hit";
    }
}

TEST(ContactResponse, AFallingBodyBouncesOffItsFloorContactAndBodiesWithoutMassStayFinite) {
    WorldBuilder world;
    D::Material bouncy{0.5f, 1.0f, 0.0f};
    GameObject& floor = world.BoxAt(0, 0, -1, 1);
    GameObject& ball = DynamicBody(world, {0, 0, 0.5f}, 0.5f);
    ball.dynamics->recordFlags = Slides;
    ball.dynamics->material = &bouncy;
    SetVelocity(*ball.dynamics, {1, 0, -2}, 0.5f);
    GameObject& anchored = DynamicBody(world, {3, 0, 0.5f}, 0.5f);
    // Set by hand, since SetVelocity would divide by this zero. Such a body's velocity is zero
    // whatever its momentum, and a velocity cannot be turned back into a momentum by dividing by
    // the inverse mass.
    anchored.dynamics->inverseMass = 0.0f;
    anchored.dynamics->momentum = {};

    for (GameObject* body : {&ball, &anchored}) {
        C::Contact contact = C::NewCandidate(F::Floor | 1);
        contact.objectA = body;
        contact.objectB = &floor;
        contact.normal = {0, 0, 1};
        C::PushContact(world.World(), contact, false);
    }
    C::ApplyContactResponse(world.World());
    // The velocity going in was (1, 0, -2): restitution 0.5 turns the 2 downwards into 1 upwards,
    // and the material keeps the whole slide along x.
    ExpectNear(ball.dynamics->Velocity(), {1, 0, 1}, "slides on and bounces half", 1e-6f);
    EXPECT_TRUE(std::isfinite(anchored.dynamics->momentum.x) && std::isfinite(anchored.dynamics->momentum.z));
    ExpectNear(anchored.dynamics->momentum, {0, 0, 0}, "stays at rest");
}

TEST(ContactResponse, InertiaTurnsWithTheBody) {
    WorldBuilder world;
    GameObject& body = DynamicBody(world, {0, 0, 0}, 0.5f);
    // A quarter turn about z: the body's x axis lies along world y.
    body.worldTransform.matrix.SetAxis(0, {0, 1, 0});
    body.worldTransform.matrix.SetAxis(1, {-1, 0, 0});
    // The flags are a separate member beside the matrix, so the rotation is announced here as well
    // as written into the axes.
    body.worldTransform.flags.hasRotation = 1;
    D::RigidBody rigid;
    rigid.inertiaFrame.matrix.SetAxis(0, {1, 0, 0});
    rigid.inertiaFrame.matrix.SetAxis(1, {0, 2, 0});
    rigid.inertiaFrame.matrix.SetAxis(2, {0, 0, 3});
    rigid.inertiaFrame.flags.hasRotation = 1;
    Engine::World::TransformValue out;
    C::WorldInverseInertia(body, rigid, out);
    // The body-frame values are 1, 2 and 3 on the diagonal. After the quarter turn world x lies
    // along the body's y axis, so 2 and 1 change places while z keeps 3. The minus sign of the
    // turned axis drops out because the rotation is applied on both sides.
    ExpectNear(out.matrix.Axis(0), {2, 0, 0}, "world x", 1e-6f);
    ExpectNear(out.matrix.Axis(1), {0, 1, 0}, "world y", 1e-6f);
    ExpectNear(out.matrix.Axis(2), {0, 0, 3}, "world z", 1e-6f);
    EXPECT_EQ(out.flags.hasTranslation, 0);
    EXPECT_EQ(out.flags.hasRotation, 1);
    EXPECT_EQ(out.flags.hasScale, 0);
}

} // namespace
