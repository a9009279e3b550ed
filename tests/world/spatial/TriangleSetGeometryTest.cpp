/*
 * Checks the geometry that prepares a triangle set for collision queries: finding the neighbours
 * of each triangle, testing a triangle against a box and dividing a set into cells. Adjacency and
 * overlap are compared with separate reference implementations on random input as well as with
 * fixed cases. The division is tested from the inside out: the box of one child, the split of one
 * cell, then the subdivision of a whole set. Cells name triangles by group and index instead of
 * holding them, so one triangle can be listed in several cells.
 */
#include "world/spatial/TriangleSetGeometry.h"

#include "support/CollisionBuilders.h"
#include "support/TriangleSetReference.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Engine::Collision::CollisionPart;
using Engine::Collision::MeshCell;
using Engine::Collision::Vec3;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::WorldBuilder;
namespace World = Engine::World;

// Puts the groups end to end, so that a row's position is the triangle's number across all groups.
// In a row, -1 means that no triangle was found for that edge.
std::vector<std::array<std::int16_t, 3>> Neighbours(const CollisionPart& set) {
    std::vector<std::array<std::int16_t, 3>> out;
    for (const auto& group : set.groups)
        for (const auto& t : group.triangles)
            out.push_back({t.neighbours[0], t.neighbours[1], t.neighbours[2]});
    return out;
}

TEST(TriangleAdjacency, TwoTrianglesSharingAnEdgeFindEachOther) {
    WorldBuilder builder;
    CollisionPart& set = MeshBuilder()
                             .Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
                             .Group(0, {{0, 1, 2}, {2, 1, 3}})
                             .Build();
    World::BuildTriangleAdjacency(set);
    // The shared edge runs between vertices 1 and 2. In the first triangle these are its second
    // and third corners, which is slot 2; in the second they are its first and second corners,
    // slot 0. The slots therefore do not follow the edges around the triangle.
    EXPECT_EQ(Neighbours(set), (std::vector<std::array<std::int16_t, 3>>{{-1, -1, 1}, {0, -1, -1}}));
}

// Triangles over a small pool of vertex indices, so that edges are shared by several triangles, some
// triangles repeat a vertex or another triangle, and groups split the global order.
CollisionPart& RandomSoup(unsigned seed, int triangles, int vertices, int groups) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, vertices - 1);
    MeshBuilder builder;
    std::vector<Vec3> points;
    for (int v = 0; v < vertices; ++v)
        points.push_back({static_cast<float>(v), static_cast<float>(v % 3), 0});
    builder.Vertices(points);
    for (int g = 0; g < groups; ++g) {
        std::vector<std::array<std::uint16_t, 3>> list;
        // The three picks are independent, so {2, 2, 5} or the same triple twice can come up. The
        // division would drop a remainder, but the counts used below leave none: 600 / 3 = 200 and
        // 90 / 2 = 45.
        for (int t = 0; t < triangles / groups; ++t)
            list.push_back({static_cast<std::uint16_t>(pick(random)),
                            static_cast<std::uint16_t>(pick(random)),
                            static_cast<std::uint16_t>(pick(random))});
        builder.Group(0, list);
    }
    return builder.Build();
}

TEST(TriangleAdjacency, MatchesTheSearchOfEveryPairOnEveryFixture) {
    WorldBuilder builder;
    struct Case {
        const char* name;
        CollisionPart* set;
    };
    // The builders are temporaries, so these pointers rely on Build returning a set that outlives
    // them.
    const Case cases[] = {
        {"terrain", &MeshBuilder().Terrain({0, 0, 0}, {10, 10, 0}, 12, 0.5f).Build()},
        {"two groups", &MeshBuilder().Quad({0, 0, 0}, {4, 4, 0}, 3).Quad({0, 0, 0}, {4, 4, 0}, 3).Build()},
        {"dense soup", &RandomSoup(1, 400, 12, 1)},
        {"sparse soup", &RandomSoup(2, 600, 200, 3)},
        {"tiny pool with repeats", &RandomSoup(3, 90, 4, 2)},
    };
    for (const Case& c : cases) {
        // The copy is taken before either search runs, so both start from the same state. With a
        // pool of 4 vertices there are only 6 edges between different vertices for 90 triangles,
        // so the comparison also fixes which of many candidates becomes the neighbour.
        CollisionPart reference = *c.set;
        Karnwick::Testing::SearchTriangleAdjacency(reference);
        World::BuildTriangleAdjacency(*c.set);
        EXPECT_EQ(Neighbours(*c.set), Neighbours(reference)) << c.name;
    }
}

TEST(TriangleOverlapsBox, TrianglesInsideOrOnAFaceOverlap) {
    const Vec3 min{-1, -1, -1}, max{1, 1, 1};
    EXPECT_TRUE(World::TriangleOverlapsBox({-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, min, max));
    EXPECT_TRUE(World::TriangleOverlapsBox({-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.5f, 1}, min, max))
        << "lying in the plane of the top face";
    EXPECT_TRUE(World::TriangleOverlapsBox({-5, -5, 0}, {5, -5, 0}, {0, 10, 0}, min, max))
        << "cutting through the box with every corner outside";
    EXPECT_FALSE(World::TriangleOverlapsBox({2, 2, 2}, {3, 2, 2}, {2, 3, 2}, min, max));
    // The triangle's plane meets one of the box's diagonals inside the triangle but beyond the box, 0.09
    // away from it.
    EXPECT_FALSE(World::TriangleOverlapsBox(
        {1.06419992f, -0.606017113f, -2.34386039f}, {-2.42540383f, -0.762167454f, -0.142807484f},
        {-2.18986249f, 0.404556274f, 1.01270962f}, {-1.99152756f, -0.604167461f, 0.170861721f},
        {-0.741663933f, -0.359900415f, 1.31497145f}));
}

TEST(TriangleOverlapsBox, AgreesWithTheSeparatingAxisTestOnRandomTrianglesAndBoxes) {
    std::mt19937 random(20);
    std::uniform_real_distribution<float> where(-3.0f, 3.0f), size(0.2f, 2.5f);
    int compared = 0, overlapping = 0;
    for (int i = 0; i < 20000; ++i) {
        const Vec3 min{where(random), where(random), where(random)};
        const Vec3 max{min.x + size(random), min.y + size(random), min.z + size(random)};
        const Vec3 a{where(random), where(random), where(random)};
        const Vec3 b{where(random), where(random), where(random)};
        const Vec3 c{where(random), where(random), where(random)};
        // Leave out the contacts too close to call in floats and the small triangles whose normal
        // falls to the z projection without a z component.
        const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
        const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // The normal is not scaled to unit length, so its components shrink with the triangle. A
        // normal of (0.5, 0.3, 0) passes neither limit, falls to z and is left out because 0 is
        // below 1e-3, whereas (0.7, 0, 0) is kept through x.
        const float along = std::fabs(nx) > 0.57735026f ? nx : std::fabs(ny) > 0.57735026f ? ny : nz;
        const double gap = Karnwick::Testing::TriangleBoxGap(a, b, c, min, max);
        if (std::fabs(gap) < 1e-3 || std::fabs(along) < 1e-3)
            continue;
        ++compared;
        overlapping += gap < 0;
        ASSERT_EQ(World::TriangleOverlapsBox(a, b, c, min, max), gap < 0) << "case " << i << " gap " << gap;
    }
    // These limits keep the comparison from becoming hollow: fewer than 1000 of the 20000 cases
    // may be left out, and overlapping and separate cases must each number more than 2000.
    EXPECT_GT(compared, 19000);
    EXPECT_GT(overlapping, 2000);
    EXPECT_LT(overlapping, compared - 2000);
}

MeshCell CellOver(const Vec3& min, const Vec3& max) {
    MeshCell cell;
    cell.min = min;
    cell.max = max;
    return cell;
}

// In axes, 1 stands for z, 2 for y and 4 for x. A set bit of index takes the lower half and a
// clear bit the upper, but the axis a bit belongs to changes with the set: bit 0 is y for axes 6,
// z for 3 and x for 5. With axes 5 and index 2, bit 0 is clear, giving x from 1 to 2, and bit 1 is
// set, giving z from 0 to 4.
TEST(ChildCellBox, IndexBitsChooseTheHalvesInTheOrderOfEachAxisSet) {
    const MeshCell box = CellOver({0, 0, 0}, {2, 4, 8});
    struct Case {
        std::uint32_t axes, index;
        Vec3 min, max;
    };
    // The last two rows, with axes 0 and 9, lie outside the range 1 to 7 and give back the whole
    // box whatever the index.
    const Case cases[] = {
        {6, 0, {1, 2, 0}, {2, 4, 8}}, // upper y, upper x
        {6, 1, {1, 0, 0}, {2, 2, 8}}, // lower y, upper x
        {6, 2, {0, 2, 0}, {1, 4, 8}}, // upper y, lower x
        {6, 3, {0, 0, 0}, {1, 2, 8}}, {1, 1, {0, 0, 0}, {2, 4, 4}},
        {3, 1, {0, 2, 0}, {2, 4, 4}}, // bit 0: z lower; y upper
        {5, 2, {1, 0, 0}, {2, 4, 4}}, // bit 0: x upper; bit 1: z lower
        {7, 5, {0, 2, 0}, {1, 4, 4}}, // x lower, y upper, z lower
        {0, 3, {0, 0, 0}, {2, 4, 8}}, {9, 3, {0, 0, 0}, {2, 4, 8}},
    };
    for (const Case& c : cases) {
        MeshCell out;
        World::ChildCellBox(out, box, c.axes, c.index);
        // Exact comparison of floats works here because sides of 2, 4 and 8 halve without
        // rounding.
        EXPECT_EQ((std::array{out.min.x, out.min.y, out.min.z, out.max.x, out.max.y, out.max.z}),
                  (std::array{c.min.x, c.min.y, c.min.z, c.max.x, c.max.y, c.max.z}))
            << "axes " << c.axes << " index " << c.index;
    }
}

// A set with one cell over the box that lists a large triangle through the box's lower corner and its
// upper half (in the plane y = z), and a small one in its lower corner.
CollisionPart& SetWithCell(const Vec3& min, const Vec3& max) {
    CollisionPart& set = MeshBuilder()
                             .Vertices({min,
                                        {2 * max.x, min.y, min.z},
                                        {min.x, 2 * max.y, 2 * max.z},
                                        min,
                                        {min.x + 0.1f, min.y, min.z},
                                        {min.x, min.y + 0.1f, min.z + 0.1f}})
                             .Group(0, {{0, 1, 2}, {3, 4, 5}})
                             .Build();
    MeshCell cell = CellOver(min, max);
    cell.entries.push_back({0, {0, 1}});
    // Replaces any cells the builder made, so that the split starts from one known cell whose
    // single entry lists triangles 0 and 1 of group 0.
    set.cells = {cell};
    return set;
}

TEST(SplitTriangleSetCell, SplitsOnTheLongAxesOrEveryAxisThatIsLargeEnough) {
    WorldBuilder builder;
    struct Case {
        Vec3 max;
        std::size_t children;
    };
    // The number of children is 2 to the power of the number of split axes: x alone for {10, 1,
    // 1}, all three for {3, 3, 3}, y and z for {1, 3, 3}, and none for {1, 1, 2}, where even the
    // longest side is not enough.
    const Case cases[] = {{{10, 1, 1}, 2}, {{3, 3, 3}, 8}, {{1, 1, 2}, 0}, {{1, 3, 3}, 4}};
    for (const Case& c : cases) {
        CollisionPart& set = SetWithCell({0, 0, 0}, c.max);
        EXPECT_EQ(World::SplitTriangleSetCell(set, 0), c.children != 0);
        // A cell that is not split stays in the set, hence at least 1.
        EXPECT_EQ(set.cells.size(), std::max<std::size_t>(c.children, 1));
        if (c.children == 0)
            continue;
        for (const MeshCell& child : set.cells) {
            // Only the case with four children leaves x whole; the other two halve it.
            EXPECT_FLOAT_EQ(child.max.x - child.min.x, c.max.x / (c.children == 4 ? 1 : 2));
            ASSERT_EQ(child.entries.size(), 1u) << "every child mirrors the cell's lists";
        }
        // The small triangle reaches just 0.1 from the lower corner, so the upper child must list
        // the large one alone.
        EXPECT_EQ(set.cells.front().entries[0].triangles, (std::vector<std::uint16_t>{0}))
            << "the first child is the upper half on every split axis";
        EXPECT_EQ(set.cells.back().entries[0].triangles, (std::vector<std::uint16_t>{0, 1}))
            << "the last child is the lower corner";
    }
    CollisionPart& set = SetWithCell({0, 0, 0}, {3, 3, 3});
    // The set has a single cell, so index 1 is past the end and has to be refused.
    EXPECT_FALSE(World::SplitTriangleSetCell(set, 1));
}

TEST(SplitTriangleSetCell, ChildrenTakeTheCellsPlaceAndLaterCellsMoveUp) {
    WorldBuilder builder;
    CollisionPart& set = SetWithCell({0, 0, 0}, {10, 1, 1});
    // Puts the cell to be split at index 1 between two that must not change. One cell goes and two
    // come, 3 - 1 + 2 = 4.
    set.cells.insert(set.cells.begin(), CellOver({-5, 0, 0}, {-4, 1, 1}));
    set.cells.push_back(CellOver({20, 0, 0}, {21, 1, 1}));
    ASSERT_TRUE(World::SplitTriangleSetCell(set, 1));
    ASSERT_EQ(set.cells.size(), 4u);
    EXPECT_EQ(set.cells[0].min.x, -5);
    EXPECT_EQ(set.cells[1].min.x, 5) << "upper half first";
    EXPECT_EQ(set.cells[2].min.x, 0);
    EXPECT_EQ(set.cells[3].min.x, 20);
}

// n thin triangles side by side along x over [0, length], within a box of 0.1 on y and z.
CollisionPart& Strip(int n, float length, float thickness = 0.1f) {
    std::vector<Vec3> vertices;
    std::vector<std::array<std::uint16_t, 3>> triangles;
    const float step = length / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float x = step * static_cast<float>(i);
        const auto first = static_cast<std::uint16_t>(vertices.size());
        // Each triangle has three vertices of its own and covers nine tenths of its step, so
        // neighbours neither touch nor share an index. 500 triangles need 1500 vertices, which
        // fits the 16-bit indices.
        vertices.insert(vertices.end(), {{x, 0, 0}, {x + step * 0.9f, 0, 0}, {x, thickness, thickness}});
        triangles.push_back(
            {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)});
    }
    return MeshBuilder().Vertices(vertices).Group(0, triangles).Build();
}

TEST(SubdivideTriangleSet, OnlyLargeSetsOfLargeExtentGetCells) {
    WorldBuilder builder;
    struct Case {
        const char* name;
        int triangles;
        float length;
        std::size_t cells;
    };
    // 74 triangles stay undivided and 75 over the same length do not; 500 within 1.9 show that the
    // count alone is not enough. Over 40, halving 500 three times gives 250, 125 and about 62, the
    // first number not above 75, and so 8 cells.
    const Case cases[] = {
        {"74 triangles", 74, 5.0f, 0},
        {"75 triangles over 5", 75, 5.0f, 2},
        {"500 triangles within 1.9", 500, 1.9f, 0},
        {"500 triangles over 40", 500, 40.0f, 8},
    };
    for (const Case& c : cases) {
        CollisionPart& set = Strip(c.triangles, c.length);
        // The subdivision keeps cells that already exist, as the next test shows, so any the
        // builder made must go first.
        set.cells.clear();
        set.hasGrid = 0;
        World::SubdivideTriangleSet(set);
        EXPECT_EQ(set.cells.size(), c.cells) << c.name;
        EXPECT_EQ(set.hasGrid, c.cells ? 1 : 0) << c.name;
        EXPECT_EQ((set.flags & World::CellsBuilt) != 0, c.cells != 0) << c.name;
        std::size_t listed = 0;
        for (const MeshCell& cell : set.cells) {
            EXPECT_LE(cell.entries[0].triangles.size(), 75u) << c.name;
            EXPECT_LE(cell.max.y, 0.1f) << c.name << ": boxes are tightened to what they list";
            listed += cell.entries[0].triangles.size();
        }
        // A triangle lying across a cut may be listed on both sides, so the total can exceed the
        // number of triangles. A smaller total would mean that one was lost.
        EXPECT_GE(listed, c.cells ? static_cast<std::size_t>(c.triangles) : 0u) << c.name;
    }
}

TEST(SubdivideTriangleSet, DropsEmptyListsAndCellsAndKeepsBuiltCells) {
    WorldBuilder builder;
    // Two groups far apart along x: the cells in between list nothing and go.
    CollisionPart& set = Strip(80, 4.0f);
    CollisionPart& far = Strip(80, 4.0f);
    for (Vec3& v : far.vertices)
        v.x += 100.0f;
    // The indices move up by the 240 vertices that set holds so far (80 triangles of 3). This must
    // happen before the vertices are appended below, because afterwards the size would be 480 and
    // the indices would point past the end.
    for (auto& t : far.groups[0].triangles)
        for (auto& v : t.vertices)
            v = static_cast<std::uint16_t>(v + set.vertices.size());
    set.vertices.insert(set.vertices.end(), far.vertices.begin(), far.vertices.end());
    set.groups.push_back(far.groups[0]);
    set.cells.clear();
    World::SubdivideTriangleSet(set);
    // Without any cells the loop below would pass without checking anything.
    ASSERT_FALSE(set.cells.empty());
    for (const MeshCell& cell : set.cells) {
        ASSERT_EQ(cell.entries.size(), 1u) << "each cell lists one group only";
        EXPECT_FALSE(cell.entries[0].triangles.empty());
        // The boxes are tightened to their triangles, so none may reach into the gap between 4 and
        // 100.
        EXPECT_TRUE(cell.max.x <= 4.0f || cell.min.x >= 100.0f);
    }

    const std::size_t cells = set.cells.size();
    // With the flag cleared but the cells still there, the second call meets a set that is already
    // divided. It must leave the number of cells alone and set the flag again.
    set.flags = 0;
    World::SubdivideTriangleSet(set);
    EXPECT_EQ(set.cells.size(), cells);
    EXPECT_EQ(set.flags & World::CellsBuilt, World::CellsBuilt);
}

} // namespace
