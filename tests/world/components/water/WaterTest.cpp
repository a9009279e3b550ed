// Water surfaces and the water pass: building patches from grid meshes, the wave step's damping, the
// disturbance queue, the tick accumulator and the floaters' section.
#include "world/components/water/Water.h"
#include "render/ObjectVisual.h"
#include "support/ModifierChainWriter.h"
#include "support/ParticleKit.h"
#include "support/WaterFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace Water = Engine::FX::Water;
namespace WaterSections = Karnwick::Testing::ModifierSections;
using vur::ziz::GameObject;

// Only points into the mesh, so the mesh has to outlive the geometry. The mesh's address serves as
// the identity by which BuildSurface knows that it has been given the same grid again.
Water::GridGeometry GeometryOf(const Engine::Resource::MeshRecord& mesh) {
    Water::GridGeometry g;
    g.vertexCount = static_cast<std::uint32_t>(mesh.vertexCount);
    g.positions = mesh.positions.data();
    g.positionFloats = mesh.positions.size();
    g.colours = mesh.colours.data();
    g.colourCount = mesh.colours.size();
    g.identity = &mesh;
    return g;
}

// Checks that the section is read to its last byte. EXPECT is used because ASSERT returns without
// a value and cannot stand in a function that returns one.
Water::Surface ReadSurface(bool ripple) {
    Water::Surface surface;
    const auto bytes = WaterSections::WaterSurface(3, ripple);
    const std::uint8_t* at = bytes.data();
    EXPECT_TRUE(Water::ReadSection(surface, at, bytes.data() + bytes.size()));
    EXPECT_EQ(at, bytes.data() + bytes.size());
    return surface;
}

TEST(WaterSurfaces, SectionIsCheckedAndSetsTheFixedParameters) {
    for (std::uint32_t version : {0u, 3u, 4u}) {
        // The four numbers passed here come back as impulse scale, near distance, far damping and
        // far distance. Versions 0 and 3 have the same length, yet version 0 must leave both
        // distances at 0, so the size alone does not tell which fields count.
        const auto bytes = WaterSections::WaterSurface(version, true, 2.0f, 7.0f, 0.5f, 20.0f);
        ASSERT_EQ(bytes.size(), version > 3 ? 120u : 116u);
        Water::Surface surface;
        const std::uint8_t* at = bytes.data();
        // A section one byte short is refused and the cursor stays at the start, which is why the
        // full read below can go on from the same pointer.
        EXPECT_FALSE(Water::ReadSection(surface, at, bytes.data() + bytes.size() - 1));
        EXPECT_EQ(at, bytes.data());
        ASSERT_TRUE(Water::ReadSection(surface, at, bytes.data() + bytes.size()));
        EXPECT_EQ(surface.damping, 0.97f);
        EXPECT_EQ(surface.cellDensity, 300u);
        EXPECT_EQ(surface.impulseScale, 2.0f);
        EXPECT_EQ(surface.pushScale, 1.5f);
        EXPECT_EQ(surface.dropsPerPeriod, 8u);
        EXPECT_EQ(surface.farDamping, 0.5f);
        EXPECT_EQ(surface.nearDistance, version >= 3 ? 7.0f : 0.0f) << version;
        EXPECT_EQ(surface.farDistance, version >= 3 ? 20.0f : 0.0f) << version;
    }
    auto bad = WaterSections::WaterSurface(3, false);
    bad[68] = 0x10; // a transform form the engine does not read
    Water::Surface surface;
    const std::uint8_t* at = bad.data();
    // A short section returns false, but a transform form that is not supported throws, so a
    // caller has two kinds of failure to handle.
    EXPECT_THROW(Water::ReadSection(surface, at, bad.data() + bad.size()), std::runtime_error);
}

TEST(WaterSurfaces, BuildDetectsTheGridAndSizesPatches) {
    struct Case {
        std::uint32_t columns, rows;
        float cellX, cellY;
        bool built;
        std::uint32_t N, M;
    } cases[] = {
        {4, 1, 1, 1, false, 0, 0},    // one row: vertex 0's x never comes back
        {3, 3, 2, 2, true, 6, 6},     // 2 x 2 cells at 3 points per unit
        {2, 2, 100, 1, true, 255, 4}, // 300 clamped, 3 raised to 4
        {2, 2, 30, 30, true, 64, 64}, // 90 x 90 reduced alternately, rows first
    };
    for (const Case& c : cases) {
        // The counts are grid vertices and the surface counts cells, one fewer each way. Three
        // points per unit over a cell of 2 units give 6; a cell of 30 gives 90 x 90, too many for
        // one patch, and is brought down to 64 x 64.
        auto mesh = GridMesh(c.columns, c.rows, c.cellX, c.cellY);
        Water::Surface surface = ReadSurface(false);
        EXPECT_EQ(Water::BuildSurface(surface, GeometryOf(*mesh)), c.built) << c.columns << "x" << c.rows;
        if (!c.built) {
            EXPECT_EQ(surface.built, 0);
            continue;
        }
        EXPECT_EQ(surface.columns, c.columns - 1);
        EXPECT_EQ(surface.rows, c.rows - 1);
        const Water::Patch& p = *surface.patches[0];
        EXPECT_EQ(p.N, c.N);
        EXPECT_EQ(p.M, c.M);
        // The outermost ring of heights is a ghost border that is simulated but not drawn. A 6 x 6
        // patch keeps 36 heights, draws 4 x 4 points and joins them with 3 x 3 quads. The lower
        // limit of 4 is the smallest size that still leaves one quad.
        EXPECT_EQ(p.heights.size(), std::size_t{c.N} * c.M);
        EXPECT_EQ(p.positions.size(), std::size_t{c.N - 2} * (c.M - 2) * 3);
        EXPECT_EQ(p.indices.size(), std::size_t{c.N - 3} * (c.M - 3) * 6);
        EXPECT_NE(surface.id, 0u);
    }
}

TEST(WaterSurfaces, TransparentCellStaysEmptyAndItsNeighboursEdgesAreZeroed) {
    auto mesh = GridMesh(3, 3, 2, 2);
    mesh->colours[4] = 0x00FFFFFF; // first vertex of cell (1, 1)
    Water::Surface surface = ReadSurface(false);
    // The comma makes the build run before the id is read. The id is kept to show that a second
    // build from the same geometry does not hand out a new one.
    const auto id = (Water::BuildSurface(surface, GeometryOf(*mesh)), surface.id);
    ASSERT_EQ(surface.patches.size(), 4u);
    EXPECT_EQ(surface.patches[3], nullptr);
    EXPECT_TRUE(Water::BuildSurface(surface, GeometryOf(*mesh)));
    EXPECT_EQ(surface.id, id) << "kept when built from the same geometry";

    // Patches are stored row by row, so with two columns index 2 is cell (0, 1) and index 3 the
    // empty cell (1, 1) to its right.
    Water::Patch& left = *surface.patches[2]; // beside the empty cell
    // Wakes the patch by hand, the state a queued disturbance leaves it in. Every height is then
    // set to 0.5, so a zero found after the step can only come from the handling of the borders.
    left.quiet = 0;
    for (float& h : left.heights)
        h = 0.5f;
    Water::SimulateGrid(surface, 1.0f / 30.0f, {}, nullptr, false);
    for (std::uint32_t k = 0; k < left.M; ++k)
        EXPECT_EQ(left.H(k, left.N - 1), 0.0f) << "ghost column toward the empty cell, row " << k;
    for (std::uint32_t k = 0; k < left.N; ++k)
        EXPECT_EQ(left.H(left.M - 1, k), 0.0f) << "outer ghost row";
}

TEST(WaterSurfaces, LowActivityDampsHeightsByTheFactorOfItsBand) {
    struct Case {
        float activity, g;
    } cases[] = {{0.0005f, 0.97f}, {0.00005f, 0.5f}};
    for (const Case& c : cases) {
        auto mesh = GridMesh(2, 2, 2, 2);
        Water::Surface surface = ReadSurface(false);
        ASSERT_TRUE(Water::BuildSurface(surface, GeometryOf(*mesh)));
        Water::Patch& p = *surface.patches[0];
        p.quiet = 0;
        // One raised point: its neighbour sum is -8h, the largest in the patch.
        const float h = c.activity / 8.0f;
        p.H(3, 3) = h;
        const float dt = 1.0f / 30.0f;
        Water::SimulateGrid(surface, dt, {}, nullptr, false);
        const float rate = dt * surface.waveSpeed;
        // The velocity starts at 0 and is worked out from the old heights; the height then moves
        // by this new velocity. Both dampings act twice within one step of 1/30 s, hence the
        // squares: the lower band keeps 0.5 x 0.5 = 0.25 of the height, while the velocity keeps
        // 0.97 x 0.97 in either band.
        const float v = rate * (-8.0f * h);
        EXPECT_NEAR(p.activity, c.activity, 1e-9f);
        EXPECT_NEAR(p.H(3, 3), (h + rate * v) * c.g * c.g, 1e-10f) << c.activity;
        EXPECT_NEAR(p.V(3, 3), v * surface.damping * surface.damping, 1e-10f);
    }
}

TEST(WaterSurfaces, TwentyFirstDisturbanceIsDroppedAndPushesGrowOnlyWhenQueued) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    auto mesh = GridMesh(2, 2, 10, 10);
    Water::Surface surface = ReadSurface(false);
    ASSERT_TRUE(Water::BuildSurface(surface, GeometryOf(*mesh)));
    // The points run from x = 0.25 to 8.25 in one cell 10 units wide, one unit below the surface,
    // so all 21 would qualify and only the length of the queue can turn one away.
    float points[21 * 3];
    float pushes[21];
    for (int i = 0; i < 21; ++i) {
        points[i * 3] = 0.25f + 0.4f * static_cast<float>(i);
        points[i * 3 + 1] = 5.0f;
        points[i * 3 + 2] = -1.0f;
        pushes[i] = 0.5f;
    }
    Water::SampleGrid(surface, owner, points, pushes, 21, false, nullptr, nullptr);
    const Water::Patch& p = *surface.patches[0];
    EXPECT_EQ(p.disturbanceCount, 20u);
    // Queuing adds 1000 to a point's push, 0.5 to 1000.5, which marks it as having disturbed the
    // water. The strength in the queue is taken from the push before that, 0.5 times the push
    // scale.
    EXPECT_EQ(pushes[19], 1000.5f);
    EXPECT_EQ(pushes[20], 0.5f) << "the 21st found the queue full";
    EXPECT_FLOAT_EQ(p.disturbances[0].strength, 0.5f * surface.pushScale);
    EXPECT_EQ(p.quiet, 0);

    float edge[3] = {10.0f, 5.0f, -1.0f}; // on the cell's edge line: not inside
    float edgePush = 0.5f;
    // A second surface is used because the queue of the first is full and would refuse the point
    // whatever its place.
    Water::Surface other = ReadSurface(false);
    ASSERT_TRUE(Water::BuildSurface(other, GeometryOf(*mesh)));
    Water::SampleGrid(other, owner, edge, &edgePush, 1, false, nullptr, nullptr);
    EXPECT_EQ(other.patches[0]->disturbanceCount, 0u);
}

TEST(WaterSurfaces, FloaterSectionLengthsFollowTheVersion) {
    struct Case {
        std::uint32_t version;
        bool splash;
        std::size_t size;
    } cases[] = {{0, false, 8},  {2, false, 60}, {7, false, 72},
                 {8, true, 104}, {9, false, 80}, {9, true, 108}};
    // The splash block adds 28 bytes, seven words, as the two sizes of version 9 show (80 and
    // 108), and the value 7 checked below is its last word. The clamp word that comes with version
    // 9 accounts for the step from 104 to 108.
    for (const Case& c : cases) {
        const auto bytes = WaterSections::Floater(c.version, 2.0f, true, c.splash);
        ASSERT_EQ(bytes.size(), c.size) << c.version;
        Water::Floater floater;
        const std::uint8_t* at = bytes.data();
        // The failed read must leave the cursor where it was, since the next call starts from the
        // same pointer.
        EXPECT_FALSE(Water::ReadFloaterSection(floater, at, bytes.data() + c.size - 1));
        ASSERT_TRUE(Water::ReadFloaterSection(floater, at, bytes.data() + c.size));
        EXPECT_EQ(at, bytes.data() + c.size);
        EXPECT_EQ(floater.pushScale, 2.0f);
        EXPECT_EQ(floater.threePoint, c.version >= 3 ? 1 : 0);
        // Before version 3 the tilt rate is not in the section and gets a default of 0.005, a
        // hundredth of the value written here.
        EXPECT_EQ(floater.tiltRate, c.version >= 3 ? 0.5f : 0.005f);
        EXPECT_EQ(floater.splashParameters[6], c.splash ? 7u : 0u);
        EXPECT_EQ(floater.clampToBox, c.version >= 9 ? 1 : 0);
    }
}

class WaterPassTest : public ::testing::Test {
protected:
    void SetUp() override { mesh_ = GridMesh(2, 2, 4, 4); }

    // An object showing the grid mesh with a water surface.
    Water::Surface& AddSurface(GameObject& object) {
        // The object is flagged and listed so that the water pass takes it up. The modifier is not
        // marked active, unlike the floater's below: a surface is used as long as it is not
        // suspended. The returned reference lives in the payload and is good while the modifier
        // keeps it.
        object.flagWord |= vur::ziz::ObjectFlags::Behaviour;
        object.state.listed = 1;
        object.visual = Engine::World::Objects::NewObjectVisual();
        // The visual borrows the fixture's mesh through a plain pointer. Tests set it back to null
        // at their end, so the world is torn down without touching a mesh it does not own.
        object.visual->graphicTree = mesh_.get();
        C::Modifier* m = C::NewModifier();
        m->kind = 21;
        m->owner = &object;
        m->payload = std::make_shared<Water::Surface>(ReadSurface(true));
        object.modifiers.push_back(m);
        return *C::PayloadAs<Water::Surface>(*m);
    }

    static Engine::Core::WaterPass Pass(WorldBuilder& world, double seconds) {
        Engine::Core::WaterPass pass;
        pass.stepSeconds = seconds;
        // The world belongs to the WorldBuilder, so the shared pointer gets a deleter that does
        // nothing, and the pass must not be used after the builder is gone. A record runs once, so
        // each further step needs a new one.
        pass.worlds.Add(1, std::shared_ptr<vur::ziz::WorldContainer>(&world.World(), [](auto*) {}));
        return pass;
    }

    static Water::Floater& AddFloater(GameObject& object) {
        object.flagWord |= vur::ziz::ObjectFlags::Behaviour;
        object.state.listed = 1;
        C::Modifier* m = C::NewModifier();
        m->kind = 24;
        m->owner = &object;
        m->flags = C::ModifierActive;
        m->payload = std::make_shared<Water::Floater>();
        object.modifiers.push_back(m);
        return *C::PayloadAs<Water::Floater>(*m);
    }

    std::unique_ptr<Engine::Resource::MeshRecord> mesh_;
};

TEST_F(WaterPassTest, SpawnedCopiesStartUnbuiltAndWithoutPoints) {
    WorldBuilder world(1);
    GameObject& source = world.BoxAt(0, 0, 0, 1);
    Water::Surface& surface = AddSurface(source);
    surface.impulseScale = 3.0f;
    Water::Floater& floater = AddFloater(source);
    floater.spinPhase = 1.5f;
    auto pass = Pass(world, 1.0 / 30.0);
    // One pass builds the surface and gives the floater its points, so the copies made afterwards
    // have run-time state to leave behind. Settings such as the impulse scale and the spin phase
    // are copied; patches, id and points belong to the source.
    Water::UpdatePass(pass);
    ASSERT_EQ(surface.built, 1);
    ASSERT_FALSE(floater.points.empty());

    GameObject& copy = world.BoxAt(7, 0, 0, 1);
    C::CopyModifiers(&copy, &source, 0.0f);
    ASSERT_EQ(copy.modifiers.size(), 2u);
    const auto* copiedSurface = C::PayloadAs<Water::Surface>(*copy.modifiers[0]);
    EXPECT_NE(copiedSurface, &surface);
    EXPECT_EQ(copiedSurface->impulseScale, 3.0f);
    EXPECT_EQ(copiedSurface->built, 0);
    EXPECT_EQ(copiedSurface->id, 0u);
    EXPECT_TRUE(copiedSurface->patches.empty());
    const auto* copiedFloater = C::PayloadAs<Water::Floater>(*copy.modifiers[1]);
    EXPECT_EQ(copiedFloater->spinPhase, 1.5f);
    EXPECT_TRUE(copiedFloater->points.empty());
    EXPECT_EQ(copiedFloater->restTransform.matrix.m[3][0], 7.0f) << "rests where the new object is";
    source.visual->graphicTree = nullptr;
}

TEST_F(WaterPassTest, FloaterBelowTheWaterDisturbsItOnItsFirstStep) {
    WorldBuilder world(1);
    GameObject& water = world.BoxAt(0, 0, 0, 1);
    Water::Surface& surface = AddSurface(water);
    surface.dropsPerPeriod = 0; // only the floater moves the water
    GameObject& cork = world.BoxAt(2, 2, -0.5f, 0.1f);
    Water::Floater& floater = AddFloater(cork);
    auto pass = Pass(world, 1.0 / 30.0);
    Water::UpdatePass(pass);
    ASSERT_EQ(floater.points.size(), 3u) << "one point";
    // A push above 1000 carries the mark that SampleGrid adds when it queues a disturbance. The
    // activity is already set after this one pass, so the push and the wave step that takes it up
    // both happen within it.
    EXPECT_GT(floater.pushes[0], 1000.0f) << "its push queued a disturbance";
    const Water::Patch& p = *surface.patches[0];
    EXPECT_EQ(p.quiet, 0);
    // The push scale read from the section is 1.5, and the clamped push of 1 times this and the
    // impulse scale gives the expected activity.
    EXPECT_FLOAT_EQ(p.activity, 1.5f * surface.impulseScale) << "clamped to 1 times the push scale";
    water.visual->graphicTree = nullptr;
}

TEST_F(WaterPassTest, ThreePointFloaterOutsideTheWaterDriftsUnlessClamped) {
    for (bool clamp : {false, true}) {
        WorldBuilder world(1);
        GameObject& cork = world.BoxAt(50, 50, 0, 0.1f);
        Water::Floater& floater = AddFloater(cork);
        floater.threePoint = 1;
        floater.drift[0] = 1.0f;
        floater.driftRate = 1.0f;
        floater.clampToBox = clamp;
        // This floater is made directly and not by CopyModifiers, which takes the rest place from
        // the new object, so the test sets it to where the cork stands.
        floater.restTransform = cork.worldTransform;
        // Floaters step at 1/60 s, so this is exactly one step. There is no water in this world,
        // and a drift of 1 at rate 1 moves the cork a whole unit, from 50 to 51, not a sixtieth of
        // one.
        auto pass = Pass(world, 1.0 / 60.0);
        Water::UpdatePass(pass);
        ASSERT_EQ(floater.points.size(), 9u);
        const float x = cork.worldTransform.matrix.m[3][0];
        if (clamp)
            EXPECT_EQ(x, 50.0f) << "the box outputs stay at its position and pin it";
        else
            EXPECT_NEAR(x, 51.0f, 1e-4f) << "one 1/60 s step at the drift velocity";
        EXPECT_EQ(cork.worldTransform.matrix.m[3][1], 50.0f);
    }
}

TEST_F(WaterPassTest, TicksAtAThirtiethAndKeepsTheRemainder) {
    WorldBuilder world(1);
    GameObject& object = world.BoxAt(0, 0, 0, 1);
    Water::Surface& surface = AddSurface(object);
    auto pass = Pass(world, 0.05);
    Water::UpdatePass(pass);
    ASSERT_EQ(surface.built, 1);
    // 0.05 s holds one tick of 1/30 s and leaves 1/60 s for the next record.
    EXPECT_NEAR(surface.accumulator, 1.0 / 60.0, 1e-12) << "one step ran";
    Water::UpdatePass(pass);
    EXPECT_NEAR(surface.accumulator, 1.0 / 60.0, 1e-12) << "the same record runs once";
    auto next = Pass(world, 0.05);
    Water::UpdatePass(next);
    // 1/60 + 0.05 is two ticks exactly, but the sum of doubles may miss it by a rounding error.
    // Snapping makes the remainder a true 0, so such errors do not pile up or cost a tick later.
    EXPECT_EQ(surface.accumulator, 0.0) << "two steps, the remainder snapped to 0";
    auto back = Pass(world, -0.05);
    Water::UpdatePass(back);
    // The remainder keeps the sign of the step: -0.05 s runs one tick backwards and leaves -1/60
    // s.
    EXPECT_NEAR(surface.accumulator, -1.0 / 60.0, 1e-12) << "rewind steps backwards";
    object.visual->graphicTree = nullptr;
}

TEST_F(WaterPassTest, ZeroStepBuildsAndMovesNothing) {
    WorldBuilder world(1);
    GameObject& object = world.BoxAt(0, 0, 0, 1);
    Water::Surface& surface = AddSurface(object);
    auto pass = Pass(world, 0.0);
    Water::UpdatePass(pass);
    // The surface is built even when time stands still, so a paused world still has its water in
    // place.
    EXPECT_EQ(surface.built, 1);
    EXPECT_EQ(surface.accumulator, 0.0);
    EXPECT_EQ(Water::FindSurface(object).get(), &surface);
    object.modifiers[0]->flags |= C::ModifierSuspended;
    EXPECT_EQ(Water::FindSurface(object), nullptr) << "a switched-off modifier is ignored";
    object.visual->graphicTree = nullptr;
}

TEST(WaterSplash, ParticleSystemsWhoseBoxHoldsTheSplashQueueUpToSixPushers) {
    namespace P = Engine::FX::Particles;
    for (int game : {0, 1}) {
        WorldBuilder world(game);
        // The limit of 2 leaves room for the second instance added below, so the test can see that
        // every instance of a system gets the pushers and not just the first.
        P::Definition& definition = DefinitionBuilder{4}.InstanceLimit(2).Build();
        definition.flagByte = 0x80;
        GameObject& object =
            ShowParticles(world.Object(0x5000).At(10, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter(), definition);
        // Same place and same box as the first object, so the missing option bit is what keeps the
        // splash from it.
        P::Definition& deaf = DefinitionBuilder{4}.Build(); // without the option bit
        GameObject& other =
            ShowParticles(world.Object(0x5000).At(10, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter(), deaf);
        for (GameObject* o : {&object, &other}) {
            P::SyncRuntime(o);
            // No frame is drawn here, so the test puts both objects on the draw list itself, after
            // SyncRuntime has given each its runtime.
            world.World().particleDrawList.push_back({o, o->flagWord});
        }
        const auto runtime = P::GetRuntime(&object);
        runtime->instances.push_back(P::NewInstance());
        Water::SplashRecord record;
        // The box reaches from x = 9 to 11 around the object at 10, so 10.5 lies inside. Eight
        // deliveries are two more than an instance holds, and the surplus is dropped.
        record.position[0] = 10.5f;
        record.strength = 3.0f;
        for (int i = 0; i < 8; ++i)
            Water::DeliverSplash(world.World(), record);
        record.position[0] = 11.0f; // on the box's face: not strictly inside
        Water::DeliverSplash(world.World(), record);
        for (const auto& instance : runtime->instances) {
            // With game 0 the splash reaches no particle system at all, although the setup is the
            // same.
            ASSERT_EQ(instance->pushers.size(), game == 0 ? 0u : 6u);
            if (game != 0) {
                EXPECT_EQ(instance->pushers[0].strength, 3.0f);
                EXPECT_EQ(instance->pushers[5].position[0], 10.5f);
            }
        }
        EXPECT_TRUE(P::GetRuntime(&other)->instances[0]->pushers.empty());
    }
}

} // namespace
