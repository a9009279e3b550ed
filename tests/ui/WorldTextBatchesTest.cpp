// World-text batches: one callback per run of quads with the same page and built-in-image flag, batches
// split before they pass 65531 vertices, quads with non-finite corners left out, flagged colours greyed;
// the Vulkan body turns a batch into one screen-space draw of the frame.
#include "render/Material.h"
#include "render/SceneFrame.h"
#include "ui/WorldTextBatches.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Engine::Text::GlyphQuad;

// Makes an 8 x 8 quad with its corners in order around the edge from (x, 0), which is why its
// triangles are 0, 1, 2 and 0, 2, 3. The default colour is a translucent red, so greying and a
// kept alpha both show.
GlyphQuad Quad(std::uint32_t page, bool flagged, float x = 0, std::uint32_t colour = 0x80FF0000) {
    GlyphQuad q;
    q.page = page;
    q.builtInImage = flagged ? 1 : 0;
    const float corners[4][2] = {{x, 0}, {x + 8, 0}, {x + 8, 8}, {x, 8}};
    for (int c = 0; c < 4; ++c) {
        q.corners[c][0] = corners[c][0];
        q.corners[c][1] = corners[c][1];
        q.colours[c] = colour;
    }
    return q;
}

struct Batch {
    std::uint32_t page;
    bool flagged;
    std::size_t vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> colours;
};

std::vector<Batch> Batches(const std::vector<GlyphQuad>& quads, std::uint32_t pages) {
    std::vector<Batch> out;
    // The indices arrive as a span that does not own them, so the callback copies everything a
    // test reads later.
    Engine::Text::BreakTextLines(quads, pages, [&](std::uint32_t page, const Engine::Render::ScreenGeometry& g,
                                                   std::span<const std::uint16_t> indices, bool flagged) {
        EXPECT_EQ(g.positions.size(), g.colours.size() * 3);
        EXPECT_EQ(g.uvs.size(), g.colours.size() * 2);
        out.push_back({page, flagged, g.colours.size(), {indices.begin(), indices.end()},
                       {g.colours.begin(), g.colours.end()}});
    });
    return out;
}

TEST(WorldTextBatchesTest, RunsOfPageAndFlagMakeOneBatchEach) {
    // Pages are taken in turn, and a run is counted among one page's quads. Page 0 gives quads 0
    // and 2 as one batch although a page 1 quad stands between them, then the two flagged quads,
    // then quad 5. Page 1 gives quad 1, and page 5 is not visited because the count is 2.
    const std::vector<Batch> batches =
        Batches({Quad(0, false), Quad(1, false), Quad(0, false, 10), Quad(0, true), Quad(0, true), Quad(0, false), Quad(5, false)},
            2);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].page, 0u);
    EXPECT_EQ(batches[0].vertices, 8u);
    EXPECT_EQ(batches[0].indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_TRUE(batches[1].flagged);
    EXPECT_EQ(batches[1].vertices, 8u);
    EXPECT_EQ(batches[1].colours[0], 0x807F7F7Fu) << "grey with the alpha kept";
    EXPECT_FALSE(batches[2].flagged);
    EXPECT_EQ(batches[3].page, 1u) << "page 5 is beyond the page count";
}

TEST(WorldTextBatchesTest, BatchesSplitBeforePassing65531VerticesAndSkipBadQuads) {
    // 16384 quads need 65536 vertices. The first batch takes 16383 of them, 65532 vertices with
    // 65531 as the highest index, and the last quad starts a new batch. The broken quad adds
    // nothing, or the second batch would hold 8 vertices.
    std::vector<GlyphQuad> quads(16384, Quad(0, true, 0, 0x40000000));
    GlyphQuad broken = Quad(0, true);
    broken.corners[2][1] = std::numeric_limits<float>::infinity();
    quads.insert(quads.begin() + 5, broken);
    const std::vector<Batch> batches = Batches(quads, 1);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices, 65532u);
    EXPECT_EQ(batches[1].vertices, 4u);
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
    // Page 1 has a null entry, so the second draw below exercises a page that exists in the table
    // but has nothing to draw with.
    Engine::Render::Material* pages[] = {&page, nullptr};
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
    // The two calls before this one added no item, so the single item is this draw's. The page's
    // layer was left at its defaults; the 1024 x 512 texture of four bytes a texel comes with the
    // built-in-image flag.
    draw(0, geometry, indices, true);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.materials.back().texture.width, 1024u);
    EXPECT_EQ(frame.materials.back().texture.size, 1024u * 512u * 4u);
    draw(0, geometry, indices, false);
    EXPECT_EQ(frame.items.size(), 2u);
}

} // namespace
