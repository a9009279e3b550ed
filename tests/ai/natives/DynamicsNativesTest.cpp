// The dynamics natives called through the script machine on a selected object: registration in every
// game, the flag word and its blocks, mass and velocity with the gravity's part removed, the jump towards
// a point (checked by flying it), the mass properties from the sphere shapes, and the answers without a
// record or without a selection.
#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/DynamicsNatives.h"
#include "ai/natives/Registration.h"
#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "world/objects/DynamicsState.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace D = Engine::World::Dynamics;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GiveShapes;
using Karnwick::Testing::HandlerTablesGuard;
using Karnwick::Testing::SphereShape;

// The registration test walks this list for each game, so a native that is missing here is not
// checked there.
constexpr std::uint16_t NativeIds[] = {10003, 10004, 10055, 10022, 10043, 10024, 10006,
                                       10007, 10019, 10031, 10033, 10040, 10042};
// Setting this bit in the record's flag word creates the forces block, and clearing it drops the
// block again.
constexpr std::uint32_t GravityBlock = 0x4;
// With this bit the velocity native keeps the part of the velocity along the gravity, which it
// otherwise takes out.
constexpr std::uint32_t KeepsVelocity = 0x40000;

// A test selects an object, runs a short script text against it through Call, and then checks both
// the stack and the object's dynamics record, which S gives direct access to.
class DynamicsNativesTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        // The guard has to exist before RegisterAll fills the handler tables, and TearDown
        // releases it before the base fixture goes.
        tables.emplace();
        AI::Natives::RegisterAll();
    }
    void TearDown() override {
        tables.reset();
        ScriptObjectsTest::TearDown();
    }
    // An object with a dynamics record made by the allocation, at a point.
    vur::ziz::GameObject& Body(const Vec3& at = {}) {
        vur::ziz::GameObject& o =
            world->Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics).Get();
        o.worldTransform.matrix.SetTranslation(at);
        o.worldTransform.flags.hasTranslation = 1;
        return o;
    }
    vur::ziz::GameObject& Plain() { return world->Object(vur::ziz::ObjectFlags::Hierarchy).Get(); }
    // Runs the text with the object selected; the selection goes back to the current object (none).
    void Call(const std::string& text, vur::ziz::GameObject* on) {
        // With no current object, the natives can reach the object only through the selection, and
        // the selection has nothing to fall back to once it is used up.
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = on;
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks
        // still run; the text in the message tells which call failed.
        ASSERT_EQ(Run(Prepared(text)), AI::Status::Completed) << text;
        EXPECT_EQ(AI::Regs.selectedObject, nullptr) << text;
    }
    // The text that pushes the vector (through local 0) and then the rest.
    static std::string WithVector(const Vec3& v, const std::string& rest) {
        // The vector is stored when the text is built, not when it runs, and always at local 0. Of
        // several texts built in advance, each one reads the vector that was stored last, so build
        // the text right before the call when the value matters.
        std::memcpy(AI::LocalsArena, &v, sizeof v);
        return "local vec3 0\n " + rest;
    }
    static std::string Flags(std::uint32_t set, std::uint32_t clear) {
        // The bits to set come first and the bits to clear second. The casts print a mask with the
        // top bit as a negative number, which fits the script's signed int.
        return "int " + std::to_string(static_cast<std::int32_t>(set)) + "\n int " +
               std::to_string(static_cast<std::int32_t>(clear)) + "\n lib 10003";
    }
    static D::State& S(vur::ziz::GameObject& o) { return *o.dynamics; }

    std::optional<HandlerTablesGuard> tables;
};

TEST_F(DynamicsNativesTest, EveryGameRegistersAllThirteen) {
    for (const int forGame : {0, 1, 2}) {
        Engine::Core::App().gameIndex = forGame;
        // The entries are emptied first, since those filled by SetUp or by the game before would
        // make the check pass without a new registration.
        for (const std::uint16_t id : NativeIds)
            AI::LibraryTable[AI::IdMapEntry(id)] = nullptr;
        AI::Natives::RegisterAll();
        for (const std::uint16_t id : NativeIds)
            EXPECT_NE(AI::LibraryTable[AI::IdMapEntry(id)], nullptr) << id << " in game " << forGame;
    }
}

TEST_F(DynamicsNativesTest, TheFlagWordMakesAndDropsTheGravityBlockAndIsPushedBack) {
    vur::ziz::GameObject& body = Body();
    // The word is kept to show further down that clearing both bits brings back exactly the
    // starting state.
    const std::uint32_t before = S(body).recordFlags;
    ASSERT_EQ(S(body).forces, nullptr);

    Call(Flags(GravityBlock | KeepsVelocity, 0), &body);
    ASSERT_NE(S(body).forces, nullptr) << "the gravity block comes with its bit";
    // The pushed word is the one after the change, including what the native altered by itself,
    // such as the cleared bit 0x1.
    EXPECT_EQ(BitsAt(0), S(body).recordFlags);
    EXPECT_EQ(S(body).recordFlags & (GravityBlock | KeepsVelocity), GravityBlock | KeepsVelocity);
    EXPECT_EQ(S(body).recordFlags & 0x1u, 0u) << "a record with forces integrates";
    Call("lib 10055", &body);
    EXPECT_EQ(BitsAt(0), S(body).recordFlags);

    Call(Flags(0, GravityBlock | KeepsVelocity), &body);
    EXPECT_EQ(S(body).forces, nullptr);
    EXPECT_EQ(S(body).recordFlags, before);

    // The top bit is taken out by hand, so that finding it set afterwards is the work of the
    // native.
    S(body).recordFlags &= ~0x80000000u;
    Call("lib 10004", &body);
    EXPECT_EQ(IntAt(0), 1);
    EXPECT_NE(S(body).recordFlags & 0x80000000u, 0u);
}

TEST_F(DynamicsNativesTest, WithoutARecordOrASelectionNothingIsMadeAndTheEmptyAnswerIsPushed) {
    vur::ziz::GameObject& plain = Plain();
    // The flag setter tells the two failures apart: an object without a record gives 0, no
    // selection at all gives -1. The vectors in these texts share one local, which does no harm
    // because none of them is stored.
    const struct {
        std::string text;
        vur::ziz::GameObject* on;
        std::int32_t pushed;
    } cases[] = {
        {Flags(GravityBlock, 0), &plain, 0},
        {Flags(GravityBlock, 0), nullptr, -1},
        {"lib 10004", &plain, 0},
        {"lib 10055", &plain, 0},
        {"float 2\n lib 10022", &plain, 0},
        {WithVector({0, 0, -1}, "lib 10019"), &plain, 0},
    };
    for (const auto& c : cases) {
        Call(c.text, c.on);
        EXPECT_EQ(TypeAt(0), AI::Type::Int) << c.text;
        EXPECT_EQ(IntAt(0), c.pushed) << c.text;
    }
    // Asking for the gravity block does not create a record on an object that has none.
    EXPECT_EQ(plain.dynamics, nullptr);
    // The setters that push nothing leave the stack as they found it.
    for (const std::string& text :
         {WithVector({1, 2, 3}, "lib 10043"), WithVector({1, 2, 3}, "float 1\n lib 10024"),
          WithVector({0, 0, -1}, "lib 10006"), WithVector({1, 0, 0}, "lib 10007"),
          std::string("float 1\n lib 10031"), std::string("float 1\n lib 10033"),
          std::string("float 1\n lib 10040"), std::string("float 1\n lib 10042")}) {
        Call(text, &plain);
        EXPECT_EQ(Values(), 0) << text;
    }
}

TEST_F(DynamicsNativesTest, MassAndVelocitySetTheMomentumWithoutTheGravitysPart) {
    // For the slanted gravity, (0, -3, -4) has length 5 and direction (0, -0.6, -0.8). The
    // velocity (0, 0, 5) has -4 along it, and taking away -4 times the direction, which is (0,
    // 2.4, 3.2), leaves (0, -2.4, 1.8). A mass of 0 or infinity has no usable inverse, so the old
    // value 1 stays.
    const struct {
        const char* name;
        std::uint32_t flags;
        Vec3 gravity;
        float mass;
        Vec3 velocity;
        float inverseMass;
        Vec3 momentum;
    } cases[] = {
        {"mass 2 doubles the momentum", 0, {}, 2.0f, {1, 0, 0}, 0.5f, {2, 0, 0}},
        {"the part along the gravity goes", GravityBlock, {0, 0, -9.8f}, 1.0f, {1, 0, 5}, 1.0f, {1, 0, 0}},
        {"a slanted gravity", GravityBlock, {0, -3, -4}, 1.0f, {0, 0, 5}, 1.0f, {0, -2.4f, 1.8f}},
        {"the keep bit keeps it",
         GravityBlock | KeepsVelocity,
         {0, 0, -9.8f},
         1.0f,
         {1, 0, 5},
         1.0f,
         {1, 0, 5}},
        {"a gravity of 1e-4 counts as none", GravityBlock, {0, 0, -1e-4f}, 1.0f, {1, 0, 5}, 1.0f, {1, 0, 5}},
        {"mass 0 keeps the inverse mass", 0, {}, 0.0f, {1, 0, 0}, 1.0f, {1, 0, 0}},
        {"an infinite mass keeps it too", 0, {}, INFINITY, {1, 0, 0}, 1.0f, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new body for each case starts again with inverse mass 1 and no forces, so no case
        // depends on the one before.
        vur::ziz::GameObject& body = Body();
        Call(Flags(c.flags, 0), &body);
        if (c.flags & GravityBlock)
            Call(WithVector(c.gravity, "lib 10006"), &body);
        Call("float " + std::to_string(c.mass) + "\n lib 10022", &body);
        // The native pushes 1 even when it refuses the mass, so the answer says that there is a
        // record and not that the mass was taken.
        EXPECT_EQ(IntAt(0), 1);
        EXPECT_EQ(S(body).inverseMass, c.inverseMass);
        // The mass has to be set first, because the momentum is worked out from the inverse mass
        // of that moment: velocity 1 with inverse mass 0.5 gives 2.
        Call(WithVector(c.velocity, "lib 10043"), &body);
        ExpectNear(S(body).momentum, c.momentum, "momentum");
    }
}

TEST_F(DynamicsNativesTest, GravityVectorsLimitsAndMaterialValuesAreStored) {
    vur::ziz::GameObject& body = Body();
    D::Material material;
    // The record only points to the material, so the restitution and friction natives write into
    // this local, where the test reads them.
    S(body).material = &material;
    Call(WithVector({0, 0, -2}, "lib 10006"), &body);
    Call(WithVector({1, 1, 1}, "lib 10007"), &body);
    EXPECT_EQ(S(body).forces, nullptr) << "no gravity block: neither is stored";
    // Of the three vector natives only this one pushes a result, so it alone tells the script that
    // nothing was stored.
    Call(WithVector({0, 0, 1}, "lib 10019"), &body);
    EXPECT_EQ(IntAt(0), 0);

    Call(Flags(GravityBlock, 0), &body);
    Call(WithVector({0, 0, -2}, "lib 10006"), &body);
    Call(WithVector({1, 1, 1}, "lib 10007"), &body);
    Call(WithVector({0, 0, 3}, "lib 10019"), &body);
    EXPECT_EQ(IntAt(0), 1);
    // The three natives fill separate fields, and a different vector for each would show a mix-up.
    ExpectNear(S(body).forces->gravity, {0, 0, -2});
    ExpectNear(S(body).forces->force1, {1, 1, 1});
    ExpectNear(S(body).forces->force2, {0, 0, 3});
    // Each native uses the selection up, so each is called on its own.
    for (const char* text :
         {"float 0.25\n lib 10033", "float 0.75\n lib 10031", "float 4\n lib 10040", "int 6\n lib 10042"})
        Call(text, &body);
    EXPECT_EQ(material.restitution, 0.25f);
    EXPECT_EQ(material.frictionKeep, 0.75f);
    EXPECT_EQ(S(body).horizontalLimit, 4.0f);
    // The limit was pushed as the int 6, so the native also takes an int where it stores a float.
    EXPECT_EQ(S(body).verticalLimit, 6.0f);
}

// Flies the launch under its gravity: the time at which the body comes down to the target's height on
// the way down, and where it is then.
Vec3 Landing(const Vec3& from, const Vec3& velocity, float gravity, float targetHeight) {
    // The gravity is passed as a positive size. The height of the target must not be above the top
    // of the flight, or the root below has no real value.
    const float h = targetHeight - from.z;
    // This is the later solution of h = vz * t - g * t * t / 2, the one on the way down. For the
    // level target vz is 5, g is 10 and h is 0, so t is 1.
    const float t = (velocity.z + std::sqrt(velocity.z * velocity.z - 2.0f * gravity * h)) / gravity;
    return {from.x + velocity.x * t, from.y + velocity.y * t,
            from.z + velocity.z * t - 0.5f * gravity * t * t};
}

TEST_F(DynamicsNativesTest, ALaunchRisesToItsApexAndComesDownOnTheTarget) {
    // The height counts from the higher of start and target. With the target 2 above the start and
    // a height of 0.5 the top is 2.5 above the start. With the target below and no height the body
    // leaves level, and a height of -4 counts as 0, so the top is the target's own height of 1.
    const struct {
        const char* name;
        Vec3 from;
        Vec3 target;
        float height;
        float apex; // above the start
    } cases[] = {
        {"level target", {0, 0, 0}, {4, 0, 0}, 1.25f, 1.25f},
        {"target above", {1, 1, 0}, {3, -2, 2}, 0.5f, 2.5f},
        {"target below without height", {0, 0, 5}, {2, 2, 1}, 0.0f, 0.0f},
        {"a negative height counts as none", {0, 0, 0}, {0, 3, 1}, -4.0f, 1.0f},
    };
    constexpr float g = 10.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vur::ziz::GameObject& body = Body(c.from);
        Call(Flags(GravityBlock, 0), &body);
        Call(WithVector({0, 0, -g}, "lib 10006"), &body);
        // The two other vectors and, below, the two limits get values first, so that the checks at
        // the end show the launch resetting them.
        Call(WithVector({1, 2, 3}, "lib 10007"), &body);
        Call(WithVector({4, 5, 6}, "lib 10019"), &body);
        for (const char* text : {"float 2\n lib 10040", "float 3\n lib 10042", "float 0.5\n lib 10022"})
            Call(text, &body);
        // A mass of 0.5 makes momentum and velocity differ by a factor of 2, so a launch that
        // stored the velocity as momentum would miss the target.
        ASSERT_EQ(S(body).inverseMass, 2.0f);
        Call(WithVector(c.target, "float " + std::to_string(c.height) + "\n lib 10024"), &body);

        const Vec3 v = S(body).momentum * S(body).inverseMass;
        // A body that leaves upwards at vz rises vz * vz / (2 * g): 5 gives 25 / 20 = 1.25, as in
        // the first case.
        EXPECT_NEAR(v.z * v.z / (2 * g), c.apex, 1e-4f) << "apex height";
        ExpectNear(Landing(c.from, v, g, c.target.z), c.target, "landing point", 1e-4f);
        ExpectNear(S(body).forces->force1, {}, "second vector cleared");
        ExpectNear(S(body).forces->force2, {}, "third vector cleared");
        EXPECT_EQ(S(body).horizontalLimit, D::NearMax);
        EXPECT_EQ(S(body).verticalLimit, D::NearMax);
    }
}

TEST_F(DynamicsNativesTest, ALaunchWithoutFlightTimeOrGravityKeepsTheMomentum) {
    // In the first case the body neither rises nor falls, so the flight time is 0 and no
    // horizontal speed can be derived from it. In the second there is no gravity to bring the body
    // back down.
    const struct {
        const char* name;
        Vec3 gravity;
        Vec3 target;
        float height;
    } cases[] = {
        {"target level and no height", {0, 0, -10}, {4, 0, 0}, 0.0f},
        {"no gravity", {0, 0, 0}, {4, 0, 2}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vur::ziz::GameObject& body = Body();
        Call(Flags(GravityBlock, 0), &body);
        Call(WithVector(c.gravity, "lib 10006"), &body);
        // Written directly into the record, without the velocity native, which would take out the
        // part along the gravity.
        S(body).momentum = {1, 2, 3};
        Call(WithVector(c.target, "float " + std::to_string(c.height) + "\n lib 10024"), &body);
        ExpectNear(S(body).momentum, {1, 2, 3});
        EXPECT_EQ(S(body).horizontalLimit, D::NearMax);
    }
}

TEST_F(DynamicsNativesTest, TheFlagSetterComputesCentreAndInertiaFromTheEnabledSpheres) {
    vur::ziz::GameObject& body = Body();
    S(body).rigidBody = std::make_unique<D::RigidBody>();
    Engine::Collision::Shape box;
    // The box has bit 0x1 set, which the sphere passed with 0x04 lacks, so its kind alone keeps it
    // out of the result.
    box.flags = 0x05;
    box.kind = Engine::Collision::ShapeKind::Box;
    box.first = {9, 9, 9};
    box.second = {-9, -9, -9};
    GiveShapes(body, {SphereShape({0, 0, 1}, 0.5f), box, SphereShape({50, 0, 0}, 7.0f, 0x04),
                      SphereShape({2, 0, 1}, 0.5f)});
    // The mass comes first because the inertia is computed from it inside the next call. That call
    // sets and clears no bits and serves only to start the computation.
    Call("float 3\n lib 10022", &body);
    Call(Flags(0, 0), &body);

    const D::RigidBody& rigid = *S(body).rigidBody;
    // The two enabled spheres sit at x = 0 and x = 2, both at height 1. The box or the sphere at x
    // = 50 would pull the centre away if it were counted.
    ExpectNear(rigid.centreOfMass, {1, 0, 1}, "centre of mass");
    // Extents 3, 1, 1 and k = mass / 3 = 1.
    const float inertia[4] = {2, 10, 10, 1};
    // The record keeps the inverse beside the inertia, entry by entry: 1 / 2 and 1 / 10.
    const float inverse[4] = {0.5f, 0.1f, 0.1f, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(rigid.inertia.matrix.m[r][c], r == c ? inertia[r] : 0.0f) << r << c;
            EXPECT_FLOAT_EQ(rigid.inertiaFrame.matrix.m[r][c], r == c ? inverse[r] : 0.0f) << r << c;
        }
    EXPECT_EQ(rigid.inertiaFrame.flags, (Engine::Math::Transform::Flags{0, 1, 0}));
}

TEST_F(DynamicsNativesTest, MassPropertiesStayWhenNoSphereGivesAnInvertibleInertia) {
    // Without an enabled sphere there is nothing to measure. A sphere of radius 0 has extents of
    // 0, so its inertia is 0 and cannot be inverted.
    const struct {
        const char* name;
        std::vector<Engine::Collision::Shape> shapes;
    } cases[] = {
        {"no enabled sphere", {SphereShape({1, 1, 1}, 1.0f, 0x04)}},
        {"one sphere without a radius", {SphereShape({1, 1, 1}, 0.0f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vur::ziz::GameObject& body = Body();
        S(body).rigidBody = std::make_unique<D::RigidBody>();
        D::RigidBody& rigid = *S(body).rigidBody;
        // A value that neither case could produce, since the spheres are at (1, 1, 1), so finding
        // it afterwards means that nothing was written.
        rigid.centreOfMass = {7, 7, 7};
        // The frame is copied before the call, because the reference to the rigid body would show
        // the changed value.
        const Engine::World::TransformValue frame = rigid.inertiaFrame;
        GiveShapes(body, c.shapes);
        Call(Flags(0, 0), &body);
        ExpectNear(rigid.centreOfMass, {7, 7, 7});
        EXPECT_TRUE(Engine::World::SameMatrixAndFlags(rigid.inertiaFrame, frame));
    }
}

} // namespace
