// World-text batches: one callback per run of quads with the same page and icon flag, batches split
// before they pass 65531 vertices, quads with a corner that does not project to a finite point left out,
// icon colours greyed; the Vulkan body turns a batch into one screen-space draw of the frame.
#include "render/Material.h"
#include "render/SceneFrame.h"
#include "ui/gametext/WorldTextQuads.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Engine::Text::WorldTextQuad;

// Without perspective, unit scales and no offsets: x' = x, y' = 480 + y, w' = 1 / z.
Engine::Text::WorldTextProjection Flat() {
    // Scales and offsets stay at their defaults, so the positions expected below rest on those
    // defaults as well as on the four values set here.
    Engine::Text::WorldTextProjection p;
    p.viewportWidth = 640;
    p.viewportHeight = 480;
    p.perspective = 0;
    return p;
}

// An 8 x 8 square at depth 1 whose corners run around its edge, so the indices 0, 1, 2 and 0, 2, 3
// cut it along one diagonal. The default colour is a half-transparent red, which makes both the
// greying and the kept alpha visible.
WorldTextQuad Quad(std::uint32_t page, bool flagged, float x = 0, std::uint32_t colour = 0x80FF0000) {
    WorldTextQuad q;
    q.page = page;
    q.icon = flagged ? 1 : 0;
    const float corners[4][2] = {{x, 0}, {x + 8, 0}, {x + 8, 8}, {x, 8}};
    for (int c = 0; c < 4; ++c) {
        q.corners[c][0] = corners[c][0];
        q.corners[c][1] = corners[c][1];
        q.corners[c][2] = 1.0f;
        q.colours[c] = colour;
    }
    return q;
}

// Holds copies of what the callback receives as spans, so a batch can be examined after the
// callback has returned.
struct Batch {
    std::uint32_t page;
    bool flagged;
    std::size_t vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> colours;
    std::vector<float> positions;
};

std::vector<Batch> Batches(const std::vector<WorldTextQuad>& quads, std::uint32_t pages) {
    std::vector<Batch> out;
    Engine::Text::SubmitWorldTextBatches(Flat(), quads, pages, [&](std::uint32_t page, const Engine::Render::ScreenGeometry& g,
                                                   std::span<const std::uint16_t> indices, bool flagged) {
        // The colour count serves as the vertex count: three position values and two texture
        // coordinates belong to each colour.
        EXPECT_EQ(g.positions.size(), g.colours.size() * 3);
        EXPECT_EQ(g.uvs.size(), g.colours.size() * 2);
        out.push_back({page, flagged, g.colours.size(), {indices.begin(), indices.end()},
                       {g.colours.begin(), g.colours.end()}, {g.positions.begin(), g.positions.end()}});
    });
    return out;
}

TEST(WorldTextBatchesTest, RunsOfPageAndFlagMakeOneBatchEach) {
    // Pages are handled one after the other, and a run is counted within its page: the first and
    // third quads share a batch although a page 1 quad stands between them. Page 0 then gives the
    // two flagged quads and one more unflagged batch, and page 1 comes last.
    const std::vector<Batch> batches =
        Batches({Quad(0, false), Quad(1, false), Quad(0, false, 10), Quad(0, true), Quad(0, true), Quad(0, false), Quad(5, false)},
            2);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].page, 0u);
    EXPECT_EQ(batches[0].vertices, 8u);
    EXPECT_EQ(batches[0].indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(batches[0].positions[3 * 4], 10.0f) << "the second quad's first corner, projected";
    // Vertex 6 is the third corner of the second quad, with y = 8, hence 480 + 8.
    EXPECT_EQ(batches[0].positions[3 * 6 + 1], 488.0f);
    EXPECT_EQ(batches[0].positions[2], 1.0f) << "w' = 1 / z";
    EXPECT_TRUE(batches[1].flagged);
    EXPECT_EQ(batches[1].vertices, 8u);
    EXPECT_EQ(batches[1].colours[0], 0x807F7F7Fu) << "grey with the alpha kept";
    EXPECT_FALSE(batches[2].flagged);
    EXPECT_EQ(batches[3].page, 1u) << "page 5 is beyond the page count";
}

TEST(WorldTextBatchesTest, BatchesSplitBeforePassing65531VerticesAndSkipBadQuads) {
    // 16,384 icon quads: after 16,383 (65,532 vertices) the last starts a new batch.
    std::vector<WorldTextQuad> quads(16384, Quad(0, true, 0, 0x40000000));
    WorldTextQuad broken = Quad(0, true);
    broken.corners[2][2] = 0.0f; // w' = 1 / 0
    // Inserted among the good quads, so the batch must carry on past it with unbroken indices. One
    // bad corner drops the whole quad, and 16,384 good ones remain.
    quads.insert(quads.begin() + 5, broken);
    const std::vector<Batch> batches = Batches(quads, 1);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices, 65532u);
    EXPECT_EQ(batches[1].vertices, 4u);
    // The last quad of the full batch starts at vertex 65,528 and ends with index 65,528 + 3,
    // which still fits in 16 bits.
    EXPECT_EQ(batches[0].indices.back(), 65531u);
    EXPECT_EQ(batches[0].colours[0], 0x40000000u) << "black keeps its colour";
    EXPECT_TRUE(Batches({}, 3).empty());
}

TEST(WorldTextBatchesTest, TheVulkanBodyDrawsEachBatchInScreenSpace) {
    Engine::Render::SceneFrame frame;
    frame.width = 640;
    frame.height = 480;
    Engine::Render::Material page;
    page.layers.emplace_back();
    Engine::Render::Material* pages[] = {&page, nullptr};
    // The draw object is given the addresses of the page list and the frame, and the frame gathers
    // items over the four calls below, so the expected counts depend on their order.
    const Engine::Render::DrawScreenGeometryBatch draw{pages, &frame};
    const std::vector<float> positions{0, 0, 0, 8, 0, 0, 8, 8, 0};
    const std::vector<float> uvs{0, 0, 1, 0, 1, 1};
    const std::vector<std::uint32_t> colours(3, 0xFFFFFFFF);
    const std::vector<std::uint16_t> indices{0, 1, 2};
    const Engine::Render::ScreenGeometry geometry{positions, uvs, colours};

    draw(0, geometry, {}, false);
    EXPECT_TRUE(frame.items.empty()) << "no indices, no draw";
    draw(1, geometry, indices, false);
    EXPECT_TRUE(frame.items.empty()) << "a page without materials";
    // With the flag set the texture drawn is a 1024 x 512 image of four bytes a pixel, not that of
    // the page's material.
    draw(0, geometry, indices, true);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.materials.back().texture.width, 1024u);
    EXPECT_EQ(frame.materials.back().texture.size, 1024u * 512u * 4u);
    // The same page without the flag adds a second item, although its layer was never given a
    // texture.
    draw(0, geometry, indices, false);
    EXPECT_EQ(frame.items.size(), 2u);
}

} // namespace
