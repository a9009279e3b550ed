/*
 * Checks how GeometryBatch turns indexed geometry into a flat triangle list, and when it may avoid
 * that work. Prepare takes a description and a colour source, both holding raw pointers into
 * arrays of the caller, and answers whether there is something to draw; Vertices then gives the
 * list. The remaining tests cover the reused copy, quad lists that are recorded first and expanded
 * on demand, and a second list for passes that builds on the first. Expected values come from a
 * small quad or from ExpectedList, a plain restatement of the expansion rule.
 */
#include "render/dx9/world/GeometryBatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

// A quad of four vertices as two triangles, uvs indexed separately (uv i = (i, 10 i)).
struct QuadGeometry {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<float> uvs = {0, 0, 1, 10, 2, 20, 3, 30};
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    // Differs from the position index at five of the six places, so mixing up the two index arrays
    // shows in the uvs.
    std::vector<std::uint16_t> uvIndices = {3, 2, 1, 3, 1, 0};
    std::vector<std::uint32_t> colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};

    // Hands out pointers into this struct, so the quad must outlive the description, and a later
    // change to an element is seen through it. Counts are copied at this moment.
    GeometryDescription Description() const {
        GeometryDescription g;
        g.positions = positions.data();
        g.vertexCount = 4;
        g.positionIndices = indices.data();
        g.indexCount = indices.size();
        g.normals = normals.data();
        g.uvs = uvs.data();
        g.uvCount = 4;
        g.uvIndices = uvIndices.data();
        return g;
    }
    // The byte order and both modifiers keep their defaults; a test that needs others builds its
    // source directly.
    VertexColourSource Colours() const {
        VertexColourSource c;
        c.colours = colours.data();
        c.count = static_cast<std::uint32_t>(colours.size());
        c.defaultColour = 0xFF123456u;
        return c;
    }
};

TEST(Dx9GeometryBatchTest, ColourSourceAppliesOrderXorAndAlphaInTurn) {
    const std::uint32_t colours[] = {0x11223344u};
    struct Case {
        std::uint32_t order;
        bool xorHalf, alphaOverride;
        std::uint32_t index, expected;
    };
    // Each row adds one step. Order 1 exchanges bytes 0 and 2, so 0x11223344 becomes 0x11443322.
    // The xor with 0x80 in the three colour bytes gives C4, B3 and A2, and the override finally
    // replaces the alpha 0x11 with 0x7F. The default colour skips the exchange but not the xor:
    // 0xFF000080 becomes 0xFF808000.
    const Case cases[] = {
        {0, false, false, 0, 0x11223344u}, {1, false, false, 0, 0x11443322u},
        {1, true, false, 0, 0x11C4B3A2u},  {1, true, true, 0, 0x7FC4B3A2u},
        {1, false, false, 1, 0xFF000080u}, // beyond the array: the default, not reordered
        {0, true, false, 1, 0xFF808000u},
    };
    for (const Case& c : cases) {
        // The array holds one colour, so index 1 is already past its end.
        VertexColourSource source{colours, 1, c.order, 0xFF000080u, c.xorHalf, c.alphaOverride, 0x7F};
        EXPECT_EQ(source.ColourAt(c.index), c.expected) << c.order << c.xorHalf << c.alphaOverride << c.index;
    }
}

TEST(Dx9GeometryBatchTest, ExpandsIndexedGeometryIntoATriangleList) {
    QuadGeometry quad;
    // The description points into this vector, so the edit has to leave its size alone; it is
    // still read as six indices.
    quad.indices[4] = 9; // past the vertices: skipped
    GeometryBatch batch;
    ASSERT_EQ(batch.Prepare(true, quad.Description(), quad.Colours()), GeometryBatch::Ready);
    const auto& list = batch.Vertices();
    // One index is skipped, not its whole triangle, so six indices leave five vertices.
    ASSERT_EQ(list.size(), 5u);
    const std::uint16_t expectedPositions[] = {0, 1, 2, 0, 3};
    // The uv index at the skipped place goes too: 3, 2, 1, 3, 1, 0 loses its fifth value.
    const std::uint16_t expectedUvs[] = {3, 2, 1, 3, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint16_t p = expectedPositions[i];
        EXPECT_EQ(list[i].position[0], quad.positions[3 * p]) << i;
        EXPECT_EQ(list[i].position[1], quad.positions[3 * p + 1]) << i;
        EXPECT_EQ(list[i].normal[2], 1.0f) << i;
        EXPECT_EQ(list[i].colour, quad.colours[p]) << i;
        EXPECT_EQ(list[i].uv[0], static_cast<float>(expectedUvs[i])) << i;
        EXPECT_EQ(list[i].uv[1], 10.0f * expectedUvs[i]) << i;
    }
    // Shared indices take the uv of the position; no normals give zero normals.
    GeometryDescription shared = quad.Description();
    shared.uvsShareIndices = true;
    shared.normals = nullptr;
    ASSERT_TRUE(batch.Expand(shared, quad.Colours()));
    // Vertex 1 uses position 1 and so uv 1; its own uv index would have given 2.
    EXPECT_EQ(batch.Vertices()[1].uv[0], 1.0f);
    EXPECT_EQ(batch.Vertices()[1].normal[2], 0.0f);
}

// The triangle list by the rule, one index at a time: an index past the vertices is skipped; a missing
// normal or a uv index past the uvs gives zeros; the colour is the source's colour of the vertex.
std::vector<BatchVertex> ExpectedList(const GeometryDescription& g, const VertexColourSource& c) {
    std::vector<BatchVertex> list;
    // firstIndex shifts both index arrays, since the same j reads the uv index below.
    for (std::uint64_t j = g.firstIndex; j < g.firstIndex + g.indexCount; ++j) {
        // Widened to 32 bits, so the comparison and the multiplications below are not done in 16
        // bits.
        const std::uint32_t p = g.positionIndices[j];
        if (p >= g.vertexCount)
            continue;
        // Zeroed first, which is where the zeros for missing normals and uvs come from.
        BatchVertex v{};
        std::memcpy(v.position, g.positions + 3 * p, 12);
        if (g.normals)
            std::memcpy(v.normal, g.normals + 3 * p, 12);
        v.colour = c.ColourAt(p);
        // Without uv indices of their own, or with shared ones, the uvs follow the position index.
        const std::uint32_t t = g.uvIndices && !g.uvsShareIndices ? g.uvIndices[j] : p;
        if (g.uvs && t < g.uvCount)
            std::memcpy(v.uv, g.uvs + 2 * t, 8);
        list.push_back(v);
    }
    return list;
}

TEST(Dx9GeometryBatchTest, EveryLayoutExpandsByTheRule) {
    // Six vertices and uvs with distinct values, in arrays of exactly their size (so that a read past
    // either end shows under the address sanitizer); the indices reach the first and the last vertex.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 6; ++i) {
        // Each component has its own range and the normals are negative, so a value copied from
        // the wrong array or offset cannot match by chance.
        positions.insert(positions.end(), {1.0f + i, 10.0f + i, 100.0f + i});
        normals.insert(normals.end(), {-1.0f - i, -10.0f - i, -100.0f - i});
        uvs.insert(uvs.end(), {0.5f + i, 0.25f + i});
        // Adds i to each colour byte without a carry: i = 5 gives 0xFF152535.
        colours.push_back(0xFF102030u + 0x010101u * i);
    }
    const std::vector<std::uint16_t> indices = {0, 1, 5, 5, 1, 2, 3, 4, 5, 2, 4, 0};
    // Each uv index is 5 minus the position index at the same place, so the two never agree and
    // using the wrong array shows at every vertex.
    const std::vector<std::uint16_t> uvIndices = {5, 4, 0, 0, 4, 3, 2, 1, 0, 3, 1, 5};
    struct Case {
        const char* name;
        bool normals, sharedIndices, uvs;
        std::uint64_t firstIndex;
        int indexPastVertices, uvIndexPastUvs; // which index is set to 6 (-1: none)
        std::uint32_t colourCount;             // 0: no colour array
        std::uint32_t order;
    };
    // The rows combine the presence of normals, uvs and colours with both kinds of uv indexing. An
    // index that is past the end is set to 6, the first invalid value for six elements, which
    // tests the limit itself.
    const Case cases[] = {
        {"normals, own uv indices", true, false, true, 0, -1, -1, 6, 0},
        {"no normals, shared indices", false, true, true, 0, -1, -1, 6, 0},
        {"no normals, own uv indices", false, false, true, 0, -1, -1, 6, 0},
        {"shared indices from index 3", true, true, true, 3, -1, -1, 6, 0},
        {"an index past the vertices", true, false, true, 0, 4, -1, 6, 0},
        {"a uv index past the uvs", true, false, true, 0, -1, 2, 6, 0},
        {"no uvs", true, false, false, 0, -1, -1, 6, 0},
        {"fewer colours than vertices", true, false, true, 0, -1, -1, 5, 0},
        {"no colours", false, true, true, 0, -1, -1, 0, 0},
        {"red and blue exchanged", true, false, true, 0, -1, -1, 6, 1},
    };
    for (const Case& k : cases) {
        // Fresh copies, so an index spoiled in one case does not carry over to the next.
        std::vector<std::uint16_t> caseIndices = indices, caseUvIndices = uvIndices;
        if (k.indexPastVertices >= 0)
            caseIndices[k.indexPastVertices] = 6;
        if (k.uvIndexPastUvs >= 0)
            caseUvIndices[k.uvIndexPastUvs] = 6;
        const GeometryDescription g{positions.data(),
                                    6,
                                    caseIndices.data(),
                                    k.firstIndex,
                                    caseIndices.size() - k.firstIndex,
                                    k.normals ? normals.data() : nullptr,
                                    k.uvs ? uvs.data() : nullptr,
                                    6,
                                    caseUvIndices.data(),
                                    k.sharedIndices};
        // With five colours, vertex 5 takes the default 0xFF00FF00; with none, each vertex does.
        const VertexColourSource c{
            k.colourCount ? colours.data() : nullptr, k.colourCount, k.order, 0xFF00FF00u, false, false, 0};
        const std::vector<BatchVertex> expected = ExpectedList(g, c);
        GeometryBatch batch;
        batch.Expand(g, c);
        const std::vector<BatchVertex>& list = batch.Vertices();
        // Stops the test before the loop could read past a shorter expected list.
        ASSERT_EQ(list.size(), expected.size()) << k.name;
        // Comparing raw bytes is exact because the vertex has no padding: 12 bytes of position, 12
        // of normal, 4 of colour and 8 of uv make 36.
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(std::memcmp(&list[i], &expected[i], sizeof(BatchVertex)), 0)
                << k.name << ", vertex " << i;
    }
}

TEST(Dx9GeometryBatchTest, PrepareRefusesMissingOrTooFewIndices) {
    QuadGeometry quad;
    struct Case {
        const char* name;
        void (*edit)(GeometryDescription&);
    };
    // Each case spoils one field of a quad that is otherwise accepted. Two indices cannot form a
    // triangle, and with no vertices each index is skipped, so the expansion comes out empty.
    const Case cases[] = {
        {"no positions", [](GeometryDescription& g) { g.positions = nullptr; }},
        {"no indices", [](GeometryDescription& g) { g.positionIndices = nullptr; }},
        {"two indices", [](GeometryDescription& g) { g.indexCount = 2; }},
        {"every index past the vertices", [](GeometryDescription& g) { g.vertexCount = 0; }},
    };
    for (const Case& c : cases) {
        GeometryBatch batch;
        GeometryDescription g = quad.Description();
        c.edit(g);
        EXPECT_EQ(batch.Prepare(true, g, quad.Colours()), GeometryBatch::Nothing) << c.name;
        EXPECT_TRUE(batch.Vertices().empty()) << c.name;
    }
    // Not enabled (a device mesh draws): ready, with an empty list.
    GeometryBatch batch;
    // Fills the list first, so that the next call has something to clear and an old list cannot be
    // drawn by mistake.
    ASSERT_EQ(batch.Prepare(true, quad.Description(), quad.Colours()), GeometryBatch::Ready);
    EXPECT_EQ(batch.Prepare(false, quad.Description(), quad.Colours()), GeometryBatch::Ready);
    EXPECT_TRUE(batch.Vertices().empty());
}

TEST(Dx9GeometryBatchTest, TheCopyIsReusedOnlyWhileEveryInputMatches) {
    // Ten quads: the sources (1,680 bytes) are no larger than the list (60 x 36 bytes), so the
    // copy is kept.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices, uvIndices;
    std::vector<std::uint32_t> colours;
    for (std::uint16_t q = 0; q < 10; ++q) {
        for (int corner = 0; corner < 4; ++corner) {
            positions.insert(positions.end(), {float(q), float(corner), 0});
            normals.insert(normals.end(), {0, 0, 1});
            uvs.insert(uvs.end(), {float(corner), 0});
            // The quad's number goes into the lowest byte, so a colour tells which quad a vertex
            // came from.
            colours.push_back(0xFF000000u | q);
        }
        for (const int corner : {0, 1, 2, 0, 2, 3}) {
            // Four corners per quad, so quad 1 starts at index 4 and the last index of quad 9 is
            // 39.
            indices.push_back(static_cast<std::uint16_t>(4 * q + corner));
            uvIndices.push_back(static_cast<std::uint16_t>(4 * q + corner));
        }
    }
    GeometryDescription g{positions.data(), 40, indices.data(),   0,    60, normals.data(),
                          uvs.data(),       40, uvIndices.data(), false};
    VertexColourSource c{colours.data(), 40, 0, 0xFF00FF00u, false, false, 0};
    // The sources are 480 bytes each for positions and normals, 320 for uvs, 160 for colours and
    // 120 for each index array, 1,680 together against 2,160 for the list. The test needs this to
    // hold, because the copy is kept only while the sources are no larger.
    ASSERT_LE(GeometryBatch::SourceBytes(g, c), 60 * sizeof(BatchVertex));

    GeometryBatch batch;
    // Switched on before the first Prepare, whose result is the copy that later calls compare
    // against.
    batch.SetCacheEnabled(true);
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    EXPECT_EQ(batch.Vertices()[0].colour, 0xFF000000u);
    // Equal bytes in other arrays: reused as it is.
    std::vector<std::uint32_t> sameColours = colours;
    c.colours = sameColours.data();
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    // Six vertices per quad, so vertex 6 is the first of quad 1.
    EXPECT_EQ(batch.Vertices()[6].colour, 0xFF000001u);
    // Changed colour bytes, a changed default colour (reaching vertices past the array) and a changed
    // order each expand again.
    sameColours[0] = 0xFF0000AAu;
    // The array was edited in place, so pointer and count are the same as before; comparing
    // addresses would miss the change.
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    EXPECT_EQ(batch.Vertices()[0].colour, 0xFF0000AAu);
    c.count = 39;
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    // Vertex 59 uses index 39, which lies past the array now that the count is 39, so it takes the
    // default colour.
    EXPECT_EQ(batch.Vertices()[59].colour, 0xFF00FF00u);
    c.defaultColour = 0xFF0000FFu;
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    EXPECT_EQ(batch.Vertices()[59].colour, 0xFF0000FFu);
    c.order = 1;
    ASSERT_EQ(batch.Prepare(true, g, c), GeometryBatch::Ready);
    // Red and blue change places: 0xFF0000AA becomes 0xFFAA0000.
    EXPECT_EQ(batch.Vertices()[0].colour, 0xFFAA0000u);
}

TEST(Dx9GeometryBatchTest, AQuadListIsRecordedAndExpandedOnlyWhenAsked) {
    QuadGeometry quad;
    const std::uint8_t records[80] = {};
    GeometryBatch batch;
    // Registration comes before Prepare, which decides whether the geometry fits the registered
    // quads.
    batch.RegisterQuads({records, 1, quad.colours.data()});
    GeometryDescription g = quad.Description();
    // The quad's normals would rule out a quad list, as the check further down shows.
    g.normals = nullptr;
    ASSERT_EQ(batch.Prepare(true, g, quad.Colours()), GeometryBatch::Ready);
    EXPECT_TRUE(batch.QuadListRecorded());
    // The same address comes back, so the records are referred to and must stay alive while the
    // batch uses them.
    EXPECT_EQ(batch.RecordedQuads().records, records);
    EXPECT_EQ(batch.RecordedGeometry().indexCount, 6u);
    EXPECT_EQ(batch.Vertices().size(), 6u); // the fallback expands the recorded list

    // Normals, shared uvs or another count are no quad list.
    g.normals = quad.normals.data();
    ASSERT_EQ(batch.Prepare(true, g, quad.Colours()), GeometryBatch::Ready);
    EXPECT_FALSE(batch.QuadListRecorded());
    // Two quads are announced while the geometry still has the six indices of one.
    batch.RegisterQuads({records, 2, nullptr});
    g.normals = nullptr;
    ASSERT_EQ(batch.Prepare(true, g, quad.Colours()), GeometryBatch::Ready);
    EXPECT_FALSE(batch.QuadListRecorded());
}

TEST(Dx9GeometryBatchTest, PassListTakesExpandedColoursAndTransformedUvs) {
    QuadGeometry quad;
    GeometryBatch batch;
    ASSERT_EQ(batch.Prepare(true, quad.Description(), quad.Colours()), GeometryBatch::Ready);
    // The first four numbers are the linear part and the last two the offset.
    const float transform[6] = {2, 0, 0, 3, 0.5f, 1}; // u' = 2u + 0.5, v' = 3v + 1
    // No colour source is passed, so the colours come from the list that Prepare expanded; the
    // call depends on that having run first.
    batch.ExpandForPasses(quad.Description(), transform);
    const auto& passes = batch.PassVertices();
    ASSERT_EQ(passes.size(), 6u);
    EXPECT_EQ(passes[0].colour, quad.colours[0]);
    // The first uv index is 3, so the uv (3, 30) becomes (6.5, 91).
    EXPECT_EQ(passes[0].uv[0], 2 * 3 + 0.5f);
    EXPECT_EQ(passes[0].uv[1], 3 * 30 + 1.0f);
    batch.ExpandForPasses(quad.Description(), nullptr);
    // Without a transform the uv stays as it is: the second uv index is 2, giving u = 2.
    EXPECT_EQ(batch.PassVertices()[1].uv[0], 2.0f);
}

} // namespace
