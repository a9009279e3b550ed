/*
 * Checks how a shape set turns an index into an entry, how query entries place points and edges in
 * the world, which edges a sphere crosses, and how modifiers override an object's shape flag.
 * Entry lookup passes through an index table and a mask that chooses between two arrays, and the
 * tests bend these one at a time. The edge tests work on a QuerySet, whose insertion order gives
 * the indices that are reported. Several tests change one set step by step, so their checks depend
 * on the order of the lines.
 */
#include "collision/shapes/ShapeSet.h"
#include "collision/queries/QuerySet.h"

#include "render/ObjectVisual.h"
#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Engine::Collision::QueryEntry;
using Engine::Collision::QuerySet;
using Engine::Collision::Shape;
using Engine::Collision::ShapeSet;
using Engine::Collision::Vec3;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

TEST(CollisionShapeSets, EntryAtReadsTheAlternativesOnlyBelowIndexSixteen) {
    WorldBuilder world;
    vur::ziz::GameObject& o = world.Object();
    std::vector<Shape> defaults;
    // Twenty entries put indices on both sides of 16. Each centre's x equals its position, and the
    // alternatives start at 100, so x alone tells which array and position were read.
    for (int i = 0; i < 20; ++i)
        defaults.push_back(SphereShape({static_cast<float>(i), 0, 0}, 1));
    ShapeSet& set = GiveShapes(o, defaults);
    set.alternatives = {SphereShape({100, 0, 0}, 1), SphereShape({101, 0, 0}, 1)};
    // Entry 3 sits at position 1 of whichever array it reads; bit 3 and bit 17 ask for the alternatives.
    set.entryIndices[3] = 1;
    set.entryIndices[17] = 1;
    // Both bits are set, but only index 3 is below 16: it reads alternative 1, with x = 101. Index
    // 17 ignores its bit and reads default 1, with x = 1.
    set.alternativeMask = (1u << 3) | (1u << 17);

    struct Case {
        std::uint32_t index;
        float x; // the entry's centre x, or -1 for none
    } cases[] = {{0, 0}, {3, 101}, {17, 1}, {19, 19}};
    for (const Case& c : cases) {
        const Shape* entry = ShapeSet::EntryAt(&set, c.index);
        // Stops the test on null, as the next line reads through the pointer.
        ASSERT_NE(entry, nullptr) << c.index;
        EXPECT_EQ(entry->first.x, c.x) << c.index;
    }
}

TEST(CollisionShapeSets, EntryAtRefusesIndicesAndPositionsBeyondTheirArrays) {
    WorldBuilder world;
    vur::ziz::GameObject& o = world.Object();
    ShapeSet& set =
        GiveShapes(o, {SphereShape({0, 0, 0}, 1), SphereShape({1, 0, 0}, 1), SphereShape({2, 0, 0}, 1)});
    set.alternatives = {SphereShape({100, 0, 0}, 1)};
    set.alternativeMask = 1u << 2;

    EXPECT_NE(ShapeSet::EntryAt(&set, 1), nullptr);
    EXPECT_EQ(ShapeSet::EntryAt(&set, 3), nullptr) << "beyond the entry count";
    EXPECT_EQ(ShapeSet::EntryAt(&set, 255), nullptr);
    // Three defaults have positions 0 to 2, so 3 is the first one out of range, even though index
    // 1 itself is valid.
    set.entryIndices[1] = 3;
    EXPECT_EQ(ShapeSet::EntryAt(&set, 1), nullptr) << "a position beyond the defaults";
    // Position 1 exists among the defaults but not in the single alternative. The null result
    // shows that a failed lookup in the alternatives does not fall back to the defaults.
    set.entryIndices[2] = 1;
    EXPECT_EQ(ShapeSet::EntryAt(&set, 2), nullptr) << "a position beyond the alternatives";
    // Index 1 is still below the count of 3, so the table's own length has to be checked as well.
    set.entryIndices.resize(1);
    EXPECT_EQ(ShapeSet::EntryAt(&set, 1), nullptr) << "an index table shorter than the count";
    // Index 0 still has its place in the table, so only the missing resource can refuse it.
    set.resource = nullptr;
    EXPECT_EQ(ShapeSet::EntryAt(&set, 0), nullptr) << "no loaded entries";
    EXPECT_EQ(ShapeSet::EntryAt(nullptr, 0), nullptr);
}

TEST(CollisionShapeSets, TransformPointToWorldUsesTheEntrysObject) {
    WorldBuilder world;
    vur::ziz::GameObject& o = world.Object().At(5, 0, 0).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    Vec3 out;
    // The rotation takes (1, 2, 3) to (-2, 1, 3), and adding the position (5, 0, 0) gives (3, 1,
    // 3). An entry without an object, below, leaves the point as it is.
    C::TransformPointToWorld(out, QueryEntry{0, &o, nullptr}, {1, 2, 3});
    ExpectNear(out, {3, 1, 3});
    C::TransformPointToWorld(out, QueryEntry{}, {1, 2, 3});
    ExpectNear(out, {1, 2, 3});
}

TEST(CollisionShapeSets, HasEndpointNearMatchesWithinATenthOnEveryAxis) {
    const C::PartEdge edge = Edge({0, 0, 0}, {1, 0, 0}, 0x6);
    struct Case {
        const char* name;
        Vec3 p, q;
        // Zero means no filter; any other mask must share a bit with the edge's 0x6, so 0x2 passes
        // and 0x8 does not.
        std::uint32_t mask;
        int mode;
        bool near;
        // Mode 0 compares q and reports the end it matched, 0 for a and 1 for b. Mode 1 compares p
        // and reports the opposite end.
        std::uint8_t matched;
    } cases[] = {
        {"mode 0: q at a", {9, 9, 9}, {0.1f, 0.1f, -0.1f}, 0, 0, true, 0},
        {"mode 0: q at b", {0, 0, 0}, {1, 0.05f, 0}, 0, 0, true, 1},
        {"mode 1: p at a", {0, 0, 0.1f}, {9, 9, 9}, 0, 1, true, 1},
        {"mode 1: p at b", {1, 0, 0}, {0, 0, 0}, 0, 1, true, 0},
        {"mode 0 ignores p", {0, 0, 0}, {5, 0, 0}, 0, 0, false, 7},
        {"beyond a tenth", {9, 9, 9}, {0, 0.11f, 0}, 0, 0, false, 7},
        {"other modes", {0, 0, 0}, {0, 0, 0}, 0, 2, false, 7},
        {"a mask sharing a bit", {9, 9, 9}, {0, 0, 0}, 0x2, 0, true, 0},
        {"a mask sharing none", {9, 9, 9}, {0, 0, 0}, 0x8, 0, false, 7},
    };
    for (const Case& c : cases) {
        // The entry starts with 7, which is neither end, so a 7 afterwards proves that a failed
        // match writes nothing. The first row is 0.17 away in a straight line yet matches, because
        // the limit of 0.1 is per axis and inclusive.
        QueryEntry entry{7, nullptr, &edge};
        EXPECT_EQ(C::Edge::HasEndpointNear(entry, c.p, c.q, c.mask, c.mode), c.near) << c.name;
        EXPECT_EQ(entry.matchedEndpoint, c.matched) << c.name;
    }
}

TEST(CollisionShapeSets, HasEndpointNearPlacesTheEdgeByItsObject) {
    WorldBuilder world;
    vur::ziz::GameObject& o = world.Object().At(0.5f, 0, 0);
    const C::PartEdge edge = Edge({0, 0, 0}, {1, 0, 0});
    QueryEntry entry = C::MakeQueryEntry(&o, edge);
    // The object moves end b from x = 1 to 1.5. The origin, which would match end a without the
    // move, is then 0.5 away and fails.
    EXPECT_TRUE(C::Edge::HasEndpointNear(entry, {}, {1.5f, 0, 0}, 0, 0));
    EXPECT_EQ(entry.matchedEndpoint, 1);
    EXPECT_FALSE(C::Edge::HasEndpointNear(entry, {}, {0, 0, 0}, 0, 0));
}

TEST(CollisionShapeSets, SphereEdgeCrossingsWritesExitThenEntryUpToTheCapacity) {
    // Against the unit sphere this edge crosses at x = 1 and x = -1, and the tangent one touches
    // at a single point. The inside edge ends 0.71 from the centre and never reaches the surface.
    // The degenerate edge starts on the surface but is only 0.005 long, and it gives no crossing.
    const C::PartEdge through = Edge({-3, 0, 0}, {3, 0, 0});
    const C::PartEdge tangent = Edge({-3, 1, 0}, {3, 1, 0}, 0x1);
    const C::PartEdge inside = Edge({-0.5f, 0, 0}, {-0.5f, 0.5f, 0});
    const C::PartEdge kindless = Edge({-3, 0, 0}, {3, 0, 0}, 0, 0);
    const C::PartEdge kind3 = Edge({-3, 0, 0}, {3, 0, 0}, 0, 3);
    const C::PartEdge degenerate = Edge({1, 0, 0}, {1, 0, 0.005f});
    QuerySet set;
    // This order fixes the reported indices: through is 1 and tangent is 4. Edges that are skipped
    // keep their places.
    for (const C::PartEdge* e : {&kindless, &through, &kind3, &degenerate, &tangent, &inside})
        AddQueryEdge(set, nullptr, *e);

    std::uint32_t indices[8] = {};
    Vec3 points[8];
    ASSERT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0, indices, points, 8, false), 3u);
    EXPECT_EQ(indices[0], 1u);
    ExpectNear(points[0], {1, 0, 0}); // exit first
    EXPECT_EQ(indices[1], 1u);
    ExpectNear(points[1], {-1, 0, 0});
    EXPECT_EQ(indices[2], 4u);
    ExpectNear(points[2], {0, 1, 0}); // the tangent point

    // Query kind 1 also accepts this edge. With room for one result the second crossing is dropped
    // and the count says 1, not the number that exist.
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 1, 0, indices, points, 1, false), 1u);
    ExpectNear(points[0], {1, 0, 0}, "capacity 1 keeps the exit point only");
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0x1, indices, points, 8, false), 1u) << "mask";
    EXPECT_EQ(indices[0], 4u);

    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 2, 0, indices, points, 8, false), 0u)
        << "query kind 2";
    // No room, or either output array missing, gives 0 even though the sphere does cross edges.
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0, indices, points, 0, false), 0u);
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0, nullptr, points, 8, false), 0u);
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0, indices, nullptr, 8, false), 0u);
    EXPECT_EQ(C::SphereEdgeCrossings(set, {0, 0, 0}, 1, 0, 0, indices, points, 8, true), 0u)
        << "a local query needs a reference object";
}

TEST(CollisionShapeSets, SphereEdgeCrossingsPlacesALocalSphereByTheReferenceObject) {
    WorldBuilder world;
    vur::ziz::GameObject& reference = world.Object().At(0, 10, 0).Scale(1, 3, 2);
    // Different scales per axis make the choice visible: with the x scale the radius would stay 1
    // and the crossings would be at x = 2 and 0, not at 4 and -2.
    const C::PartEdge edge = Edge({-5, 10, 0}, {5, 10, 0});
    QuerySet set;
    set.reference = &reference;
    AddQueryEdge(set, nullptr, edge);
    std::uint32_t indices[2];
    Vec3 points[2];
    // The centre (1, 0, 0) lands on (1, 10, 0); the radius 1 grows by the largest scale to 3.
    ASSERT_EQ(C::SphereEdgeCrossings(set, {1, 0, 0}, 1, 0, 0, indices, points, 2, true), 2u);
    ExpectNear(points[0], {4, 10, 0});
    ExpectNear(points[1], {-2, 10, 0});
}

// One row for ObjectShapeFlag. The answer starts from bit 0x08 of the visual flags, and the last
// modifier that qualifies replaces it; the modifiers are added in the order listed here.
struct ShapeFlagCase {
    const char* name;
    std::uint32_t visualFlags;
    std::vector<std::uint32_t> modifierFlags; // kind-34 modifiers with a payload
    bool active;
    bool force;
    bool includeOptional;
    bool expected;
};

TEST(CollisionShapeSets, ObjectShapeFlagTakesTheLastQualifyingModifier) {
    // On, Off and Optional decide whether a modifier counts, and Draw is the value it then sets.
    // So On without Draw turns the flag off, while On with Off leaves the visual bit in force.
    constexpr std::uint32_t On = 0x1000000, Off = 0x2000000, Optional = 0x8000000, Draw = 1u << 28;
    const ShapeFlagCase cases[] = {
        {"visual bit", 0x08, {}, true, false, false, true},
        {"no visual bit", 0x00, {}, true, false, false, false},
        {"forced", 0x00, {On}, true, true, false, true},
        {"last modifier turns it off", 0x08, {On | Draw, On}, true, false, false, false},
        {"last modifier turns it on", 0x00, {On, On | Draw}, true, false, false, true},
        {"a disabled modifier does not count", 0x08, {On | Off}, true, false, false, true},
        {"an optional modifier counts only when asked", 0x08, {Optional}, true, false, false, true},
        {"an optional modifier asked for", 0x08, {Optional}, true, false, true, false},
        {"modifiers of an inactive object do not count", 0x00, {On | Draw}, false, false, false, false},
    };
    for (const ShapeFlagCase& c : cases) {
        WorldBuilder world;
        vur::ziz::GameObject& o = world.Object(0x1000 | 0x4000 | 0x2000);
        o.visual->visualFlags = c.visualFlags;
        o.state.active = c.active ? 1 : 0;
        for (std::uint32_t flags : c.modifierFlags) {
            auto* modifier = new Engine::World::Components::Modifier;
            modifier->kind = 34;
            modifier->flags = flags;
            // The payload only has to be present; a modifier without one is passed over, as the
            // next test shows.
            modifier->payload = std::make_shared<int>(1);
            o.modifiers.push_back(modifier);
        }
        EXPECT_EQ(C::ObjectShapeFlag(o, c.force, c.includeOptional), c.expected) << c.name;
    }
}

TEST(CollisionShapeSets, ObjectShapeFlagIgnoresModifiersWithoutAMultiElementPayload) {
    WorldBuilder world;
    vur::ziz::GameObject& o = world.Object(0x1000 | 0x4000 | 0x2000);
    o.visual->visualFlags = 0x08;
    o.state.active = 1;
    // Both modifiers here carry the On bit without Draw, so either would turn the flag off if it
    // counted. The first lacks a payload and the second has another kind, and the visual bit must
    // survive both.
    auto* empty = new Engine::World::Components::Modifier;
    empty->kind = 34;
    empty->flags = 0x1000000;
    o.modifiers.push_back(empty);
    auto* other = new Engine::World::Components::Modifier;
    other->kind = 33;
    other->flags = 0x1000000;
    other->payload = std::make_shared<int>(1);
    o.modifiers.push_back(other);
    EXPECT_TRUE(C::ObjectShapeFlag(o, false, false));
    vur::ziz::GameObject& bare = world.Object();
    EXPECT_FALSE(C::ObjectShapeFlag(bare, false, false)) << "no visual record";
}

} // namespace
