/*
 * Casts rays at single objects and checks the returned flag, the hit record and the world's
 * lastHit. RayHitsObjectVolume is tried on the coarse volume alone, while the remaining tests go
 * through CastAt, which prepares the record and calls RaycastObjectParts on the object's parts.
 * Primitive parts and meshes follow different rules for scale, surfaces and the order of search,
 * so they have separate tests. Mesh cases often run with and without a grid, because both searches
 * must find the same triangles. Rays run along an axis, so an expected t can be read off the
 * coordinates.
 */
#include "collision/queries/ObjectRaycast.h"

#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Engine::Collision::CastFilter;
using Engine::Collision::RayHit;
using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

// Gathers what one cast reports. The flags are separate because a cast for any hit can set stop
// while result stays false.
struct Cast {
    RayHit hit;
    std::uint8_t stop = 0;
    bool result = false;
};

// Casts from origin along direction for length against the object's parts, as the world casts do: the
// hit record starts at the length and the stop flag clear.
Cast CastAt(vur::ziz::WorldContainer& world, GameObject& o, const Vec3& origin, const Vec3& direction,
            float length, const CastFilter& filter = {}, bool allowMesh = true, bool resolve = true,
            std::uint16_t mask = 0) {
    Cast cast;
    // The record's t is the limit going in and the distance coming out, so a cast that records
    // nothing leaves it at length.
    cast.hit.t = length;
    cast.result = C::RaycastObjectParts(&world, o, origin, direction, length, mask, filter, allowMesh,
                                        resolve, cast.hit, cast.stop);
    return cast;
}

// Reaching the surface exactly at the length counts: the sphere at x = 10 with radius 1 begins at
// 9, so length 9 hits and 8.9 misses. The cylinder's side is met at x = -1, 4 from the start,
// which makes 3.9 too short. A ray that starts inside the sphere hits even with a length of 0.01,
// far less than it needs to get out. The box is reached at z = 9 along y = 2.5, and a ray at x =
// 2.5 would hit only if the box turned with its object.
TEST(CollisionObjectRaycast, RayHitsObjectVolumeByForm) {
    WorldBuilder world;
    GameObject& sphere = world.Object().At(10, 0, 0).Sphere({0, 0, 0}, 1);
    GameObject& cylinder = world.Object().At(0, 10, 0).Cylinder({0, 0, 0}, 1, 2);
    // A box volume is moved by the position only, never turned.
    GameObject& box = world.Object()
                          .At(0, 0, 10)
                          .Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}})
                          .Box({-1, -3, -1}, {1, 3, 1});
    struct Case {
        const char* name;
        GameObject* object;
        Vec3 origin, direction;
        float length;
        bool hit;
    } cases[] = {
        {"sphere ahead", &sphere, {0, 0, 0}, {1, 0, 0}, 20, true},
        {"sphere reached at the length", &sphere, {0, 0, 0}, {1, 0, 0}, 9, true},
        {"sphere beyond the length", &sphere, {0, 0, 0}, {1, 0, 0}, 8.9f, false},
        {"sphere behind", &sphere, {0, 0, 0}, {-1, 0, 0}, 20, false},
        {"sphere beside", &sphere, {0, 1.5f, 0}, {1, 0, 0}, 20, false},
        {"origin inside the sphere", &sphere, {10.5f, 0, 0}, {0, 0, 1}, 0.01f, true},
        {"cylinder side", &cylinder, {-5, 10, 1}, {1, 0, 0}, 10, true},
        {"cylinder beyond the length", &cylinder, {-5, 10, 1}, {1, 0, 0}, 3.9f, false},
        {"cylinder passed above", &cylinder, {-5, 10, 3}, {1, 0, 0}, 10, false},
        {"inside the radius far above", &cylinder, {0.5f, 10, 50}, {0, 0, 1}, 1, true},
        {"box from below", &box, {0, 2.5f, 0}, {0, 0, 1}, 10, true},
        {"box short", &box, {0, 2.5f, 0}, {0, 0, 1}, 8.9f, false},
        {"box not turned", &box, {2.5f, 0, 0}, {0, 0, 1}, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::RayHitsObjectVolume(*c.object, c.origin, c.direction, c.length), c.hit) << c.name;
}

// The rows share the ray and the object's scale of 2 but differ in what they report. For the box
// the origin becomes local x = -5, so t is 4 while the world point is at 8. Origin plus t times
// direction would give 4, so on a scaled object the point has to be taken from the record. The
// sphere keeps t = 9 in world units, and its recorded normal is (0, 0, 1) whatever side was
// struck.
TEST(CollisionObjectRaycast, APrimitivePartHitFillsTheRecordAndTheWorldsLastHit) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    w.lastHit.normal = {7, 7, 7};
    Engine::Collision::SurfaceTable& table = Surfaces({{5, 0x50}});
    struct Case {
        const char* name;
        CollisionPart* part;
        Vec3 origin;
        float t;
        Vec3 point, normal;
        bool worldNormal;
    };
    CollisionPart& box = BoxPart({-1, -1, -1}, {1, 1, 1});
    CollisionPart& sphere = SpherePart({0, 0, 0}, 1);
    CollisionPart& cylinder = CylinderPart({0, 0, 0}, 1, 1);
    const Case cases[] = {
        // The object sits at (10, 0, 0) with a scale of 2: the box reaches from 8 to 12 on x, and its
        // parameter is measured in the object's units (4 from -5 to -1).
        {"box", &box, {0, 0, 0}, 4, {8, 0, 0}, {0, 0, 0}, false},
        // The sphere's centre moves with the scale, its radius does not.
        {"sphere", &sphere, {0, 0, 0}, 9, {9, 0, 0}, {0, 0, 1}, true},
        {"cylinder", &cylinder, {0, 0, 0}, 4, {8, 0, 0}, {-1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        GameObject& o = world.Object().At(10, 0, 0).Scale(2, 2, 2);
        c.part->surfaceTable = &table;
        c.part->surfaceId = 5;
        GiveParts(o, {c.part});
        // Reset for each row, so that a normal left by an earlier part can't pass for one written
        // by this cast. The value 7 matches no expected normal.
        w.lastHit = {{}, {7, 7, 7}, nullptr};
        const Cast cast = CastAt(w, o, c.origin, {1, 0, 0}, 20);
        ASSERT_TRUE(cast.result) << c.name;
        EXPECT_EQ(cast.hit.object, &o);
        EXPECT_FLOAT_EQ(cast.hit.t, c.t) << c.name;
        ExpectNear(cast.hit.point, c.point, c.name);
        ExpectNear(cast.hit.normal, c.normal, c.name);
        ASSERT_NE(cast.hit.surface, nullptr) << c.name;
        EXPECT_EQ(cast.hit.surface->flags, 0x50u);
        ExpectNear(w.lastHit.point, c.point, c.name);
        EXPECT_EQ(w.lastHit.surface, cast.hit.surface);
        ExpectNear(w.lastHit.normal, c.worldNormal ? c.normal : Vec3{7, 7, 7},
                   "a box leaves the last normal");
        // With resolve off the part is hit just the same, but its surface id isn't turned into a
        // record.
        const Cast unresolved = CastAt(w, o, c.origin, {1, 0, 0}, 20, {}, true, false);
        EXPECT_EQ(unresolved.hit.surface, nullptr) << c.name;
    }
}

// From inside, the sphere reports t = -1 and the ray's origin as the point. Later parts must come
// in under that t, so the box, which the ray meets at x = 3, can't replace the hit even though it
// lies ahead.
TEST(CollisionObjectRaycast, ASpherePartHitFromInsideLimitsLaterPartsToMinusOne) {
    WorldBuilder world;
    GameObject& o = world.Object().At(0, 0, 0);
    GiveParts(o, {&SpherePart({0, 0, 0}, 2), &BoxPart({3, -1, -1}, {4, 1, 1})});
    const Cast cast = CastAt(world.World(), o, {0, 0, 0}, {1, 0, 0}, 20);
    ASSERT_TRUE(cast.result);
    EXPECT_FLOAT_EQ(cast.hit.t, -1);
    ExpectNear(cast.hit.point, {0, 0, 0});
    ExpectNear(cast.hit.normal, {0, 0, 1});
}

// A part's index is taken modulo 32, and the result must be below 8 and have its enable bit set.
// Part 7 at x = 93 is thus the nearest of 32, as parts 8 to 31 drop out. Part 32 wraps to 0 and is
// hit at x = 68 if bit 0 is set; with mask 0xFE it is skipped and 93 is the nearest again. Mask
// 0x7F drops part 7 and leaves part 6 at 94.
TEST(CollisionObjectRaycast, OnlyEnabledPartsBelowEightCountModuloThirtyTwo) {
    // A line of boxes along x, part i at x = 100 - i (the nearest part is the last one the cast meets).
    struct Case {
        const char* name;
        std::size_t count;
        std::uint32_t mask;
        float nearestX; // 0: no hit
    } cases[] = {
        {"eight parts", 8, 0xFF, 93},
        {"parts 8 to 31 are never tested", 32, 0xFFFFFFFF, 93},
        {"part 32 reads enable bit 0", 33, 0xFF, 68},
        {"part 32 with bit 0 clear", 33, 0xFE, 93},
        {"a clear bit skips its part", 8, 0x7F, 94},
        {"no bits", 8, 0, 0},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = world.Object();
        GiveParts(o, {});
        for (std::size_t i = 0; i < c.count; ++i) {
            const float x = 100.0f - static_cast<float>(i);
            o.collisionSet->parts.push_back(&BoxPart({x - 0.25f, -1, -1}, {x + 0.25f, 1, 1}));
        }
        // The parts were appended by hand after GiveParts received an empty list, so the count and
        // the mask have to be set by hand as well.
        o.collisionSet->partCount = static_cast<std::uint8_t>(c.count);
        o.collisionSet->enableMask = c.mask;
        const Cast cast = CastAt(world.World(), o, {0, 0, 0}, {1, 0, 0}, 200);
        EXPECT_EQ(cast.result, c.nearestX != 0) << c.name;
        if (c.nearestX != 0) {
            // A box reaches 0.25 to either side of its x and the ray comes from below, so part 7
            // at 93 is struck at 92.75.
            EXPECT_FLOAT_EQ(cast.hit.point.x, c.nearestX - 0.25f) << c.name;
        }
    }
}

// Each primitive is declared one parameter short: 5 for the six coordinates of a box, 3 for a
// sphere's centre and radius, 4 for a cylinder's centre, radius and height. The fourth part has
// its full shape but a kind that the cast doesn't handle. The ray runs through the place of all
// four, so a single one that was not skipped would make the result true.
TEST(CollisionObjectRaycast, PartsWithTooFewParametersOrAnUnknownKindAreSkipped) {
    WorldBuilder world;
    GameObject& o = world.Object();
    CollisionPart& box = BoxPart({1, -1, -1}, {2, 1, 1});
    box.parameterCount = 5;
    CollisionPart& sphere = SpherePart({4, 0, 0}, 1);
    sphere.parameterCount = 3;
    CollisionPart& cylinder = CylinderPart({6, 0, 0}, 1, 1);
    cylinder.parameterCount = 4;
    CollisionPart& odd = BoxPart({7, -1, -1}, {8, 1, 1});
    odd.kind = 4;
    GiveParts(o, {&box, &sphere, &cylinder, &odd});
    EXPECT_FALSE(CastAt(world.World(), o, {0, 0, 0}, {1, 0, 0}, 20).result);
}

TEST(CollisionObjectRaycast, TheSurfaceMaskSkipsPrimitiveParts) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& first = Surfaces({{1, 0x0}, {2, 0x4}});
    Engine::Collision::SurfaceTable& own = Surfaces({{2, 0x0}, {3, 0x0}});
    CastFilter filter;
    filter.skipMaskedSurfaces = 1;
    struct Case {
        const char* name;
        bool resolve;
        bool hitsNear;
    } cases[] = {
        // Resolved, the near part finds its own record (flags 0): it counts.
        {"resolved through the part's own table", true, true},
        // Unresolved, its id is looked up in part 0's table, where key 2 has flags 0x4: it is skipped.
        {"looked up in the first part's table", false, false},
    };
    for (const Case& c : cases) {
        GameObject& o = world.Object();
        CollisionPart& far = BoxPart({10, -1, -1}, {11, 1, 1});
        far.surfaceTable = &first;
        far.surfaceId = 1;
        CollisionPart& near = BoxPart({2, -1, -1}, {3, 1, 1});
        near.surfaceTable = &own;
        near.surfaceId = 2;
        // The order matters: far has to be part 0, because its table is the one consulted for near
        // when surfaces aren't resolved. Its own id 1 has flags 0 there, so it stays hittable and
        // receives the ray at x = 10 once near is skipped.
        GiveParts(o, {&far, &near});
        const Cast cast = CastAt(world.World(), o, {0, 0, 0}, {1, 0, 0}, 20, filter, true, c.resolve, 0x4);
        ASSERT_TRUE(cast.result) << c.name;
        EXPECT_FLOAT_EQ(cast.hit.point.x, c.hitsNear ? 2.0f : 10.0f) << c.name;
    }
}

// A floor mesh of 2 x 8 x 8 triangles from (-4, -4) to (4, 4) at z = 0, with or without a grid, on
// an object at (0, 0, 5).
GameObject& FloorObject(WorldBuilder& world, bool grid, std::uint32_t key = 0) {
    GameObject& o = world.Object().At(0, 0, 5);
    MeshBuilder mesh;
    mesh.Quad({-4, -4, 0}, {4, 4, 0}, 8, key);
    if (grid)
        mesh.Grid(4, 4);
    // The mesh must be part 0, as the tests disable it through bit 0. In the world the box spans
    // 13 to 14 on z, above the floor at 5.
    GiveParts(o, {&mesh.Build(), &BoxPart({-1, -1, 8}, {1, 1, 9})});
    return o;
}

TEST(CollisionObjectRaycast, AMeshHidesTheOtherPartsAndIsSearchedWithOrWithoutItsGrid) {
    // Every expectation is the same for both passes: the grid may only narrow the search, never
    // change its answer.
    for (bool grid : {false, true}) {
        WorldBuilder world;
        GameObject& o = FloorObject(world, grid);
        const Cast down = CastAt(world.World(), o, {1.3f, -2.2f, 20}, {0, 0, -1}, 100);
        ASSERT_TRUE(down.result) << grid;
        EXPECT_FLOAT_EQ(down.hit.t, 15) << "the box part above the floor is never tested";
        ExpectNear(down.hit.point, {1.3f, -2.2f, 5});
        ExpectNear(down.hit.normal, {0, 0, 1});
        ExpectNear(world.World().lastHit.point, {1.3f, -2.2f, 5});
        EXPECT_FALSE(CastAt(world.World(), o, {1.3f, -2.2f, 20}, {0, 0, -1}, 100, {}, false).result)
            << "meshes are only cast with allowMesh";
        // The floor is 15 below the start, so 14.9 ends just above it.
        EXPECT_FALSE(CastAt(world.World(), o, {1.3f, -2.2f, 20}, {0, 0, -1}, 14.9f).result) << "too short";
        EXPECT_FALSE(CastAt(world.World(), o, {5, 0, 20}, {0, 0, -1}, 100).result) << "beside the floor";
        o.collisionSet->enableMask = 0xFE;
        EXPECT_FALSE(CastAt(world.World(), o, {1.3f, -2.2f, 20}, {0, 0, -1}, 100).result)
            << "part 0 disabled";
    }
}

TEST(CollisionObjectRaycast, BackFacesCountOnlyWhenTwoSided) {
    WorldBuilder world;
    GameObject& o = FloorObject(world, true);
    // The ray comes from below and meets the floor's back. It then runs on through the box part at
    // z = 13 to 14, within the length, and still there is no hit, because a castable mesh in part
    // 0 keeps the other parts from being tried.
    EXPECT_FALSE(CastAt(world.World(), o, {0.3f, 0.6f, 0}, {0, 0, 1}, 100).result);
    CastFilter twoSided;
    twoSided.twoSided = 1;
    const Cast up = CastAt(world.World(), o, {0.3f, 0.6f, 0}, {0, 0, 1}, 100, twoSided);
    ASSERT_TRUE(up.result);
    EXPECT_FLOAT_EQ(up.hit.t, 5);
    ExpectNear(up.hit.normal, {0, 0, 1}, "the face normal, not the side the ray came from");
}

// A cast with an anyHit output only answers whether something is in the way. The hit is told by
// stop = 1 and by anyHit changing from 1 to 0, while result stays false and neither the record nor
// lastHit is filled. A caller that looked at result alone would take this for a miss.
TEST(CollisionObjectRaycast, AnAnyHitOutputEndsTheCastAtTheFirstTriangle) {
    WorldBuilder world;
    GameObject& o = FloorObject(world, false);
    // Starts at 1 so that the 0 written on a hit can be seen.
    std::uint32_t anyHit = 1;
    CastFilter filter;
    filter.anyHit = &anyHit;
    world.World().lastHit = {};
    const Cast cast = CastAt(world.World(), o, {0.3f, 0.6f, 20}, {0, 0, -1}, 100, filter);
    EXPECT_FALSE(cast.result);
    EXPECT_EQ(cast.stop, 1);
    EXPECT_EQ(anyHit, 0u);
    EXPECT_EQ(cast.hit.object, nullptr);
    EXPECT_FLOAT_EQ(cast.hit.t, 100) << "nothing is recorded";
    ExpectNear(world.World().lastHit.point, {0, 0, 0});
}

// Unlike the primitive parts, a mesh takes the object's rotation and position but not its scale.
// Scaled by 3 the wall would reach x = 12 and be struck at x = 6; unscaled it ends at 4, so only
// the ray at x = 3 hits, 10 from its start.
TEST(CollisionObjectRaycast, AScaledAndTurnedMeshIsCastWithoutItsScale) {
    WorldBuilder world;
    // Turned a quarter about x (y goes to z): the floor stands as a wall facing -y, at y = 0.
    GameObject& o = world.Object().Rotation({{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}).Scale(3, 3, 3);
    GiveParts(o, {&MeshBuilder().Quad({-4, -4, 0}, {4, 4, 0}, 2).Build()});
    // At x = 6 the wall would be hit were it scaled; unscaled it ends at 4.
    EXPECT_FALSE(CastAt(world.World(), o, {6, -10, 1}, {0, 1, 0}, 100).result);
    const Cast cast = CastAt(world.World(), o, {3, -10, 1}, {0, 1, 0}, 100);
    ASSERT_TRUE(cast.result);
    EXPECT_FLOAT_EQ(cast.hit.t, 10);
    ExpectNear(cast.hit.point, {3, 0, 1});
    ExpectNear(cast.hit.normal, {0, -1, 0}, "the face normal turned with the object");
}

// Two floors lie one above the other, at z = 0 and z = -1. The ray starts at z = 10, so t is 10 if
// the upper one counts and 11 if its surface is filtered out. The first row carries all three
// kinds of flag and is still hit, since a flag matters only when its filter field is on. The lower
// key 0x99 has no record in the table and so can't be filtered.
TEST(CollisionObjectRaycast, SurfaceFilteringSkipsWholeGroups) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        CastFilter filter;
        bool skipped;
    };
    CastFilter masked, soft, passable;
    masked.skipMaskedSurfaces = 1;
    soft.skipSoftSurfaces = 1;
    passable.skipPassableSurfaces = 1;
    const Case cases[] = {
        {"no filter", 0x201004, {}, false},
        {"class bits meeting the mask", 0x4, masked, true},
        {"class bits beside the mask", 0x8, masked, false},
        {"soft", 0x1000, soft, true},
        {"passable", 0x200000, passable, true},
        {"passable but only soft skipped", 0x200000, soft, false},
    };
    for (bool grid : {false, true}) {
        for (const Case& c : cases) {
            WorldBuilder world;
            GameObject& o = world.Object();
            Engine::Collision::SurfaceTable& table = Surfaces({{0x77, c.flags}});
            MeshBuilder mesh;
            mesh.Quad({-4, -4, 0}, {4, 4, 0}, 2, 0x77)
                .Quad({-4, -4, -1}, {4, 4, -1}, 2, 0x99)
                .WithSurfaces(table);
            if (grid)
                mesh.Grid(2, 2);
            GiveParts(o, {&mesh.Build()});
            const Cast cast =
                CastAt(world.World(), o, {1.3f, 0.7f, 10}, {0, 0, -1}, 100, c.filter, true, true, 0x4);
            ASSERT_TRUE(cast.result) << c.name;
            EXPECT_FLOAT_EQ(cast.hit.t, c.skipped ? 11.0f : 10.0f) << c.name << " grid " << grid;
            // Decides whether a grid search has looked the surface up at all. A hit from a grid
            // without filters carries no surface, so a null there doesn't mean that the triangle
            // lacks a record.
            const bool filtering =
                c.filter.skipMaskedSurfaces || c.filter.skipSoftSurfaces || c.filter.skipPassableSurfaces;
            if (c.skipped) {
                EXPECT_EQ(cast.hit.surface, nullptr) << "the lower group has no record";
            } else if (grid && !filtering) {
                EXPECT_EQ(cast.hit.surface, nullptr) << "a grid search looks surfaces up only to filter";
            } else {
                ASSERT_NE(cast.hit.surface, nullptr) << c.name;
                EXPECT_EQ(cast.hit.surface->flags, c.flags) << c.name;
            }
        }
    }
}

TEST(CollisionObjectRaycast, OutOfRangeMeshIndicesSkipTheirTriangles) {
    WorldBuilder world;
    GameObject& o = world.Object();
    CollisionPart& part = MeshBuilder().Quad({-4, -4, 0}, {4, 4, 0}, 1).Grid(1, 1).Build();
    GiveParts(o, {&part});
    // The cell lists a group beyond the mesh, a triangle beyond its group and the two real triangles;
    // the first triangle names a vertex beyond the vertices, the second lacks its face normal.
    Engine::Collision::MeshCell& cell = part.cells.at(0);
    // The bad group goes in front, so the search has to step over it and carry on to reach the
    // real entry.
    cell.entries.insert(cell.entries.begin(), Engine::Collision::CellEntry{7, {0}});
    cell.entries.back().triangles.push_back(40);
    part.groups[0].triangles[0].vertices[2] = 99;
    // Leaves a normal for triangle 0 only. Since triangle 0 has the bad vertex, both triangles of
    // the quad are now unusable, each for its own reason.
    part.faceNormals.resize(1);
    // The two rays fall on opposite sides of the quad's diagonal, so each pass tries both
    // triangles.
    for (bool grid : {true, false}) {
        part.hasGrid = grid;
        EXPECT_FALSE(CastAt(world.World(), o, {2, -1, 10}, {0, 0, -1}, 100).result);
        EXPECT_FALSE(CastAt(world.World(), o, {-2, 1, 10}, {0, 0, -1}, 100).result);
    }
    // The loop ended with hasGrid false, so this cast goes through the triangle lists directly.
    EXPECT_FALSE(CastAt(world.World(), o, {0, 0, 1}, {0, 0, -1}, 100).result);
}

// Two by two cells over an 8 x 8 floor are 4 wide, so moving the one with x and y from 0 up hides
// a quarter of the floor. A ray going down from z = 10 never meets a cell at z = 50, while the ray
// at x = -2.6 uses a neighbouring cell and still hits.
TEST(CollisionObjectRaycast, CellsTheRayMissesAreNotSearched) {
    WorldBuilder world;
    GameObject& o = world.Object();
    CollisionPart& part = MeshBuilder().Quad({-4, -4, 0}, {4, 4, 0}, 4).Grid(2, 2).Build();
    GiveParts(o, {&part});
    // Move the cell that holds (2, 2) away: its triangles are no longer found there.
    for (Engine::Collision::MeshCell& cell : part.cells)
        if (cell.min.x >= 0 && cell.min.y >= 0)
            cell.min.z = cell.max.z = 50;
    EXPECT_FALSE(CastAt(world.World(), o, {2.6f, 3.1f, 10}, {0, 0, -1}, 100).result);
    EXPECT_TRUE(CastAt(world.World(), o, {-2.6f, 3.1f, 10}, {0, 0, -1}, 100).result);
    // Only the cell's bounds were moved; the triangles are still at z = 0. Once the grid is out of
    // use the first ray finds them again.
    part.secondary.push_back({0, 0, 0});
    EXPECT_TRUE(CastAt(world.World(), o, {2.6f, 3.1f, 10}, {0, 0, -1}, 100).result)
        << "a secondary list turns the grid off";
}

} // namespace
