/*
 * Casts rays through small hand-built worlds and checks which object comes back, along with the
 * distance, point, normal and surface of the hit. CastShape works on visible meshes and on the
 * parts of grouping objects, while CastSegment works on the collision parts of enabled objects and
 * also resolves surfaces. Panel and Solid build the targets and add them to the world, and
 * Everything gives the filter that the tests then narrow. Both casts leave their result in the
 * world's lastHit as well, and both answer differently when the filter carries an anyHit output.
 */
#include "collision/queries/WorldCasts.h"
#include "ai/machine/ValueTypes.h"

#include "collision/shapes/ObjectVolume.h"
#include "render/ObjectVisual.h"
#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Engine::Collision::CastFilter;
using Engine::Collision::RayHit;
using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

// Unit length, so the t of a hit is also the distance in the world: from z 5 down to a panel at z
// 3 it is 2.
const Vec3 Down{0, 0, -1};

// A filter that every object passes (all of no collision option bits).
CastFilter Everything() {
    CastFilter filter;
    filter.k = 15;
    return filter;
}

// A square of two triangles facing up, from (-1, -1) to (1, 1) at height z, as a visual mesh.
const std::vector<Vec3> Square(float z) {
    return {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
}
// Counter-clockwise seen from above, which gives the normal (0, 0, 1); the two triangles share the
// diagonal from corner 0 to corner 2.
const std::vector<std::uint16_t> SquareIndices = {0, 1, 2, 0, 2, 3};

// A visible object at a position whose visual mesh is the unit square at local height 0, with its
// volume computed from it.
GameObject& Panel(WorldBuilder& world, Vec3 at, std::uint32_t flags = 0) {
    GameObject& o = world.Object(ShownObject | flags).At(at.x, at.y, at.z).State(EnabledState);
    GiveVisualMesh(o, Square(0), SquareIndices);
    // Has to follow the mesh, because the box is taken from its vertices. CastShape passes over an
    // object whose volume the ray misses, even if the mesh lies in its path.
    C::UpdateObjectVolume(&o, 0);
    world.World().AddObject(&o, true);
    return o;
}

// An object whose collision parts are the given parts, with a box volume around them.
GameObject& Solid(WorldBuilder& world, Vec3 at, std::initializer_list<CollisionPart*> parts, float half = 2,
                  std::uint32_t flags = 0) {
    // The box is set by hand and not derived from the parts, so a caller with larger parts must
    // pass a larger half.
    GameObject& o = world.Object(flags)
                        .At(at.x, at.y, at.z)
                        .State(EnabledState)
                        .Box({-half, -half, -half}, {half, half, half});
    GiveParts(o, parts);
    world.World().AddObject(&o, true);
    return o;
}

TEST(CollisionWorldCasts, CastShapeReturnsTheNearestVisibleMesh) {
    WorldBuilder world;
    Panel(world, {0, 0, 0});
    // Shifted by 0.5 it spans x -0.5 to 1.5, so the ray at x 0.2 crosses this panel at t 2 and the
    // one at z 0 at t 5.
    GameObject& upper = Panel(world, {0.5f, 0, 3});
    Panel(world, {0, 0, 6}, 0); // above the origin: behind the ray
    RayHit hit;
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 5}, Down, 10, Everything(), &hit), &upper);
    EXPECT_FLOAT_EQ(hit.t, 2);
    ExpectNear(hit.point, {0.2f, 0.3f, 3});
    ExpectNear(hit.normal, {0, 0, 1});
    EXPECT_EQ(hit.surface, nullptr);
    ExpectNear(world.World().lastHit.point, {0.2f, 0.3f, 3});
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 5}, Down, 1.9f, Everything(), &hit), nullptr)
        << "too short";
    // With the upper panel as self the ray goes on to the panel at z 0, which was added first and
    // is therefore entry 0 of the list.
    EXPECT_EQ(C::CastShape(world.World(), &upper, {0.2f, 0.3f, 5}, Down, 10, Everything(), &hit),
              world.World().listedObjects[0].object)
        << "self is never hit";
}

// The first row shows that the setup hits; the others change one aspect of it, so a miss can be
// put down to that change.
TEST(CollisionWorldCasts, CastShapeSkipsHiddenFilteredAndExcludedObjects) {
    struct Case {
        const char* name;
        std::function<void(GameObject&, CastFilter&)> change;
        bool hit;
    };
    const Case cases[] = {
        {"as built", [](GameObject&, CastFilter&) {}, true},
        {"visual flag 0x08 clear", [](GameObject& o, CastFilter&) { o.visual->visualFlags &= ~0x08u; },
         false},
        {"failing the filter", [](GameObject&, CastFilter& f) { f.a = 0x8, f.k = 0; }, false},
        {"excluded and skipped",
         [](GameObject& o, CastFilter& f) {
             // This bit does nothing by itself: the object drops out when the filter also sets
             // skipExcluded, and a later row keeps the bit but leaves the filter alone.
             o.stateWord |= 0x1000000;
             f.skipExcluded = 1;
         },
         false},
        {"excluded, not skipped", [](GameObject& o, CastFilter&) { o.stateWord |= 0x1000000; }, true},
        {"volume missed", [](GameObject& o, CastFilter&) { o.bounds.working[2] = 10; }, false},
        {"no indices",
         [](GameObject& o, CastFilter&) {
             // Two indices no longer make a triangle, so nothing is left to hit although the
             // vertices and the volume stay. The static_cast relies on Panel having given the
             // visual a mesh as its graphicTree.
             static_cast<Engine::Resource::MeshRecord*>(o.visual->graphicTree)->positionIndices.resize(2);
         },
         false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = Panel(world, {0, 0, 0});
        CastFilter filter = Everything();
        // Runs after Panel has computed the volume, so a row's edit of the bounds stands: a
        // minimum z of 10 puts the bottom of the box above the ray's start at 5.
        c.change(o, filter);
        EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 5}, Down, 10, filter) != nullptr, c.hit)
            << c.name;
    }
}

TEST(CollisionWorldCasts, CastShapeWithAnAnyHitOutputStopsAtTheFirstMeshHit) {
    WorldBuilder world;
    Panel(world, {0, 0, 0});
    // Starts at neither 0 nor 1, so the first value checked below must have been written by the
    // cast.
    std::uint32_t anyHit = 7;
    CastFilter filter = Everything();
    filter.k = 15;
    filter.anyHit = &anyHit;
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {5, 5, 5}, Down, 10, filter), nullptr);
    EXPECT_EQ(anyHit, 1u) << "set when the cast starts, kept without a hit";
    RayHit hit;
    // With anyHit set, hit and miss both return null and the RayHit names no object. The caller
    // has to read the output instead: 1 means the way is free, 0 means a mesh blocks it.
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 5}, Down, 10, filter, &hit), nullptr);
    EXPECT_EQ(anyHit, 0u);
    EXPECT_EQ(hit.object, nullptr);
}

TEST(CollisionWorldCasts, CastShapeMeasuresAScaledMeshByWorldDistance) {
    WorldBuilder world;
    // A tilted panel (z = x + 1) whose plane the ray from the origin down meets behind its start.
    GameObject& tilted = world.Object(ShownObject).State(EnabledState);
    GiveVisualMesh(tilted, {{-2, -1, -1}, {2, -1, 3}, {2, 1, 3}, {-2, 1, -1}}, SquareIndices);
    C::UpdateObjectVolume(&tilted, 0);
    world.World().AddObject(&tilted, true);
    // At x 0.5 the plane stands at z 1.5, above the start at z 0, so for a ray going down the
    // parameter is -1.5.
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.5f, 0, 0}, Down, 10, Everything()), nullptr)
        << "a negative parameter does not hit an unscaled mesh";
    // Scaled, a hit counts by the world distance to the hit point, whatever side it is on.
    ObjectBuilder(world.World(), tilted).Scale(2, 2, 2);
    // The volume still has the old scale until it is computed again. The doubled plane is z = x +
    // 2, so at x 0.5 it lies at 2.5, and that distance is accepted although the point is above the
    // start.
    C::UpdateObjectVolume(&tilted, 0);
    // A marker that is not null, so the last check can tell a cleared field from one that was
    // empty from the start.
    world.World().lastHit.surface = reinterpret_cast<const C::SurfaceRecord*>(&tilted);
    RayHit hit;
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.5f, 0, 0}, Down, 10, Everything(), &hit), &tilted);
    EXPECT_FLOAT_EQ(hit.t, 2.5f);
    ExpectNear(hit.point, {0.5f, 0, 2.5f});
    EXPECT_EQ(world.World().lastHit.surface, nullptr) << "a scaled object clears the last surface";
}

TEST(CollisionWorldCasts, CastShapeFindsHitsOfASmallScaledMeshAcrossTheWholeRange) {
    WorldBuilder world;
    // Scaled to half, the panel's local units are twice the world's: the search range must not be cut
    // to the world length in local units.
    GameObject& small = Panel(world, {0, 0, 0});
    ObjectBuilder(world.World(), small).Scale(0.5f, 0.5f, 0.5f);
    // Replaces the thin slab of a flat mesh by z -1 to 1, so the ray enters the volume at distance
    // 5 but meets the mesh at 6.
    small.bounds.working[2] = -1;
    small.bounds.working[5] = 1;
    RayHit hit;
    // In local units the mesh is 12 away and the ray 16 long; a search that stopped after 8 local
    // units would find nothing.
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 6}, Down, 8, Everything(), &hit), &small);
    EXPECT_FLOAT_EQ(hit.t, 6);
    ExpectNear(hit.point, {0.2f, 0.3f, 0});
}

TEST(CollisionWorldCasts, CastShapeCastsThePartsOfGroupingObjects) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& table = Surfaces({{1, 0x10}});
    CollisionPart& floor = BoxPart({-3, -3, -1}, {3, 3, 0});
    floor.surfaceTable = &table;
    floor.surfaceId = 1;
    // Flag 0x2 marks the grouping object, whose parts CastShape tries although it has been given
    // no visual mesh.
    GameObject& group = Solid(world, {0, 0, 0}, {&floor}, 3, 0x2);
    GameObject& panel = Panel(world, {0, 0, 2});
    RayHit hit;
    // The group comes first in the world's list and records its part's hit; the panel is nearer.
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {0.2f, 0.3f, 5}, Down, 10, Everything(), &hit), &panel);
    EXPECT_FLOAT_EQ(hit.t, 3);
    // At (2.5, 2.5) the ray is past the edge of the panel, which ends at 1, but still over the
    // floor, which reaches 3.
    EXPECT_EQ(C::CastShape(world.World(), nullptr, {2.5f, 2.5f, 5}, Down, 10, Everything(), &hit), &group);
    EXPECT_EQ(hit.surface, nullptr) << "CastShape does not resolve surfaces";
    EXPECT_FLOAT_EQ(hit.point.z, 0);
}

TEST(CollisionWorldCasts, CastSegmentTestsTheCollisionPartsOfListedEnabledObjects) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& table = Surfaces({{1, 0x10}});
    CollisionPart& slab = BoxPart({-2, -2, -0.5f}, {2, 2, 0});
    // The part names its surface by table and id; here id 1 leads to the flags 0x10 checked below.
    slab.surfaceTable = &table;
    slab.surfaceId = 1;
    GameObject& low = Solid(world, {0, 0, 0}, {&slab});
    GameObject& high = Solid(world, {0, 0, 3}, {&BoxPart({-2, -2, -0.5f}, {2, 2, 0})});
    RayHit hit;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0.5f, 0.5f, 10}, Down, 20, Everything(), &hit), &high);
    EXPECT_FLOAT_EQ(hit.point.z, 3);
    EXPECT_EQ(C::CastSegment(world.World(), &high, {0.5f, 0.5f, 10}, Down, 20, Everything(), &hit), &low);
    ASSERT_NE(hit.surface, nullptr) << "CastSegment resolves surfaces";
    EXPECT_EQ(hit.surface->flags, 0x10u);
    ExpectNear(world.World().lastHit.point, {0.5f, 0.5f, 0});

    // Clearing drawn takes the object out of the cast while it stays in the world's list. It is
    // set back to 1 further down so that the filter's own list can find it.
    high.state.drawn = 0;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0.5f, 0.5f, 10}, Down, 20, Everything()), &low)
        << "not enabled";
    CastFilter skip = Everything();
    skip.skipObject = &low;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0.5f, 0.5f, 10}, Down, 20, skip), nullptr);
    // The null in the middle checks that such a list may have gaps.
    const std::vector<GameObject*> only = {&high, nullptr, &low};
    CastFilter listed = Everything();
    listed.objects = &only;
    high.state.drawn = 1;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0.5f, 0.5f, 10}, Down, 20, listed), &high);
    const std::vector<GameObject*> none;
    // An empty list differs from no list: with a null pointer the world's objects are searched,
    // with an empty list there is nothing to search.
    listed.objects = &none;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0.5f, 0.5f, 10}, Down, 20, listed), nullptr);
}

// The limits are compared with the volume, and an equal size is skipped: a width of 1.8 fails a
// minimum of 1.8, and a height of 1.2 fails a minimum of 1.2. A minimum of 0 filters nothing here.
TEST(CollisionWorldCasts, CastSegmentSkipsTheVolumesTooSmallForTheSizeFilters) {
    struct Case {
        const char* name;
        float minWidth, minHeight;
        bool hit;
    } cases[] = {
        {"no size filter", 0, 0, true},
        // The volume is 1.5 wide on x and 1.8 deep on y: 1.8 is its width.
        {"width 2 skips it", 2, 0, false},
        {"width 1.8 skips it", 1.8f, 0, false},
        {"width 1.7 keeps it", 1.7f, 0, true},
        {"height 1 keeps it", 0, 1, true},
        {"height 1.2 skips it", 0, 1.2f, false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = Solid(world, {0, 0, 0}, {&BoxPart({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})});
        // Replaces the box of half size 2 that Solid gave. The part is just 1 wide, so keeping the
        // object at a minimum of 1.7 shows that the volume is what gets measured.
        ObjectBuilder(world.World(), o).Box({-0.75f, -0.9f, -0.6f}, {0.75f, 0.9f, 0.6f});
        CastFilter filter = Everything();
        filter.minWidth = c.minWidth;
        filter.minHeight = c.minHeight;
        EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0, 0, 5}, Down, 10, filter) == &o, c.hit) << c.name;
    }
}

TEST(CollisionWorldCasts, CastSegmentCanLeaveThePlayerOut) {
    WorldBuilder world;
    GameObject& player = Solid(world, {0, 0, 2}, {&BoxPart({-1, -1, -1}, {1, 1, 1})});
    GameObject& floor = Solid(world, {0, 0, 0}, {&BoxPart({-2, -2, -0.5f}, {2, 2, 0})});
    // The slot outlives this test, so its old value is put back at the end. The checks in between
    // use EXPECT, which carries on after a failure and still reaches that line.
    const std::uint32_t savedPlayer = Engine::AI::Designated.slot[0];
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    CastFilter filter = Everything();
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0, 0, 10}, Down, 20, filter), &player);
    filter.excludePlayer = 1;
    // Without the player, whose top is at z 3, the ray goes on to the floor at z 0.
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {0, 0, 10}, Down, 20, filter), &floor);
    Engine::AI::Designated.slot[0] = savedPlayer;
}

TEST(CollisionWorldCasts, CastSegmentEndsWithNullWhenAMeshSetsTheAnyHitOutput) {
    WorldBuilder world;
    GameObject& ground = world.Object().State(EnabledState);
    GiveParts(ground, {&MeshBuilder().Quad({-4, -4, 0}, {4, 4, 0}, 2).Grid(2, 2).Build()});
    C::UpdateObjectVolume(&ground, 0);
    world.World().AddObject(&ground, true);
    std::uint32_t clear = 5;
    CastFilter filter = Everything();
    filter.anyHit = &clear;
    // From z 5 a length of 3 ends at z 2, above the ground at 0; the length of 10 used next goes
    // through it.
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {1.3f, 0.7f, 5}, Down, 3, filter), nullptr);
    EXPECT_EQ(clear, 1u) << "the segment ends short of the ground: clear";
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {1.3f, 0.7f, 5}, Down, 10, filter), nullptr);
    EXPECT_EQ(clear, 0u) << "blocked";
    filter.anyHit = nullptr;
    RayHit hit;
    EXPECT_EQ(C::CastSegment(world.World(), nullptr, {1.3f, 0.7f, 5}, Down, 10, filter, &hit), &ground);
    ExpectNear(world.World().lastHit.point, {1.3f, 0.7f, 0});
    ExpectNear(world.World().lastHit.normal, {0, 0, 1});
}

TEST(CollisionWorldCasts, TheCallersShapeSetMasksSurfacesOfCastShape) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& table = Surfaces({{1, 0x4}});
    CollisionPart& glass = BoxPart({-2, -2, -0.5f}, {2, 2, 0});
    glass.surfaceTable = &table;
    glass.surfaceId = 1;
    GameObject& group = Solid(world, {0, 0, 2}, {&glass}, 2, 0x2);
    GameObject& self = world.Object(0x200);
    GiveShapes(self, {SphereShape({0, 0, 0}, 1)});
    EXPECT_EQ(C::CastShape(world.World(), &self, {0.5f, 0.5f, 10}, Down, 20, Everything()), &group);
    // The surface has flags 0x4, which the mask now covers, so the ray passes through the glass.
    // With the mask untouched, the cast before still hit it.
    self.shapeSet->surfaceMask = 0x4;
    EXPECT_EQ(C::CastShape(world.World(), &self, {0.5f, 0.5f, 10}, Down, 20, Everything()), nullptr);
    // Replaces the whole flag word while the shape set and its mask stay, so losing 0x200 is
    // enough to bring the hit back.
    self.flagWord = 0x400;
    EXPECT_EQ(C::CastShape(world.World(), &self, {0.5f, 0.5f, 10}, Down, 20, Everything()), &group)
        << "only a caller with flag 0x200 brings its mask";
}

} // namespace
