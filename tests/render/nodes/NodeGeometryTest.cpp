/*
 * Checks the builders that turn a node's parameter record into a NodeGeometry: flat position, UV,
 * colour and 16-bit index arrays for drawing. A typical test fills a parameter record, builds it
 * for a fixed pair of axes, a camera or a screen, passes the result through ExpectWellFormed and
 * then compares a few corners with values worked out by hand. Bad or undrawable input is expected
 * to give empty geometry rather than an error. Some tests also write a wireframe picture for a
 * person to look at, and no assertion reads it back. The last test covers the choice made before
 * building: which kind of drawing a node gets from its type, flags, owner and image frame.
 */
#include "render/ObjectVisual.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "support/TestImage.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::NodeKit;
using Karnwick::Testing::TestImage;
using Node = vur::ziz::RenderManagerNode;
using Geometry = vur::ziz::NodeGeometry;
using Camera = Engine::Math::Transform::Value;

// With these two axes a camera-facing square lies in the x-z plane, so its width is read from x
// and its height from z.
const Vec3 Right{1, 0, 0};
const Vec3 Up{0, 0, 1};

// Positions are flat, three floats to a vertex, so vertex 2 starts at element 6. There is no range
// check: the caller must know that the vertex exists.
Vec3 VertexAt(const Geometry& g, std::size_t i) {
    return {g.positions[i * 3], g.positions[i * 3 + 1], g.positions[i * 3 + 2]};
}

// The record keeps its invariants: whole triangles, indices inside, one UV index per corner or none.
void ExpectWellFormed(const Geometry& g) {
    // Three indices make one triangle; a remainder would mean a triangle cut short.
    EXPECT_EQ(g.indices.size() % 3, 0u);
    // A failed ASSERT_LT leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    for (std::uint16_t i : g.indices)
        ASSERT_LT(i, g.VertexCount());
    EXPECT_TRUE(g.uvIndices.empty() || g.uvIndices.size() == g.indices.size());
    // UVs are stored as pairs of floats, so half the array size is the number of UV entries an
    // index may name.
    for (std::uint16_t i : g.uvIndices)
        ASSERT_LT(i, g.uvs.size() / 2);
    EXPECT_EQ(g.flag, 0);
}

// A camera at the eye looking along +y (its forward row), right +x, up +z.
Camera LookingAlongY(Vec3 eye) {
    // Axis 0 is right, axis 1 is up and axis 2 is the viewing direction.
    Camera c;
    c.SetAxis(0, {1, 0, 0});
    c.SetAxis(1, {0, 0, 1});
    c.SetAxis(2, {0, 1, 0});
    c.SetTranslation(eye);
    // The corner element has to be 1 for the matrix to be an ordinary rigid transform.
    c.m[3][3] = 1.0f;
    return c;
}

// The last argument of the builder is scratch geometry whose vectors the result takes over. The
// test follows one block of memory from `out` through Clear into `next`, which is how a run of
// nodes can be built without allocating for each.
TEST(RenderNodeGeometry, MoveFromEmptiesTheSourceAndClearKeepsCapacity) {
    Geometry source;
    vur::ziz::Type6Params sprites;
    sprites.items.push_back({{0, 0, 0}, {}, 0.0f, 1.0f, 0xFF00FF00u});
    Geometry out;
    Node::BuildGeometryType6(out, sprites, Right, Up, std::move(source));
    EXPECT_TRUE(source.positions.empty() && source.uvs.empty() && source.indices.empty() &&
                source.colours.empty() && source.uvIndices.empty() && source.normals.empty());
    // One sprite is four corners of three floats: 4 * 3 = 12.
    EXPECT_EQ(out.positions.size(), 12u);
    // Capacity and address are noted before Clear, as the values to compare with afterwards.
    const std::size_t capacity = out.positions.capacity();
    const float* storage = out.positions.data();
    Geometry::Clear(out);
    EXPECT_TRUE(out.positions.empty());
    EXPECT_EQ(out.positions.capacity(), capacity);

    // Built in the scratch's storage: the next node reuses it.
    Geometry next;
    // The same sprite needs the same 12 floats again, so the kept capacity is enough and the
    // address must not change. A builder that made its own vector would give another address.
    Node::BuildGeometryType6(next, sprites, Right, Up, std::move(out));
    EXPECT_EQ(next.positions.data(), storage);
}

// Both records hold the size 2, but type 6 reads it as the full side and type 22 as half of it,
// giving squares 2 and 4 wide. They also start at different corners: vertex 0 is on the left for
// type 6 and on the right for type 22.
TEST(RenderNodeGeometry, CameraFacingSquaresBySize) {
    vur::ziz::Type6Params six;
    six.items.push_back({{0, 0, 0}, {}, 0.0f, 2.0f, 0xFF112233u});
    vur::ziz::Type22Params twentyTwo;
    twentyTwo.particles.push_back({1, 2.0f, {0, 0, 0}, {}, 0.0f, 0.0f});
    // If it were drawn, this particle would raise the count of `b` from 4 to 8 vertices.
    twentyTwo.particles.push_back({0, 2.0f, {5, 0, 0}, {}, 0.0f, 0.0f}); // disabled
    Geometry a;
    Geometry b;
    Node::BuildGeometryType6(a, six, Right, Up, Geometry{});
    Node::BuildGeometryType22(b, twentyTwo, Right, Up, Geometry{});
    ExpectWellFormed(a);
    ExpectWellFormed(b);
    EXPECT_FLOAT_EQ(VertexAt(a, 1).x - VertexAt(a, 0).x, 2.0f); // side = size
    EXPECT_FLOAT_EQ(VertexAt(a, 0).z, 1.0f);                    // UV (0,0) at the left top
    // The sprite's single colour is repeated for its four corners, while type 22 leaves the colour
    // array empty.
    EXPECT_EQ(a.colours, std::vector<std::uint32_t>(4, 0xFF112233u));
    ASSERT_EQ(b.VertexCount(), 4u);
    EXPECT_FLOAT_EQ(VertexAt(b, 0).x - VertexAt(b, 2).x, 4.0f); // side = twice the size
    EXPECT_TRUE(b.colours.empty());
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(b.indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
}

// A particle within activeCount is drawn when it is enabled or when its colour is not zero. Of the
// four here the first two pass, which gives 8 vertices; the fourth is enabled but lies past the
// count of 3.
TEST(RenderNodeGeometry, TurnedSquaresDrawEnabledOrColouredParticlesUpToTheActiveCount) {
    vur::ziz::Type13Params spray;
    spray.particles.resize(4);
    spray.particles[0] = {1, 2, 0xFF0000FFu, 1.0f, 0, 0, {0, 0, 0}, {}, 0};
    spray.particles[1] = {0, 0, 0xFF00FF00u, 1.0f, 0, 0, {3, 0, 0}, {}, 0}; // coloured: drawn
    spray.particles[2] = {0, 0, 0, 1.0f, 0, 0, {6, 0, 0}, {}, 0};          // neither: not drawn
    spray.particles[3] = {1, 0, 0xFFFFFFFFu, 1.0f, 0, 0, {9, 0, 0}, {}, 0}; // beyond activeCount
    spray.activeCount = 3;
    Geometry g;
    Node::BuildGeometryType13(g, spray, Right, Up, Geometry{});
    ExpectWellFormed(g);
    ASSERT_EQ(g.VertexCount(), 8u);
    // Vertex 4 is the first corner of the second square, so its colour tells which particle was
    // drawn second.
    EXPECT_EQ(g.colours[4], 0xFF00FF00u);
    // Direction 2: the first axis along up, the second along -right: the plain square turned by 90 degrees.
    const Vec3 first = VertexAt(g, 0);
    // The first corner is the sum of both axes times the size 1: up (0, 0, 1) plus -right (-1, 0,
    // 0) gives (-1, 0, 1).
    EXPECT_NEAR(first.x, -1.0f, 1e-6f);
    EXPECT_NEAR(first.z, 1.0f, 1e-6f);
    // A spray after a second of steps, seen from the front, for a person to look at.
    {
        NodeKit kit;
        vur::ziz::Type13Params live = Karnwick::Testing::SprayOf(200, 0.2f, 0.6f);
        Node::SetSprayInt(live, 13106, 200);
        live.sizeMin = 0.05f;
        live.sizeMax = 0.1f;
        live.directionMin = {-1.0f, -1.0f, 0.5f};
        live.directionMax = {1.0f, 1.0f, 1.0f};
        live.velocityDamping = {1.0f, 1.0f, 1.0f};
        live.growthDamping = 1.0f;
        Node::SetSprayFloat(live, 13007, -6.0f);
        // Thirty steps of 1/60 second add up to half a second of simulated time.
        for (int step = 0; step < 30; ++step)
            Node::StepSpray(live, 1.0f / 60.0f, nullptr);
        Geometry picture;
        Node::BuildGeometryType13(picture, live, Right, Up, Geometry{});
        ExpectWellFormed(picture);
        EXPECT_FALSE(picture.indices.empty());
        TestImage image(256, 256);
        // World x runs to the right of the picture and -z runs down it, so up in the world is up
        // in the picture.
        Karnwick::Testing::DrawWireframe(image, picture, {1, 0, 0}, {0, 0, -1}, 60.0f);
        image.Write("render-node-spray-quads");
    }
    const Node::TurnTable table = Node::BuildTurnTable(Right, Up);
    // Both values are the sine or cosine of 45 degrees up to sign: one direction is an eighth of a
    // turn, which agrees with direction 2 being 90 degrees above.
    EXPECT_NEAR(table[1].x, 0.70710677f, 1e-7f);
    EXPECT_NEAR(table[11].z, -0.70710677f, 1e-7f);
}

// A ribbon needs a width and a side that is perpendicular to both its direction and the line to
// the eye; a wedge needs a direction. Entries without them add no vertices, and the last number of
// each entry, its colour, shows which one survived.
TEST(RenderNodeGeometry, RibbonsAndWedgesSkipWhatCannotBeDrawn) {
    vur::ziz::Type9Params ribbons;
    ribbons.segments.push_back({{0, 5, 0}, {0, 10, 0}, 1.0f, 1});   // on the eye's line: skipped
    ribbons.segments.push_back({{0, 5, 0}, {2, 5, 0}, 0.0f, 2});    // width 0: skipped
    ribbons.segments.push_back({{0, 5, 0}, {2, 5, 0}, 1.0f, 3});
    Geometry r;
    Node::BuildGeometryType9(r, ribbons, {0, 0, 0}, Geometry{});
    ExpectWellFormed(r);
    ASSERT_EQ(r.VertexCount(), 4u);
    // The colour 3 belongs to the third segment, so the two before it were the ones left out.
    EXPECT_EQ(r.colours[0], 3u);
    // Vertices 0 and 3 are on opposite long edges. The segment runs along x and the eye looks
    // along y, so the width of 1 appears in z.
    EXPECT_NEAR(std::fabs(VertexAt(r, 0).z - VertexAt(r, 3).z), 1.0f, 1e-6f);

    vur::ziz::Type10Params wedges;
    wedges.items.push_back({{0, 0, 0}, {0, 0, 0}, 1.0f, 0.5f, 1}); // no direction: skipped
    wedges.items.push_back({{0, 0, 0}, {0, 0, 1}, 2.0f, 0.5f, 2}); // straight up: a line
    wedges.items.push_back({{0, 0, 0}, {1, 0, 0}, 2.0f, 0.5f, 3});
    Geometry w;
    Node::BuildGeometryType10(w, wedges, Geometry{});
    ExpectWellFormed(w);
    // Three vertices each for the second and third wedge. The vertical one is flat but still
    // counted; only the one without a direction is dropped.
    ASSERT_EQ(w.VertexCount(), 6u);
    EXPECT_FLOAT_EQ(VertexAt(w, 1).x, VertexAt(w, 2).x); // Q = 0: second and third coincide
    // For this wedge S is (-2, 0, 0) and Q is (0, 1, 0), so P - S/2 + Q gives (1, 1, 0).
    EXPECT_FLOAT_EQ(VertexAt(w, 3).x, 1.0f);             // P - S/2 + Q with S against the direction
    EXPECT_FLOAT_EQ(VertexAt(w, 3).y, 1.0f);
}

// Caps take their length out of the middle piece. For a beam of length 10 with caps of 2, the
// middle ends at u = 1 - 2 * 2 / 10 = 0.6; caps of 7 would overlap, and u stops at 0. A beam with
// no length still gives a quad without caps, but gives nothing with them.
TEST(RenderNodeGeometry, BeamsWithAndWithoutCaps) {
    struct Case {
        const char* name;
        Vec3 end;
        float cap;
        std::size_t vertices;
        float endU; // u of vertex 2
    };
    const Case cases[] = {
        {"plain", {10, 0, 0}, 0.0f, 4, 1.0f},
        {"capped", {10, 0, 0}, 2.0f, 8, 0.6f},
        {"cap over half", {10, 0, 0}, 7.0f, 8, 0.0f},
        {"no length, no caps", {0, 0, 0}, 0.0f, 4, 1.0f},
        {"no length with caps", {0, 0, 0}, 2.0f, 0, 0.0f},
    };
    // The eye stands in front of the middle of the 10-unit beam, so the beam's width shows in z.
    const Camera camera = LookingAlongY({5, -10, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vur::ziz::Type1Params beam;
        beam.pointA = {0, 0, 0};
        beam.pointB = c.end;
        beam.capLength = c.cap;
        beam.halfWidth = 0.5f;
        Geometry g;
        Node::BuildGeometryType1(g, beam, camera);
        ExpectWellFormed(g);
        ASSERT_EQ(g.VertexCount(), c.vertices);
        if (c.vertices == 0)
            continue;
        // With two floats to a UV pair, element 4 is the u of vertex 2.
        EXPECT_FLOAT_EQ(g.uvs[4], c.endU);
        // The side faces the eye: across the beam in z, or the fallback side without a direction.
        EXPECT_NEAR(std::fabs(VertexAt(g, 0).z), 0.5f, 1e-6f);
        // The first four vertices are the opaque middle. Vertex 4 belongs to a cap and has the
        // same white with alpha 0, so the beam fades out towards its end.
        if (c.vertices == 8) {
            EXPECT_EQ(g.colours[0], 0xFFFFFFFFu);
            EXPECT_EQ(g.colours[4], 0x00FFFFFFu);
        }
    }
}

// The vertex count stays at 34, that is 17 pairs with 16 spans between them, while the age decides
// how many spans are indexed. Two triangles to a span give 32 for the full beam.
TEST(RenderNodeGeometry, CurvedBeamGrowsAndRetracts) {
    NodeKit kit;
    Node& node = kit.Place(vur::ziz::AutoList, 2);
    kit.Step(1.0f / 60.0f); // 15 control points
    // The record is copied only after the step, since that step makes the control points. The ages
    // set below change the copy and leave the node alone.
    vur::ziz::Type2Params beam = node.curvedBeam;
    const Camera camera = LookingAlongY({0, -30, 3});
    beam.growTime = 1.0f;
    beam.shrinkStart = 2.0f;
    beam.duration = 3.0f;
    struct Case {
        float age;
        std::size_t triangles;
    };
    // Half way through the growth time 8 of the 16 spans are drawn, hence 16 triangles. One span
    // is left at age 0 and at exactly the full duration of 3; past the duration nothing is drawn.
    for (const Case c : {Case{0.0f, 2}, Case{0.5f, 16}, Case{1.5f, 32}, Case{3.0f, 2}, Case{3.1f, 0}}) {
        SCOPED_TRACE(c.age);
        beam.age = c.age;
        Geometry g;
        Node::BuildGeometryType2(g, beam, camera);
        ExpectWellFormed(g);
        EXPECT_EQ(g.indices.size(), c.triangles * 3);
        if (c.triangles == 0)
            continue;
        ASSERT_EQ(g.VertexCount(), 34u);
        // Both tips have colour 0 and the inside is opaque white, so the beam fades at its ends.
        EXPECT_EQ(g.colours[0], 0u);
        EXPECT_EQ(g.colours[33], 0u);
        EXPECT_EQ(g.colours[10], 0xFFFFFFFFu);
        // The one span drawn at age 0 thus has no extent in x, and the beam grows out of its
        // starting point.
        if (c.age == 0.0f) // pair 1 pulled onto pair 0
            EXPECT_EQ(VertexAt(g, 2).x, VertexAt(g, 0).x);
    }
    Geometry picture;
    beam.age = 1.5f;
    Node::BuildGeometryType2(picture, beam, camera);
    TestImage image(256, 256);
    Karnwick::Testing::DrawWireframe(image, picture, {1, 0, 0}, {0, 0, -1}, 10.0f);
    image.Write("render-node-curved-beam");
}

// Sectors at 0.02 are too dim to give any triangle, while sectors at 1 do. The ray layout comes
// from RandomizeRays, so the lit burst is checked against a range of triangle counts and not an
// exact number.
TEST(RenderNodeGeometry, RayBurstDrawsOnlyLitSectors) {
    NodeKit kit;
    vur::ziz::Type18Params burst;
    burst.colour = 0xFFFFC040u;
    Node::RandomizeRays(burst);
    const Camera camera = LookingAlongY({0, -20, 0});
    for (float& s : burst.sectors)
        s = 0.02f;
    Geometry dark;
    Node::BuildGeometryType18(dark, burst, camera);
    EXPECT_TRUE(dark.indices.empty());
    for (float& s : burst.sectors)
        s = 1.0f;
    burst.sectors[0] = 0.0f;
    Geometry lit;
    Node::BuildGeometryType18(lit, burst, camera);
    ExpectWellFormed(lit);
    EXPECT_GT(lit.indices.size(), 3u * 20);
    EXPECT_LE(lit.indices.size(), 3u * 32);
    // The sectors are still lit here, so the empty result comes from the hidden flag alone.
    burst.hidden = 1;
    Geometry hidden;
    Node::BuildGeometryType18(hidden, burst, camera);
    EXPECT_TRUE(hidden.positions.empty());
    TestImage image(256, 256);
    Karnwick::Testing::DrawWireframe(image, lit, {1, 0, 0}, {0, 0, -1}, 6.0f);
    image.Write("render-node-ray-burst");
}

// Grid sizes and glyph corners are fractions of the screen, which is 1280 by 720 with its origin
// at (10, 20). A corner at x = 0.5 therefore lands at 10 + 640 = 650.
TEST(RenderNodeGeometry, ScreenGridsAndGlyphs) {
    const Node::SlotScreen screen{1280.0f, 720.0f, 10, 20};
    vur::ziz::Type7Params grid;
    grid.rows = 2;
    grid.columns = 3;
    grid.cells[0][1] = 8; // a gap
    Geometry g;
    Node::BuildGeometryType7(g, grid, screen);
    ExpectWellFormed(g);
    // Two rows of three cells less one gap leave 5 cells of 4 vertices.
    ASSERT_EQ(g.VertexCount(), 20u);
    // Vertex 4 starts the second cell drawn, which is column 2. Two columns of 0.1 * 1280 = 128
    // lie before it, the gap included.
    EXPECT_FLOAT_EQ(VertexAt(g, 4).x, 10.0f + 256.0f); // the cell after the gap starts after it
    EXPECT_FLOAT_EQ(VertexAt(g, 2).y, 20.0f + 72.0f);
    // Too many rows or no columns make the grid invalid. `g` still holds the last grid at the
    // first of these calls, so the empty result also shows that old content is dropped.
    for (auto [rows, columns] : {std::pair{9, 3}, std::pair{2, 0}}) {
        grid.rows = static_cast<std::uint8_t>(rows);
        grid.columns = static_cast<std::uint8_t>(columns);
        Node::BuildGeometryType7(g, grid, screen);
        EXPECT_TRUE(g.positions.empty());
    }

    vur::ziz::Type19Params glyphs;
    glyphs.colourLeft = 0xFFFFFFFFu;
    glyphs.colourRight = 0xFF0000FFu;
    glyphs.glyphs.resize(1);
    glyphs.glyphs[0].corners[1] = {0.5f, 0.0f, 0.0f};
    struct Fade {
        float time;
        std::uint32_t left;
    };
    // Alpha is (5.0 - time) / 0.2, held at 1 below 4.8: at 4.9 it is one half, or 127 of 255. Only
    // the alpha byte is compared, with a tolerance of 2 for rounding.
    for (const Fade f : {Fade{5.0f, 0u}, Fade{4.9f, 0x7F7F7F7Fu}, Fade{4.8f, 0xFFFFFFFFu}, Fade{1.0f, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(f.time);
        glyphs.time = f.time;
        Node::BuildGeometryType19(g, glyphs, screen);
        ExpectWellFormed(g);
        ASSERT_EQ(g.colours.size(), 4u);
        EXPECT_NEAR(static_cast<double>(g.colours[0] >> 24), static_cast<double>(f.left >> 24), 2.0);
        EXPECT_FLOAT_EQ(VertexAt(g, 1).x, 650.0f);
    }
    // A corner that is not a number keeps the glyph from being drawn.
    glyphs.glyphs[0].corners[2].x = NAN;
    Node::BuildGeometryType19(g, glyphs, screen);
    EXPECT_TRUE(g.positions.empty());
    // 16385 quads need 65540 vertices, more than the 65536 a 16-bit index can name.
    glyphs.glyphs.resize(16385);
    Node::BuildGeometryType19(g, glyphs, screen);
    EXPECT_TRUE(g.positions.empty());
}

// The quad turns about its axis towards the eye, and its lift along the axis is a limited factor
// times the height: 0.8 * 2 = 1.6 from the side.
TEST(RenderNodeGeometry, AnAxialBillboardStandsAlongItsAxis) {
    vur::ziz::Type21Params q;
    q.position = {0, 0, 0};
    q.axis = {0, 0, 1};
    q.halfWidth = 1.0f;
    q.height = 2.0f;
    q.maxTilt = 0.8f;
    Geometry side;
    Node::BuildGeometryType21(side, q, LookingAlongY({0, -10, 0}));
    ExpectWellFormed(side);
    ASSERT_EQ(side.VertexCount(), 4u);
    // Seen from the side (m . X = 0): G = 0.8, centre 1.6 up the axis, the quad across x.
    EXPECT_FLOAT_EQ(VertexAt(side, 0).z, 1.6f);
    EXPECT_FLOAT_EQ(std::fabs(VertexAt(side, 0).x), 1.0f);
    // Looking straight along the axis the cross product vanishes: nothing.
    Geometry along;
    Camera below = LookingAlongY({0, 0, -10});
    // The forward row of this camera still points along +y. What vanishes is the cross product of
    // the axis with the line to the eye, which lies on the axis.
    Node::BuildGeometryType21(along, q, below);
    EXPECT_TRUE(along.positions.empty());
    // Nearly along it from below: G = min(maxTilt, 2).
    q.maxTilt = 5.0f;
    // Moving the eye by 0.001 is enough for a usable side vector. The factor now stops at 2 and
    // not at maxTilt, so z is 2 * 2 = 4.
    Node::BuildGeometryType21(along, q, LookingAlongY({0.001f, 0, -10}));
    ASSERT_EQ(along.VertexCount(), 4u);
    EXPECT_NEAR(VertexAt(along, 0).z, 4.0f, 1e-3f);
}

TEST(RenderNodeGeometry, GlowSpritesFaceTheScreenAndSkipBehindTheCamera) {
    NodeKit kit;
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
    Node& glow = kit.Place(vur::ziz::AutoList, 5, Node::Active, vur::ziz::NeverSeconds, &owner);
    // These fields are set by hand, so the geometry can be built without stepping the node first.
    glow.layeredFlare.shown = 1;
    glow.layeredFlare.visibility = 1.0f;
    glow.layeredFlare.worldPosition = {0, 10, 0};
    const auto batches = Node::BuildGeometryType4(glow, LookingAlongY({0, 0, 0}));
    ASSERT_EQ(batches.size(), 9u);
    EXPECT_EQ(batches[4].frameIndex, 0);
    EXPECT_EQ(batches[0].geometry.colours[0], 0xFF009999u);
    EXPECT_FLOAT_EQ(VertexAt(batches[0].geometry, 0).y, 1.0f); // pulled to unit depth
    // From y = 20 looking along +y the sprite at y = 10 is behind the eye, and no batch is made.
    EXPECT_TRUE(Node::BuildGeometryType4(glow, LookingAlongY({0, 20, 0})).empty());
}

// DrawKindOf decides whether and how a node is drawn. A node must be active and not suspended, an
// owner-bound type needs its owner, and the type then selects a record, batches, an envelope or
// drawing elsewhere.
TEST(RenderNodeGeometry, DispatchFollowsFlagsOwnersAndFrames) {
    NodeKit kit;
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::ImageList, 3);
    // A projected size above 0 marks the owner as seen this frame; it is set back to 0 below to
    // show that the spray then disappears.
    owner.bytes.projectedSize = 1;
    struct Case {
        std::uint8_t type;
        std::uint16_t flags;
        bool withOwner;
        Node::DrawKind kind;
    };
    const Case cases[] = {
        {3, Node::Active, false, Node::DrawKind::None},
        {11, Node::Active, false, Node::DrawKind::None},
        {26, Node::Active, false, Node::DrawKind::None},
        {1, Node::Active, false, Node::DrawKind::Record},
        {6, Node::Active, false, Node::DrawKind::None}, // owner-bound without an owner
        {6, Node::Active, true, Node::DrawKind::Record},
        {6, Node::Active | Node::Suspended, true, Node::DrawKind::None},
        {6, 0, true, Node::DrawKind::None},
        {4, Node::Active, true, Node::DrawKind::Batches},
        {24, Node::Active, false, Node::DrawKind::Elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Node& n = kit.Place(vur::ziz::AutoList, c.type, c.flags, vur::ziz::NeverSeconds, c.withOwner ? &owner : nullptr);
        EXPECT_EQ(Node::DrawKindOf(n), c.kind);
    }
    Node& spray = kit.Place(vur::ziz::AutoList, 13, Node::Active, vur::ziz::NeverSeconds, &owner);
    owner.bytes.projectedSize = 0;
    EXPECT_EQ(Node::DrawKindOf(spray), Node::DrawKind::None); // not seen this frame
    spray.visual = owner.visual->materialTree;
    spray.turnedBillboards.frameIndex = 7;
    // Frame 7 of a list of three is held to the last item, index 2; wrapping round would have
    // given item 1. A negative frame is not drawn at all.
    EXPECT_EQ(Node::FrameOf(spray, 0).texture, kit.Item(2));
    spray.turnedBillboards.frameIndex = -1;
    EXPECT_FALSE(Node::FrameOf(spray, 0).drawn);
    Node& fade = kit.Place(vur::ziz::ExplicitList, 25);
    // This node gets no owner; its type with envelope mode 2 is enough for the envelope kind.
    fade.envelope.mode = 2;
    EXPECT_EQ(Node::DrawKindOf(fade), Node::DrawKind::Envelope);
}

} // namespace
