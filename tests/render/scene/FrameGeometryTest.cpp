// Appends of generated geometry to the scene frame: vertices, UV-index splits, skipped triangles,
// records taken back when nothing is drawn, quads, screen space and cutout copies.
#include "core/config/Settings.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameGeometry.h"
#include "support/NodeGeometryBuilder.h"
#include "support/ParsedMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::NodeGeometryBuilder;

class FrameGeometryTest : public testing::Test {
protected:
    // The picture size enters the pixel-to-clip mapping, so screen-space draws need it set before
    // the first append.
    void SetUp() override { frame.width = 640, frame.height = 480; }

    // One record with the world's lighting on, and an item over it.
    DrawItem ItemWithRecord() {
        // The flag is set so that a test can see the append clear it.
        frame.materials.emplace_back().litFlag = 1;
        DrawItem item;
        // The index of the record just added, so the item covers exactly that one whatever the
        // frame already holds.
        item.firstMaterial = static_cast<std::uint32_t>(frame.materials.size() - 1);
        item.materialCount = 1;
        return item;
    }

    // Every test gets a new fixture and with it an empty frame; within one test the appends pile
    // up, which the expected offsets rely on.
    SceneFrame frame;
    DrawPlacement placement;
};

TEST_F(FrameGeometryTest, AMeshAppendsVerticesIndicesAndOneItem) {
    NodeGeometryBuilder mesh;
    mesh.Vertex(0, 0, 0, 0xFF112233).Vertex(1, 0, 0).Vertex(0, 1, 0).Vertex(1, 1, 0);
    mesh.Triangle(0, 1, 2).Triangle(1, 3, 4).Triangle(2, 1, 3); // index 4 = N: that triangle goes
    frame.vertices.resize(2);                                   // earlier geometry of the frame
    placement.transform.SetTranslation({5, 6, 7});
    placement.flags.hasTranslation = 1;
    DrawItem item = ItemWithRecord();
    AppendMesh(mesh, placement, frame, item);

    ASSERT_EQ(frame.items.size(), 1u);
    const DrawItem& drawn = frame.items[0];
    EXPECT_EQ(drawn.indexCount, 6u);
    // Indices are stored relative to the whole frame: with two earlier vertices, 0 1 2 becomes 2 3
    // 4 and 2 1 3 becomes 4 3 5. The triangle with index 4 is left out as a whole, not just its
    // bad corner, or the corners after it would group into wrong triangles.
    EXPECT_EQ(frame.indices, (std::vector<std::uint32_t>{2, 3, 4, 4, 3, 5}));
    EXPECT_EQ(drawn.cullMode, 0u);
    EXPECT_EQ(drawn.geometry, FrameTriangles);
    EXPECT_EQ(drawn.objectToWorld[3][0], 5.0f);
    // The translation reaches the clip matrix as well, in the fourth row, as it does in the
    // object's own matrix.
    EXPECT_EQ(drawn.objectToClip[3][2], 7.0f);
    EXPECT_EQ(frame.materials[0].litFlag, 0) << "appended meshes never use the world's vertex lighting";
    ASSERT_EQ(frame.vertices.size(), 6u);
    const SceneVertex& first = frame.vertices[2];
    EXPECT_EQ(first.colour, 0xFF332211u) << "red and blue exchanged";
    // The exclusive or flips the top bit of each colour channel and leaves alpha alone: 0xFF332211
    // becomes 0xFFB3A291.
    EXPECT_EQ(first.thirdColour, 0xFF332211u ^ 0x808080u);
    // Bone index -1 marks a vertex that follows no bone.
    EXPECT_EQ(first.skin.bones[0], -1);
    EXPECT_EQ(frame.vertices[3].uv[1], 10.0f);

    // The same colour in a mesh that is already in the renderer's order: it must pass through
    // without the exchange.
    NodeGeometryBuilder ordered;
    ordered.Vertex(0, 0, 0, 0xFF112233).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2).RendererOrder();
    DrawItem again = ItemWithRecord();
    AppendMesh(ordered, placement, frame, again);
    // Index 6 is the second mesh's first vertex, after two earlier vertices and the four of the
    // first mesh.
    EXPECT_EQ(frame.vertices[6].colour, 0xFF112233u);
}

// Vertex 5 is used with UV index 2, then 7, then 2 again. The first use rewrites the vertex in
// place, the second needs a copy, appended as vertex 6, and the third matches the first use and
// goes back to 5.
TEST_F(FrameGeometryTest, UvIndicesSplitAVertexThatNeedsTwoCoordinates) {
    NodeGeometryBuilder mesh;
    for (int i = 0; i < 6; ++i)
        mesh.Vertex(static_cast<float>(i), 0, 0);
    mesh.UvTable(8);
    mesh.Triangle(5, 0, 1, std::array<std::uint16_t, 3>{2, 0, 1});
    mesh.Triangle(5, 1, 2, std::array<std::uint16_t, 3>{7, 1, 2});
    mesh.Triangle(0, 5, 2, std::array<std::uint16_t, 3>{0, 2, 2});
    DrawItem item = ItemWithRecord();
    AppendMesh(mesh, placement, frame, item);
    ASSERT_EQ(frame.vertices.size(), 7u) << "one extra vertex for the second use of vertex 5";
    EXPECT_EQ(frame.indices, (std::vector<std::uint32_t>{5, 0, 1, 6, 1, 2, 0, 5, 2}));
    EXPECT_EQ(frame.vertices[5].uv[0], 2.0f);
    EXPECT_EQ(frame.vertices[6].uv[0], 7.0f);
    // The builder's table gives index i the second coordinate 10 x i, so 70 confirms that both
    // coordinates come from entry 7.
    EXPECT_EQ(frame.vertices[6].uv[1], 70.0f);
    // The copy differs in its UV alone; the position is still that of vertex 5.
    EXPECT_EQ(frame.vertices[6].position[0], 5.0f);
}

// A grid of columns x rows vertices, two triangles a cell; uvOf(vertex, cell x) gives each corner's UV
// index. Normals make every list complete.
NodeGeometry UvGrid(int columns, int rows, std::uint16_t (*uvOf)(int vertex, int cellX, int columns)) {
    NodeGeometryBuilder builder;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            builder.Vertex(static_cast<float>(x), static_cast<float>(y), 0, 0xFF000000u | (y << 8) | x);
    // Twice as many UV entries as vertices leaves room for a second set: in the 5 x 4 grid the
    // seam's highest index is 20 + 17 = 37 out of 40.
    builder.UvTable(2 * static_cast<std::size_t>(columns * rows));
    for (int y = 0; y + 1 < rows; ++y)
        for (int x = 0; x + 1 < columns; ++x) {
            // Vertices are numbered row by row, so (2, 1) in a grid of five columns is 7.
            const auto at = [&](int cx, int cy) { return static_cast<std::uint16_t>(cy * columns + cx); };
            const std::uint16_t quad[2][3] = {{at(x, y), at(x + 1, y), at(x, y + 1)},
                                              {at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}};
            // The UV index is asked for with the cell's x as well as the vertex, so a vertex can
            // name one index in the cell to its left and another in the cell to its right: that is
            // what makes a seam.
            for (const auto& t : quad)
                builder.Triangle(t[0], t[1], t[2],
                                 std::array<std::uint16_t, 3>{uvOf(t[0], x, columns), uvOf(t[1], x, columns),
                                                              uvOf(t[2], x, columns)});
        }
    NodeGeometry grid = builder.Get();
    // Positions and normals both take three floats a vertex, so equal sizes mean one normal for
    // each vertex.
    grid.normals.assign(grid.positions.size(), 0.5f);
    return grid;
}

struct AppendedMesh {
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// Compares raw bytes, which is stricter than comparing floats: 0.0 and -0.0 count as different.
// The sizes are compared first, so memcmp does not read past the shorter list.
bool SameVertices(const std::vector<SceneVertex>& a, const std::vector<SceneVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(SceneVertex)) == 0;
}

TEST_F(FrameGeometryTest, CompleteListsGiveTheVerticesThePerVertexChecksGive) {
    // One extra position without colour, UV or normal sends the whole mesh the checked way; the vertices
    // before it must come out byte for byte the same.
    for (const std::uint8_t order : {0, 1}) {
        // Both colour orders are run, as the exchange of red and blue must come out the same on
        // either way.
        NodeGeometryBuilder builder;
        builder.Vertex(1, 2, 3, 0xFF112233).Vertex(-4, 5.5f, 6, 0x80AABBCC).Triangle(0, 1, 0);
        NodeGeometry complete = builder.Get();
        complete.flag = order;
        // The -0.0 is there for the byte comparison: a way that changed its sign would be noticed.
        complete.normals = {0.25f, -0.5f, 1.0f, 0.0f, 1.0f, -0.0f};
        NodeGeometry checked = complete;
        // A third position that no triangle names; the colours, UVs and normals now cover only two
        // of three vertices.
        checked.positions.insert(checked.positions.end(), {7, 8, 9});
        std::vector<SceneVertex> results[2];
        // Pass 0 takes the complete mesh and pass 1 the one with the extra position, each into its
        // own empty frame.
        for (int k = 0; k < 2; ++k) {
            SceneFrame out;
            out.materials.resize(1);
            DrawItem item;
            item.materialCount = 1;
            AppendMesh(k == 0 ? complete : checked, placement, out, item);
            results[k] = out.vertices;
        }
        // The unused vertex is appended too, since all of a mesh's vertices go in whether indexed
        // or not; it is taken off again before the two lists are compared.
        ASSERT_EQ(results[1].size(), 3u);
        results[1].pop_back();
        EXPECT_TRUE(SameVertices(results[0], results[1])) << "colour order " << int{order};
        // Order 1 keeps the colour; order 0 exchanges red and blue, so 0x80AABBCC becomes
        // 0x80CCBBAA with its alpha untouched.
        EXPECT_EQ(results[0][1].colour, order ? 0x80AABBCCu : 0x80CCBBAAu);
        EXPECT_EQ(results[0][1].normal[1], 1.0f);
        EXPECT_EQ(results[0][1].skin.bones[3], -1);
    }
}

TEST_F(FrameGeometryTest, UvSplitsAreTheSameWithAndWithoutASkippedTriangle) {
    // A mesh whose indices are all in range takes a shorter way through the UV indices than one with a
    // skipped triangle; both must give the same vertices, copies and indices. The skipped triangle names
    // other UV indices for vertices 0 and 1, which must change nothing.
    struct Case {
        const char* name;
        NodeGeometry mesh;
        std::size_t copies; // vertices appended beyond the mesh's own
    };
    std::vector<Case> cases;
    // Column 2 a seam: cells right of it use the second UV set there (first uses name the vertex's own).
    cases.push_back({"seam after own first use",
                     UvGrid(5, 4,
                            [](int v, int cellX, int columns) {
                                // Column 2 is vertices 2, 7, 12 and 17. Each cell to its right has
                                // three corners on the column, and there are three rows of cells,
                                // so 9 corners differ from the first use. Each of them gets its
                                // own copy, even when another corner already asked for the same UV
                                // index.
                                const bool seam = v % columns == 2 && cellX >= 2;
                                return static_cast<std::uint16_t>(seam ? 20 + v : v);
                            }),
                     9});
    // Cells left of column 2 use the second set there: the first use of a seam vertex names another index.
    cases.push_back({"seam on first use",
                     UvGrid(5, 4,
                            [](int v, int cellX, int columns) {
                                // Here the left cells come first and set the vertices to the
                                // second set; the 9 corners from the right, which name the
                                // vertex's own index, are now the ones that need copies.
                                const bool seam = v % columns == 2 && cellX < 2;
                                return static_cast<std::uint16_t>(seam ? 20 + v : v);
                            }),
                     9});
    // Every corner of vertex 6 names index 3: one vertex rewritten, never copied.
    cases.push_back({"one other index throughout",
                     UvGrid(4, 3, [](int v, int, int) { return static_cast<std::uint16_t>(v == 6 ? 3 : v); }),
                     0});
    {
        // Vertices 0 and 1 come back only at the end with other UV indices: looking back for their first
        // use spends more than the mesh's corners.
        NodeGeometryBuilder far;
        for (int i = 0; i < 9; ++i)
            far.Vertex(static_cast<float>(i), 0, 0);
        far.UvTable(12).Triangle(0, 1, 2);
        // Puts 36 corners between the first and the last use of vertices 0 and 1, in a mesh of 42
        // corners.
        for (int i = 0; i < 6; ++i)
            far.Triangle(3, 4, 5).Triangle(6, 7, 8);
        far.Triangle(2, 0, 1);
        NodeGeometry mesh = far.Get();
        // Every corner first names its vertex's own UV index, so only the two changes below can
        // cause copies.
        mesh.uvIndices = mesh.indices;
        // The last triangle is 2, 0, 1: its second corner gives vertex 0 the UV index 10 and its
        // third gives vertex 1 the index 11, the last entry of the table. Both differ from the
        // first uses, hence two copies.
        mesh.uvIndices.end()[-2] = 10;
        mesh.uvIndices.end()[-1] = 11;
        cases.push_back({"first uses far back", mesh, 2});
    }
    {
        // The UV index list ends before the indices: later corners name their own (the last seam cell's
        // three among them).
        NodeGeometry mesh = cases[0].mesh;
        // The grid has 12 cells of 6 corners, 72 in all, and 52 keep a UV index. The last seam
        // cell has corners 60 to 65, so its three seam corners fall back to their own index and
        // the copies drop from 9 to 6.
        mesh.uvIndices.resize(mesh.uvIndices.size() - 20);
        cases.push_back({"short UV index list", mesh, 6});
    }
    for (const Case& c : cases) {
        NodeGeometry skipping = c.mesh;
        // Index 999 is beyond every mesh here, so this triangle is skipped and the mesh loses the
        // way meant for indices that are all in range.
        skipping.indices.insert(skipping.indices.end(), {0, 1, 999});
        // UV indices are added only where the list was complete. Behind a shortened list they
        // would land on earlier corners and change the UVs of triangles that are drawn.
        if (skipping.uvIndices.size() + 3 == skipping.indices.size())
            skipping.uvIndices.insert(skipping.uvIndices.end(), {7, 9, 1});
        AppendedMesh results[2];
        for (int k = 0; k < 2; ++k) {
            SceneFrame out;
            out.materials.resize(1);
            // With three vertices already there, a copy's index must count from the frame's start,
            // not the mesh's.
            out.vertices.resize(3); // earlier geometry of the frame
            DrawItem item;
            item.materialCount = 1;
            AppendMesh(k == 0 ? c.mesh : skipping, placement, out, item);
            results[k] = {out.vertices, out.indices};
        }
        EXPECT_EQ(results[0].vertices.size(), 3 + c.mesh.positions.size() / 3 + c.copies) << c.name;
        EXPECT_TRUE(SameVertices(results[0].vertices, results[1].vertices)) << c.name;
        EXPECT_EQ(results[0].indices, results[1].indices) << c.name;
        // The first pass has no skipped triangle, so all its indices must arrive; being equal to
        // the second pass, this also shows that the added triangle left none behind.
        EXPECT_EQ(results[0].indices.size(), c.mesh.indices.size()) << c.name;
    }
}

// The material has two layers and so brings two records. They must be removed again when no
// triangle remains, or records without an item would pile up in the frame.
TEST_F(FrameGeometryTest, AMeshWithoutIndicesLeavesNoItemAndNoRecords) {
    Karnwick::Testing::MaterialFields fields;
    fields.layers = {{}, {}};
    Engine::Render::Material material = Karnwick::Testing::ParsedMaterial(fields);
    NodeGeometryBuilder empty;
    empty.Vertex(0, 0, 0);
    // This mesh does have indices, but its only triangle names vertex 2 of two vertices, so
    // nothing is left to draw once it is skipped.
    NodeGeometryBuilder outOfRange;
    outOfRange.Vertex(0, 0, 0).Vertex(1, 0, 0).Triangle(0, 1, 2);
    for (const NodeGeometry* geometry : {&empty.Get(), &outOfRange.Get()}) {
        AppendMaterialMesh(*geometry, &material, placement, frame, false, {});
        EXPECT_TRUE(frame.items.empty());
        EXPECT_TRUE(frame.materials.empty());
    }
    NodeGeometryBuilder triangle;
    triangle.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2);
    AppendMaterialMesh(triangle, &material, placement, frame, false, {});
    ASSERT_EQ(frame.items.size(), 1u);
    // The same material does give two records when something is drawn, so the empty lists above
    // are not due to the material.
    EXPECT_EQ(frame.items[0].materialCount, 2u);
}

TEST_F(FrameGeometryTest, FogFollowsTheSettingAndTheSelectedVolume) {
    // The fog state and the video settings are both global; they are saved here and put back at
    // the end so that other tests see them unchanged.
    FogState saved = Fog();
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    const bool fogWas = video.fogEnabled;
    Fog().entries.assign(1, {});
    // One entry made by hand, without an update of the volumes, and chosen as the selected fog on
    // the next line; the item has to take its values.
    Fog().entries[0].record = {1, {}, 0x00FF0000u, 2.0f, 9.0f, 0.5f};
    Fog().selected = 0;
    NodeGeometryBuilder triangle;
    triangle.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2);
    for (const bool enabled : {true, false}) {
        video.fogEnabled = enabled;
        frame.items.clear();
        DrawItem item = ItemWithRecord();
        AppendMesh(triangle, placement, frame, item);
        ASSERT_EQ(frame.items.size(), 1u);
        EXPECT_EQ(frame.items[0].fog.enabled, enabled ? 1 : 0);
        // With the setting off the item's fog stays at its zeros, even though a volume is
        // selected.
        EXPECT_EQ(frame.items[0].fog.end, enabled ? 9.0f : 0.0f);
    }
    video.fogEnabled = fogWas;
    Fog() = saved;
}

TEST_F(FrameGeometryTest, ScreenSpaceMapsPixelsToClip) {
    const Engine::Math::Matrix4 m = PixelToClip(640, 480);
    // Multiplies a row vector by the matrix, so the offsets are read from the fourth row. For x =
    // 640 that is 640 x 2 / 640 - 1 = 1.
    const auto clip = [&](float x, float y) {
        return std::array<float, 2>{x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
    };
    EXPECT_EQ(clip(640, 480), (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(clip(0, 0), (std::array<float, 2>{-1.0f, -1.0f}));
    EXPECT_EQ(clip(320, 240), (std::array<float, 2>{0.0f, 0.0f}));

    // Three corners given in pixels, as x, y and z each. The colour passes through the exchange of
    // red and blue, so 0xFF0000FF is stored as 0xFFFF0000.
    DrawScreenFlat({0, 0, 0, 640, 0, 0, 0, 480, 0}, {0, 1, 2}, 0xFF0000FFu, false, frame);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.items[0].objectToClip[0][0], 2.0f / 640);
    EXPECT_EQ(frame.vertices[0].colour, 0xFFFF0000u);
    // A flat screen draw has no texture and must leave the depth buffer as it is.
    EXPECT_EQ(frame.materials[0].depthWrite, 0);
    EXPECT_EQ(frame.materials[0].texture.data, nullptr);

    DrawScreenMaterial(NodeGeometry{}, nullptr, frame, nullptr, 0);
    EXPECT_EQ(frame.items.size(), 1u) << "no indices: nothing";
    NodeGeometryBuilder triangle;
    triangle.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2);
    // Without a material the draw still happens, with one record whose colour is the constant
    // opaque black.
    DrawScreenMaterial(triangle, nullptr, frame, nullptr, 0);
    ASSERT_EQ(frame.items.size(), 2u);
    EXPECT_EQ(frame.materials.back().colourMode, 3u);
    EXPECT_EQ(frame.materials.back().constantColour, 0xFF000000u);
}

TEST_F(FrameGeometryTest, ScreenLayersGiveOneRecordEachAndAConsumedLayerTheSecondPass) {
    using Karnwick::Testing::MaterialLayerFields;
    // Builds one layer from its flags, its alpha and, where needed, its extra flags; the alpha is
    // packed into the layer's word by the kit.
    const auto layer = [](std::uint32_t flags, std::uint8_t alpha, std::uint32_t extra = 0) {
        MaterialLayerFields fields;
        fields.layerFlags = flags;
        fields.wordE = Karnwick::Testing::LayerAlphaWord(alpha);
        fields.extraFlags = extra;
        return fields;
    };
    // Four layers come down to two records: the first layer gives one, the disabled one none, and
    // the third and fourth together give the second.
    Karnwick::Testing::MaterialFields fields;
    fields.layers = {
        layer(0x10 | 0x80 | (1u << 13), 255), // alpha test kind 2, constant black
        layer(0x800, 255),                    // disabled
        layer(0x400 | 0x100 | (5u << 13), 200, 0x4000), // depth-only class: only its second pass
        layer(0x1000 | 0x100, 64),            // consumed by the layer before; its 0x100 asks for that pass
    };
    Engine::Render::Material material = Karnwick::Testing::ParsedMaterial(fields);
    NodeGeometryBuilder triangle;
    triangle.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2);
    // One byte for each layer by its position among all four, disabled ones included: the third
    // byte belongs to the third layer although that one ends up as the second record.
    const std::uint8_t alphas[] = {0, 0, 0x80};
    DrawScreenMaterial(triangle, &material, frame, alphas, 3);
    ASSERT_EQ(frame.items.size(), 1u);
    ASSERT_EQ(frame.materials.size(), 2u);
    EXPECT_EQ(frame.items[0].materialCount, 2u);
    const MaterialRecord& first = frame.materials[0];
    EXPECT_EQ(first.alphaTestKind, 2u);
    EXPECT_EQ(first.colourMode, 3u);
    EXPECT_EQ(first.constantColour, 0xFF000000u);
    EXPECT_EQ(first.passClass, 0u);
    const MaterialRecord& second = frame.materials[1];
    EXPECT_EQ(second.passClass, 0u);
    EXPECT_EQ(second.alphaTestKind, 0u);
    EXPECT_EQ(second.colourMode, 2u);
    // The override and the alpha come from different places and must stay apart: 0x80 from the
    // caller's list and 64 from the layer that was consumed.
    EXPECT_FLOAT_EQ(second.alphaOverride, 0x80 / 255.0f) << "the caller's alpha byte for layer 2";
    EXPECT_FLOAT_EQ(second.alpha, 64 / 255.0f) << "the consumed layer's alpha";
}

TEST_F(FrameGeometryTest, QuadsAndCutoutCopies) {
    BillboardQuad quads[3];
    frame.quads.resize(2);
    // A count of 0 must leave no item, as one without indices would have nothing to draw.
    AppendQuads(quads, 0, nullptr, placement, frame);
    EXPECT_TRUE(frame.items.empty());
    AppendQuads(quads, 3, nullptr, placement, frame);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.items[0].geometry, FrameQuads);
    // A quad takes six indices, so the two earlier ones put the start at 2 x 6 = 12, and three
    // quads take 18.
    EXPECT_EQ(frame.items[0].firstIndex, 12u);
    EXPECT_EQ(frame.items[0].indexCount, 18u);
    EXPECT_EQ(frame.quads.size(), 5u);

    // Of three records only the middle one is a cutout, with a blend index and a depth bias that
    // differ from 0 so that the copy's reset is visible.
    frame.materials.assign(3, {});
    frame.materials[1].cutout = 1;
    frame.materials[1].blendIndex = 5;
    frame.materials[1].depthBias = -1.0f;
    DrawItem item;
    item.materialCount = 3;
    frame.items.assign(1, item);
    DuplicateCutoutRecords(frame, frame.items[0]);
    ASSERT_EQ(frame.items.size(), 2u);
    ASSERT_EQ(frame.materials.size(), 4u);
    // The copy goes behind the three existing records, at index 3, and the second item covers it
    // alone; the first item's records stay where they were.
    EXPECT_EQ(frame.items[1].firstMaterial, 3u);
    EXPECT_EQ(frame.items[1].materialCount, 1u);
    const MaterialRecord& copy = frame.materials[3];
    // The copy is no longer a cutout, writes no depth and loses its bias and blend index; it moves
    // to pass class 2.
    EXPECT_EQ(copy.cutout, 0);
    EXPECT_EQ(copy.depthWrite, 0);
    EXPECT_EQ(copy.depthBias, 0.0f);
    EXPECT_EQ(copy.blendIndex, 0u);
    EXPECT_EQ(copy.passClass, 2u);
}

} // namespace
