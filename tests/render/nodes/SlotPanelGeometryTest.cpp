/*
 * Checks how HUD slots turn into screen rectangles, packed colours, triangle batches and clipped
 * meshes, mostly through tables of inputs with worked results. Most tests build a panel with the
 * kit's helpers, hand it or one of its slots to the node's static functions, then compare counts,
 * indices and colours. The game and the layout are not arguments of those functions: a HudScope
 * sets them, so it has to exist before the call whose result depends on them. Games count from 0,
 * so game 1 is the second game. The last two tests paint the geometry into images with a small
 * software rasteriser so that a person can judge the shapes.
 */
#include "render/nodes/RenderManagerNode.h"

#include "support/SlotPanelKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

namespace {

using Node = vur::ziz::RenderManagerNode;
using vur::ziz::NodeSlot;
using vur::ziz::NodeSlotPanel;
using vur::ziz::SlotKind;
using Karnwick::Testing::HudScope;
using Karnwick::Testing::PutSlot;

TEST(SlotPanelGeometryTest, ScreenRectanglesCentreAndEnlargePerGameAndLayout) {
    // Width, height, then the screen's own left and top, which are added to the results: the 20 is
    // part of y = 20 + 720 x (0.2 + 0.3) = 380.
    const Node::SlotScreen screen{1280.0f, 720.0f, 10, 20};
    struct Case {
        int game, layout;
        bool mainGroup, slot27;
        int slot;
        float x, y, w, h;
    };
    // The panel's origin scales with the full width, the slot's own x with the unit width. Row
    // one: 10 + 1280 x 0.1 + 900 x 0.2 = 318, and the width is 900 x 0.1 = 90. A centred slot is
    // measured from the middle of slot 27, 0.4 + 0.2 / 2 = 0.5, and placed around the middle of
    // the screen: 10 + 128 + 640 + (0.2 - 0.5) x 900 = 508. Only x changes by centring; y stays
    // 380.
    const Case cases[] = {
        {1, 0, false, false, 5, 318, 380, 90, 36},      // unit width 720 / 0.8
        {2, 0, false, false, 5, 330, 380, 96, 36},      // 720 x 4/3
        {1, 0, false, true, 26, 508, 380, 90, 36},      // centred on slot 27 (g = 0.5)
        {1, 0, false, false, 26, 318, 380, 90, 36},     // no centring without slot 27
        {0, 0, false, true, 26, 318, 380, 90, 36},      // the first game never centres
        {2, 0, false, true, 85, 490, 380, 96, 36},      // a third-game group slot
        {1, 0, false, true, 85, 318, 380, 90, 36},
        {1, 1, true, false, 5, 356.1f, 405.08f, 94.5f, 37.8f}, // console: 5 % about slot 0
        {1, 1, true, false, 26, 318, 380, 90, 36},      // outside the main group
        {1, 1, false, false, 5, 318, 380, 90, 36},      // a panel without the arrangement
        {0, 1, true, false, 5, 352.5f, 404, 94.5f, 37.8f},      // about slot 1
        {2, 1, true, false, 5, 368.64f, 405.08f, 100.8f, 37.8f},
        {2, 1, true, false, 50, 330, 380, 96, 36},
    };
    // A fresh scope and panel per row keep slot 27 or the main group of one row from shifting the
    // next.
    for (const Case& c : cases) {
        HudScope hud(c.game, c.layout);
        NodeSlotPanel panel;
        panel.origin[0] = 0.1f;
        panel.origin[1] = 0.2f;
        if (c.mainGroup)
            Karnwick::Testing::PutMainGroup(panel, c.game);
        if (c.slot27)
            PutSlot(panel, 27, SlotKind::Image, 0.4f, 0.0f, 0.2f, 0.1f, 2);
        // The tested slot is placed last, so its rectangle is the one given here whatever the
        // group helpers put on the panel before.
        const NodeSlot& slot = PutSlot(panel, c.slot, SlotKind::Image, 0.2f, 0.3f, 0.1f, 0.05f, 4);
        const Node::SlotRect r = Node::SlotScreenRect(screen, slot, panel);
        const std::string name = std::to_string(c.game) + " " + std::to_string(c.layout) + " slot " +
                                 std::to_string(c.slot);
        // The tolerance absorbs float rounding of fractions such as 0.1 and 0.05 once they are
        // scaled by hundreds of pixels.
        EXPECT_NEAR(r.x, c.x, 1e-3) << name;
        EXPECT_NEAR(r.y, c.y, 1e-3) << name;
        EXPECT_NEAR(r.w, c.w, 1e-3) << name;
        EXPECT_NEAR(r.h, c.h, 1e-3) << name;
        EXPECT_EQ(r.z, 1.0f);
    }
}

TEST(SlotPanelGeometryTest, LevelAndOpacityRulesGiveTheAlpha) {
    struct Level {
        double level;
        std::uint8_t byte;
    };
    // Halves round up, so 127.5 gives 128 while 127.49 gives 127. Moderate overshoot is clamped
    // (300 gives 255), but a value beyond the 32-bit integer range, an infinity or a NaN gives 0
    // and not 255.
    const Level levels[] = {{127.5, 128}, {127.49, 127}, {-0.5, 0}, {300.0, 255}, {1e12, 0},
                            {std::numeric_limits<double>::quiet_NaN(), 0},
                            {std::numeric_limits<double>::infinity(), 0}};
    for (const Level& l : levels) {
        NodeSlot s;
        s.level = l.level;
        EXPECT_EQ(NodeSlot::LevelByte(s), l.byte) << l.level;
    }
    struct Opacity {
        float opacity;
        std::uint8_t byte;
    };
    // Opacity is cut down where a level is rounded: 0.5 x 255 = 127.5 becomes 127 here, whereas a
    // level of 127.5 becomes 128. The alpha values in the next table rest on this 127.
    const Opacity opacities[] = {{0.5f, 127}, {1.5f, 255}, {1.0f, 255}, {-1.0f, 0},
                                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Opacity& o : opacities)
        EXPECT_EQ(NodeSlotPanel::OpacityByte(o.opacity), o.byte) << o.opacity;

    struct Case {
        int game;
        bool levelAlpha, levelMultiply;
        double level;
        std::uint8_t a, b;
        std::uint32_t compose, layer, glow;
    };
    // A factor byte of 255 leaves the alpha whole: 127 stays 0x7F, where a plain 127 x 255 / 256
    // would give 126. The glow holds the alpha times the level in its top byte and half of that in
    // each colour byte: level 10 gives 127 x 10 / 256 = 4 and 4 / 2 = 2, hence 0x04020202. With
    // levelMultiply the level enters the glow twice: 127 becomes 63, then 63 x 128 / 256 = 31, or
    // 0x1F, with 0x0F in the colours.
    const Case cases[] = {
        // opacity 0.5: F = 127
        {1, false, false, 0, 255, 255, 0x7F000000, 0x7F000000, 0},          // glow of level 0: nothing
        {1, false, false, 128, 128, 255, 0x3F000000, 0x7F000000, 0x3F1F1F1F}, // 127 x 128 / 256
        {1, true, false, 0, 255, 255, 0, 0, 0},                              // level 0 gates
        {1, true, false, 10, 255, 255, 0x7F000000, 0x7F000000, 0x04020202},
        {1, true, true, 128, 255, 255, 0x3F000000, 0x3F000000, 0x1F0F0F0F},  // scaled by the level
        {0, true, true, 0, 255, 255, 0x7F000000, 0x7F000000, 0},             // the first game ignores it
    };
    for (const Case& c : cases) {
        // The alpha functions get no game argument, yet the same levelAlpha slot of level 0 gives
        // nothing in game 1 and full alpha in game 0, so the scope decides the result.
        HudScope hud(c.game, 0);
        NodeSlot s;
        s.levelAlpha = c.levelAlpha;
        s.levelMultiply = c.levelMultiply;
        s.level = c.level;
        EXPECT_EQ(NodeSlot::ComposeAlpha(s, 0.5f, c.a, c.b), c.compose) << c.game << " " << c.level;
        EXPECT_EQ(NodeSlot::LayerAlpha(s, 0.5f), c.layer) << c.game << " " << c.level;
        EXPECT_EQ(NodeSlot::GlowColour(s, 0.5f), c.glow) << c.game << " " << c.level;
    }
}

TEST(SlotPanelGeometryTest, TwinGaugesNeedAllSixSlotsInTheSecondGame) {
    NodeSlotPanel panel;
    Karnwick::Testing::PutTwinGauges(panel);
    {
        HudScope hud(1, 0);
        EXPECT_TRUE(NodeSlotPanel::HasTwinGauges(panel));
        // All six slots are still present here; a different image on one of them is enough to
        // break the set.
        panel.slots[33]->imageA = 31;
        EXPECT_FALSE(NodeSlotPanel::HasTwinGauges(panel));
        // The image is put back first, so that the next refusal can only come from the missing
        // slot.
        panel.slots[33]->imageA = 30;
        panel.slots[35].reset();
        EXPECT_FALSE(NodeSlotPanel::HasTwinGauges(panel));
    }
    // The complete set is restored before the game changes, which leaves the game as the sole
    // reason for the refusals below.
    Karnwick::Testing::PutTwinGauges(panel);
    for (int game : {0, 2}) {
        HudScope hud(game, 0);
        EXPECT_FALSE(NodeSlotPanel::HasTwinGauges(panel)) << game;
    }
}

TEST(SlotPanelGeometryTest, SweepGaugesFanFromTheCentre) {
    using Gauge = Node::SweepGauge;
    struct Case {
        float value;
        std::size_t vertices;
        std::vector<std::uint16_t> indices;
    };
    // Vertex 0 is the centre and takes part in each triangle. A partial sweep starts at vertex 1
    // and ends on its last vertex; a full one closes on itself with (9, 0, 2), and no triangle
    // uses vertex 1. Mirroring would flip the turning direction of the triangles, so negative
    // values swap the last two indices of each, (9, 0, 2) becoming (9, 2, 0).
    const Case cases[] = {
        {0.0f, 0, {}},
        {0.05f, 5, {1, 0, 2, 2, 0, 3, 3, 0, 4}},
        {0.3f, 7, {1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5, 5, 0, 6}},
        {1.0f, 10, {9, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5, 5, 0, 6, 6, 0, 7, 7, 0, 8, 8, 0, 9}},
        {-1.0f, 10, {9, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 9, 0}},
        {-0.05f, 5, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
        {7.0f, 10, {9, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5, 5, 0, 6, 6, 0, 7, 7, 0, 8, 8, 0, 9}}, // clamped to 1
    };
    for (const Case& c : cases) {
        // The arguments are centre x and y, width, height, depth, value and twin mode. The box
        // therefore spans x 80 to 120 and y 40 to 60, with the top of the image at y 60.
        const Gauge g = Gauge::Build(100.0f, 50.0f, 40.0f, 20.0f, 1.0f, c.value, 2);
        EXPECT_EQ(g.VertexCount(), c.vertices) << c.value;
        EXPECT_EQ(g.uvs.size(), 2 * c.vertices) << c.value;
        EXPECT_EQ(g.indices, c.indices) << c.value;
        EXPECT_EQ(g.twinMode, 2u);
        // The gauge stores the clamped value, so 7 is kept as 1, not as it was passed in.
        EXPECT_EQ(g.value, std::clamp(c.value, -1.0f, 1.0f));
    }
    // The edge points where a 0.05 sweep ends: tan of 0.05 and 0.06 of a turn to the left of the top middle.
    const Gauge small = Gauge::Build(100.0f, 50.0f, 40.0f, 20.0f, 1.0f, 0.05f, 0);
    // Vertex 3 is where the value ends and vertex 4 lies 0.01 of a turn further on. The tangent
    // scales half the width, 20, although the edge is only 10 above the centre: the angle is
    // measured in a square that is then stretched to the box.
    EXPECT_NEAR(small.positions[9], 100.0f - 20.0f * 0.3249197f, 1e-4);
    EXPECT_NEAR(small.positions[12], 100.0f - 20.0f * 0.3959280f, 1e-4);
    EXPECT_EQ(small.positions[10], 60.0f);
    // The UVs use the same tangent with half an image as the radius, so the picture stays in place
    // while the sweep uncovers it.
    EXPECT_NEAR(small.uvs[6], 0.5f - 0.5f * 0.3249197f, 1e-6);
    EXPECT_EQ(small.uvs[7], 0.0f);
    // A quarter past: the sweep ends on the left edge below its middle.
    const Gauge third = Gauge::Build(100.0f, 50.0f, 40.0f, 20.0f, 1.0f, 0.3f, 0);
    // 0.3 of a turn is 108 degrees, 18 past the left middle, so x is fixed on the edge at 80 and
    // the tangent of 18 degrees moves y below 50 instead.
    EXPECT_EQ(third.positions[15], 80.0f);
    EXPECT_NEAR(third.positions[16], 50.0f - 10.0f * 0.3249197f, 1e-4);
    // Mirrored: the same points on the other side of the centre.
    const Gauge full = Gauge::Build(100.0f, 50.0f, 40.0f, 20.0f, 1.0f, 1.0f, 0);
    const Gauge mirrored = Gauge::Build(100.0f, 50.0f, 40.0f, 20.0f, 1.0f, -1.0f, 0);
    for (std::size_t v = 0; v < 10; ++v) {
        // Reflection about the centre x of 100 maps x to 200 - x.
        EXPECT_FLOAT_EQ(mirrored.positions[3 * v], 200.0f - full.positions[3 * v]) << v;
        EXPECT_EQ(mirrored.positions[3 * v + 1], full.positions[3 * v + 1]) << v;
    }
}

TEST(SlotPanelGeometryTest, SlotKindsBuildTheirBatchesWithThePanelsAlpha) {
    HudScope hud(1, 0);
    const Node::SlotScreen screen{800.0f, 600.0f, 0, 0};
    NodeSlotPanel panel;
    panel.opacity = 0.5f; // F = 127
    struct Case {
        const char* name;
        SlotKind kind;
        float value;
        std::int8_t imageB, imageC;
        std::uint8_t tint, altColour, rotateUv;
        double level;
        std::size_t vertices;
        std::vector<std::int32_t> images;
        std::vector<std::uint32_t> firstColours; // the first batch's colours
    };
    // An opacity of 0.5 puts 0x7F on top of each opaque colour. In the partial sweeps the first
    // and the last edge vertex have alpha 0, which fades both ends of the fan, while full sweeps
    // have no such vertices. A value of 0 leaves out the image's value layer, and a level of 0 its
    // glow. A planar sweep of value 0 still yields one batch, only without vertices; a negative
    // wedge yields no batch.
    const Case cases[] = {
        {"kind 5", static_cast<SlotKind>(5), 1.0f, 2, 3, 0, 0, 0, 100, 0, {}, {}},
        {"image, value and glow", SlotKind::Image, 0.5f, 2, 3, 0, 0, 0, 128, 4, {4, 2, 3},
         {0x7F808080, 0x7F808080, 0x7F808080, 0x7F808080}},
        {"image with its alternative colour", SlotKind::Image, 0.0f, 2, 3, 0, 1, 1, 0, 4, {4},
         {0x7F47575F, 0x7F47575F, 0x7F47575F, 0x7F47575F}},
        {"planar sweep at 0.05", SlotKind::PlanarSweep, 0.05f, -1, 3, 0, 0, 0, 0, 5, {4},
         {0x7F808080, 0x00808080, 0x7F808080, 0x7F808080, 0x00808080}},
        {"tinted full planar sweep", SlotKind::PlanarSweep, 1.0f, -1, 3, 1, 0, 0, 200, 10, {4},
         std::vector<std::uint32_t>(10, 0x7F608000)},
        {"empty planar sweep", SlotKind::PlanarSweep, 0.0f, -1, -1, 0, 0, 0, 0, 0, {4}, {}},
        {"negative wedge", SlotKind::WedgeSweep, -0.5f, -1, 3, 0, 0, 0, 200, 0, {}, {}},
        {"wedge at 0.975 is full", SlotKind::WedgeSweep, 0.975f, -1, 3, 0, 0, 0, 200, 10, {4, 3},
         std::vector<std::uint32_t>(10, 0x7F808080)},
        {"wedge at 0.3", SlotKind::WedgeSweep, 0.3f, -1, -1, 0, 0, 0, 0, 7, {4},
         {0x7F808080, 0x00808080, 0x7F808080, 0x7F808080, 0x7F808080, 0x7F808080, 0x00808080}},
    };
    for (const Case& c : cases) {
        // Slot 5 is reused for all rows, so each field that the table varies is written again in
        // each pass.
        NodeSlot& slot = PutSlot(panel, 5, c.kind, 0.2f, 0.3f, 0.1f, 0.1f, 4);
        slot.value = c.value;
        slot.imageB = c.imageB;
        slot.imageC = c.imageC;
        slot.tint = c.tint;
        slot.altColour = c.altColour;
        slot.rotateUv = c.rotateUv;
        slot.level = c.level;
        const Node::SlotGeometry g = Node::BuildSlotGeometry(screen, slot, panel);
        EXPECT_EQ(g.positions.size(), 3 * c.vertices) << c.name;
        std::vector<std::int32_t> images;
        // The order of the batches is compared as well, since it is the order of drawing: base
        // image, value layer, then glow. Drawable is asked only where there are at least three
        // vertices, as the empty sweep's batch has nothing to draw.
        for (const Node::SlotBatch& b : g.batches) {
            images.push_back(b.image);
            if (c.vertices >= 3)
                EXPECT_TRUE(g.Drawable(b)) << c.name;
        }
        EXPECT_EQ(images, c.images) << c.name;
        // A kind that builds nothing has no first batch to read.
        if (!g.batches.empty())
            EXPECT_EQ(g.batches.front().colours, c.firstColours) << c.name;
        EXPECT_FALSE(g.hasGauge);
    }
    // The value layer: 0.5 of the image's alpha; the rotated UVs start one corner on.
    NodeSlot& image = PutSlot(panel, 5, SlotKind::Image, 0.2f, 0.3f, 0.1f, 0.1f, 4);
    image.value = 0.5f;
    image.imageB = 2;
    image.rotateUv = 1;
    const Node::SlotGeometry g = Node::BuildSlotGeometry(screen, image, panel);
    ASSERT_EQ(g.batches.size(), 2u);
    EXPECT_EQ(g.batches[1].colours.front(), 0x3F808080u); // 127 x 127 / 256 = 63
    // The rotation shows in the indices: these are 0 1 2, 0 2 3 with one added, 3 wrapping round
    // to 0.
    EXPECT_EQ(g.batches[1].uvIndices, (std::vector<std::uint16_t>{1, 2, 3, 1, 3, 0}));
    EXPECT_EQ(g.uvs, (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
}

TEST(SlotPanelGeometryTest, TwinPairsHandTheSecondGaugeToTheRenderer) {
    HudScope hud(1, 0);
    NodeSlotPanel panel;
    panel.opacity = 1.0f;
    Karnwick::Testing::PutTwinGauges(panel);
    // Slots 2 and 34 are set to the exact twin state, the first full at 1 and the second at -1.
    // The pairs are 32 apart: 1 with 33 and 2 with 34.
    PutSlot(panel, 2, SlotKind::PlanarSweep, 0.02f, 0.1f, 0.05f, 0.05f, 26).value = 1.0f;
    PutSlot(panel, 34, SlotKind::PlanarSweep, 0.34f, 0.1f, 0.05f, 0.05f, 31).value = -1.0f;
    panel.slots[1]->value = 0.5f; // the pair (1, 33) does not match: (2, 34) is the twin
    panel.slots[33]->value = -1.0f;
    struct Case {
        int slot;
        std::uint32_t mode;
    };
    for (const Case& c : {Case{1, 0}, Case{33, 0}, Case{2, 1}, Case{34, 2}})
        EXPECT_EQ(Node::TwinModeOf(*panel.slots[c.slot], panel), c.mode) << c.slot;
    const Node::SlotScreen screen{800.0f, 600.0f, 0, 0};
    const Node::SlotGeometry second = Node::BuildSlotGeometry(screen, *panel.slots[34], panel);
    // The gauge's fields mean something only when hasGauge is set, so the test stops here
    // otherwise.
    ASSERT_TRUE(second.hasGauge);
    EXPECT_EQ(second.gauge.twinMode, 2u);
    EXPECT_EQ(second.gauge.value, -1.0f);
    // A mode belongs to the pair, not to one slot: hiding 34 takes the mode from 2 as well,
    // although slot 2 has not changed.
    panel.slots[34]->visible = 0;
    EXPECT_EQ(Node::TwinModeOf(*panel.slots[2], panel), 0u);
}

TEST(SlotPanelGeometryTest, CollectedSlotsFollowTheTwinOrder) {
    struct Case {
        int game;
        bool twins;
        float slot34;
        std::vector<int> order;
    };
    // Without twins the order is plain ascending index. Slot 40 is missing from the lists because
    // it is made invisible below.
    const std::vector<int> plain = {0, 1, 2, 3, 4, 30, 31, 32, 33, 34, 35, 36};
    // With twins, slots 30 and 33 move forward to stand right after 1 and ahead of 2; the others
    // keep their ascending order. The hiding limit for slot 34 includes -0.5 itself, and -0.49 is
    // shown again. Without twins the same -0.5 hides nothing.
    const Case cases[] = {
        {1, true, 0.0f, {0, 1, 30, 33, 2, 3, 4, 31, 32, 34, 35, 36}},
        {1, true, -0.5f, {0, 1, 30, 33, 2, 3, 4, 31, 32, 35, 36}}, // -0.5 hides slot 34
        {1, true, -0.49f, {0, 1, 30, 33, 2, 3, 4, 31, 32, 34, 35, 36}},
        {1, false, -0.5f, plain},
        {2, true, -0.5f, plain}, // twins only in the second game
    };
    for (const Case& c : cases) {
        HudScope hud(c.game, 0);
        NodeSlotPanel panel;
        for (int i : {0, 1, 2, 3, 4, 31, 32, 34, 36, 40})
            PutSlot(panel, i, SlotKind::PlanarSweep, 0, 0, 0.1f, 0.1f, 0);
        // Both branches supply slots 30, 33 and 35, so the rows differ in whether the set counts
        // as twins and not in which slots exist.
        if (c.twins)
            Karnwick::Testing::PutTwinGauges(panel);
        else
            for (int i : {30, 33, 35})
                PutSlot(panel, i, SlotKind::PlanarSweep, 0, 0, 0.1f, 0.1f, 0);
        // Set after the twin helper has run, so that the row's value is the one that stands.
        panel.slots[34]->value = c.slot34;
        panel.slots[40]->visible = 0;
        // The array is left uninitialised and the loop below reads every place, so CollectSlots
        // has to write null into the places it does not use.
        const NodeSlot* out[vur::ziz::SlotRoom];
        Node::CollectSlots(panel, out);
        std::vector<int> order;
        // Each pointer is turned back into an index by finding the panel slot with the same
        // address; null places are passed over.
        for (const NodeSlot* s : out)
            for (int i = 0; s && i < vur::ziz::SlotRoom; ++i)
                if (panel.slots[i].get() == s)
                    order.push_back(i);
        EXPECT_EQ(order, c.order) << c.game << " " << c.twins << " " << c.slot34;
    }
}

TEST(SlotPanelGeometryTest, MeterBarsFollowTheirValueAndMarkTheFillsEdge) {
    HudScope hud(1, 0);
    const Node::SlotRect r{100.0f, 50.0f, 200.0f, 20.0f, 1.0f};
    struct Case {
        const char* name;
        float value;
        std::int8_t imageB, imageC;
        std::uint8_t marker;
        double level;
        std::size_t vertices;
        float fillEdge; // vertex 6's x in widths from x
        std::vector<std::int32_t> images;
        std::size_t fillIndices;
    };
    // The fill has two stretches. Up to 0.37875 its edge runs evenly to 0.8125 of the width;
    // beyond that it advances three widths per unit of value: 0.8125 + 3 x (0.5 - 0.37875) =
    // 1.17625, which is x = 100 + 200 x 1.17625 = 335.25, past the rectangle's right side at 300.
    // The second stretch costs one more quad, so 12 indices become 18. A marker adds four
    // vertices, 12 to 15.
    const Case cases[] = {
        {"short at 0.37875", 0.37875f, 2, -1, 0, 0, 12, 0.8125f, {4, 2}, 12},
        {"long just above", 0.379f, 2, -1, 0, 0, 12, 0.81325f, {4, 2}, 18},
        {"no fill image", 0.2f, -1, -1, 0, 0, 12, 0.2f / 0.37875f * 0.8125f, {4, -1}, 12},
        {"marker at 0.3", 0.3f, 2, 3, 1, 255, 16, 0.3f / 0.37875f * 0.8125f, {4, 2, 3}, 12},
        {"marker at 0.5", 0.5f, 2, 3, 1, 255, 16, 1.17625f, {4, 2, 3, 31}, 18},
    };
    for (const Case& c : cases) {
        NodeSlot slot;
        slot.kind = static_cast<std::uint32_t>(SlotKind::MeterBar);
        slot.value = c.value;
        slot.imageA = 4;
        slot.imageB = c.imageB;
        slot.imageC = c.imageC;
        slot.marker = c.marker;
        slot.level = c.level;
        Node::SlotGeometry g;
        Node::BuildMeterBarSlot(g, r, slot, 1.0f);
        EXPECT_EQ(g.positions.size(), 3 * c.vertices) << c.name;
        // Element 18 is the x of vertex 6, at three floats per vertex.
        EXPECT_NEAR(g.positions[18], 100.0f + 200.0f * c.fillEdge, 1e-3) << c.name;
        std::vector<std::int32_t> images;
        for (const Node::SlotBatch& b : g.batches) {
            images.push_back(b.image);
            EXPECT_TRUE(g.Drawable(b)) << c.name;
        }
        EXPECT_EQ(images, c.images) << c.name;
        // Batch 1 is the fill. It exists even with no fill image, where it carries -1 as its
        // image.
        EXPECT_EQ(g.batches[1].positionIndices.size(), c.fillIndices) << c.name;
        // Colours are stored per vertex, and a top byte of 0 makes vertex 4 fully transparent.
        EXPECT_EQ(g.batches[1].colours[4], 0x808080u) << c.name; // the fill's soft leading edge
        if (c.vertices == 16 && c.value < 0.35f)
            for (int k = 13; k < 16; ++k) // collapsed on one point
                EXPECT_EQ(g.positions[3 * k], g.positions[36]) << c.name;
        // Image 31 appears only in the row with the marker at 0.5; at 0.3 the marker's vertices
        // share one x and the list ends with imageC.
        if (images.back() == 31)
            EXPECT_EQ(g.batches.back().colours[12], 0xFF808080u) << c.name;
    }
}

TEST(SlotPanelGeometryTest, FrameIconsPickTheirHalvesByState) {
    HudScope hud(1, 0);
    const Node::SlotRect r{10.0f, 20.0f, 30.0f, 40.0f, 1.0f};
    struct Case {
        float state;
        std::int32_t n;
        std::vector<std::int32_t> images;
        std::vector<std::size_t> indexCounts;
    };
    // The state has 0.3 added and is then cut to a whole number, so 2.7 counts as 3. States
    // outside the range, 16 and infinity among them, fall back to 0, the full icon of two quads
    // with 12 indices. In the other rows a half is one quad of 6 indices, whose image is imageA
    // plus the state: 10 + 3 = 13.
    const Case cases[] = {
        {2.7f, 3, {13}, {6}},          // 2.7 + 0.3
        {-1.0f, 0, {10}, {12}},        // the mirrored full icon
        {16.0f, 0, {10}, {12}},
        {5.0f, 5, {15}, {6}},          // the lower half only, imageA + 5
        {12.0f, 12, {10, 22}, {6, 6}}, // the upper half with imageA + 12
        {std::numeric_limits<float>::infinity(), 0, {10}, {12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Node::FrameIconState(c.state), c.n) << c.state;
        NodeSlot slot;
        slot.kind = static_cast<std::uint32_t>(SlotKind::FrameIcon);
        slot.state = c.state;
        slot.imageA = 10;
        Node::SlotGeometry g;
        Node::BuildFrameIconSlot(g, r, slot, 1.0f);
        std::vector<std::int32_t> images;
        std::vector<std::size_t> counts;
        for (const Node::SlotBatch& b : g.batches) {
            images.push_back(b.image);
            counts.push_back(b.positionIndices.size());
            EXPECT_TRUE(g.Drawable(b)) << c.state;
        }
        EXPECT_EQ(images, c.images) << c.state;
        EXPECT_EQ(counts, c.indexCounts) << c.state;
    }
    // A glowing icon is widened by the side glow; the value layer shows on state 0.
    NodeSlot slot;
    slot.kind = static_cast<std::uint32_t>(SlotKind::FrameIcon);
    slot.imageA = 10;
    slot.imageB = 11;
    slot.imageC = 12;
    slot.value = 1.0f;
    slot.level = 255.0;
    Node::SlotGeometry g;
    Node::BuildFrameIconSlot(g, r, slot, 1.0f);
    // 27 floats are nine vertices.
    EXPECT_EQ(g.positions.size(), 27u);
    ASSERT_EQ(g.batches.size(), 3u);
    EXPECT_EQ(g.batches[2].image, 12);
    // Four triangles form a band between vertices 6, 7, 8 and 1, 0, 5. The first group has the
    // glow colour, half of 255 being 0x7F, and vertex 6 the plain grey, as the two checks below
    // show.
    EXPECT_EQ(g.batches[2].positionIndices, (std::vector<std::uint16_t>{6, 1, 7, 1, 7, 0, 7, 0, 8, 0, 8, 5}));
    EXPECT_EQ(g.batches[2].colours[0], 0xFF7F7F7Fu);
    EXPECT_EQ(g.batches[2].colours[6], 0xFF808080u);
}

// One triangle's gauge: corners (x, y, u) with v = y, centre x 0, width 2; every colour opaque grey.
Node::SweepGauge TriangleGauge(const float (&corners)[3][3]) {
    Node::SweepGauge g;
    // With centre 0 and width 2, a cut at image position u lies at x = 2 x (u - 0.5), which is how
    // the expected cuts are worked out.
    g.cx = 0.0f;
    g.w = 2.0f;
    for (const auto& c : corners) {
        g.positions.insert(g.positions.end(), {c[0], c[1], 1.0f});
        g.uvs.insert(g.uvs.end(), {c[2], c[1]});
    }
    g.indices = {0, 1, 2};
    return g;
}

TEST(SlotPanelGeometryTest, TwinGaugeClipsAtTheImagesMiddleWithASoftEdge) {
    const std::vector<std::uint32_t> grey(3, 0xFF808080u);
    const float twoIn[3][3] = {{-1, 0, 0}, {1, 0, 1}, {-1, 1, 0}};
    const float oneIn[3][3] = {{-1, 0, 0}, {1, 0, 1}, {1, 1, 1}};
    // Each u here is above the cut at 0.25, so nothing is left to keep.
    const float noneIn[3][3] = {{0.5f, 0, 0.6f}, {1, 0, 1}, {1, 1, 1}};
    // The three corners share y 0 and enclose no area, although all of them lie on the kept side.
    const float flat[3][3] = {{-1, 0, 0}, {-0.9f, 0, 0.05f}, {-0.8f, 0, 0.1f}};
    struct Case {
        const char* name;
        const float (*corners)[3][3];
        std::uint32_t texels;
        std::size_t triangles;
        float xCut;
    };
    // The cut lies half a texel left of the image's middle: u = 0.5 - 1 / (2 x texels). Two texels
    // give 0.25, or x -0.5; 256 give 0.498046875; one texel gives 0, where nothing remains. Two
    // kept corners leave a quadrilateral of 2 triangles, one leaves a single triangle, and the
    // soft edge adds four strips of 2 triangles.
    const Case cases[] = {
        {"no texels", &twoIn, 0, 0, 0},
        {"one texel", &twoIn, 1, 0, 0},
        {"two corners in: a quadrilateral and its strips", &twoIn, 2, 2 + 8, -0.5f},
        {"one corner in: a triangle and its strips", &oneIn, 2, 1 + 8, -0.5f},
        {"256 texels", &twoIn, 256, 2 + 8, 2.0f * (0.498046875f - 0.5f)},
        {"every corner past the cut", &noneIn, 2, 0, 0},
        {"a flat triangle", &flat, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const Node::ClipMesh mesh = Node::ClipTwinGauge(TriangleGauge(*c.corners), grey, c.texels);
        EXPECT_EQ(mesh.indices.size(), 3 * c.triangles) << c.name;
        EXPECT_EQ(mesh.colours.size(), mesh.indices.size()) << c.name;
        if (c.triangles == 0)
            continue;
        // The kept corners sit at x -1 and are filtered out by the -0.99 limit, so the smallest x
        // left over is the cut itself.
        float leftmostCut = 1e9f;
        for (std::size_t i = 0; i < mesh.colours.size(); ++i)
            if (mesh.positions[3 * i] > -0.99f)
                leftmostCut = std::min(leftmostCut, mesh.positions[3 * i]);
        EXPECT_FLOAT_EQ(leftmostCut, c.xCut) << c.name;
    }
    // Colours that do not match the vertices give nothing.
    EXPECT_TRUE(Node::ClipTwinGauge(TriangleGauge(twoIn), {0xFF808080u}, 2).indices.empty());

    // The strips' alpha falls by one minus smoothstep from the cut (x -0.5) to an eighth right of the
    // centre (x 0.25): factors 1, 0.84375, 0.5, 0.15625, 0.
    const Node::ClipMesh mesh = Node::ClipTwinGauge(TriangleGauge(twoIn), grey, 2);
    struct Stop {
        float x;
        std::uint32_t alpha;
    };
    // Five stops bound four strips of 0.75 / 4 = 0.1875 each. The alpha is rounded: 255 x 0.84375
    // = 215.2 gives 215, and 255 x 0.5 = 127.5 gives 128.
    const Stop stops[] = {{-0.5f, 255}, {-0.3125f, 215}, {-0.125f, 128}, {0.0625f, 40}, {0.25f, 0}};
    for (const Stop& stop : stops) {
        // Without this flag a stop that matches no vertex would pass, as the checks inside the
        // loop would never run.
        bool found = false;
        for (std::size_t i = 6; i < mesh.colours.size(); ++i) // after the clipped polygon's two triangles
            if (std::fabs(mesh.positions[3 * i] - stop.x) < 1e-6f) {
                found = true;
                EXPECT_EQ(mesh.colours[i] >> 24, stop.alpha) << stop.x;
                EXPECT_EQ(mesh.colours[i] & 0xFFFFFF, 0x808080u);
            }
        EXPECT_TRUE(found) << stop.x;
    }
    // The first strip: (Q at 0, P at 0, P at 1/4) with P the lower end of the cut edge (y 0), Q its upper
    // (y 0.75).
    EXPECT_EQ(std::vector<float>(mesh.positions.begin() + 18, mesh.positions.begin() + 27),
              (std::vector<float>{-0.5f, 0.75f, 1, -0.5f, 0, 1, -0.3125f, 0, 1}));
}

// Fills a triangle of the geometry with its first corner's colour, blended over the canvas by its alpha.
void FillTriangle(Karnwick::Testing::TestImage& image, const Node::SlotGeometry& g, const Node::SlotBatch& b,
                  std::size_t t) {
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = g.positions[3 * b.positionIndices[3 * t + k]];
        y[k] = g.positions[3 * b.positionIndices[3 * t + k] + 1];
    }
    // The colour is looked up by position index, so the colours must run parallel to the
    // geometry's vertices.
    const std::uint32_t colour = b.colours[b.positionIndices[3 * t]];
    const float alpha = static_cast<float>(colour >> 24) / 255.0f;
    // Twice the signed area. Dividing the weights by it, sign included, makes the inside test hold
    // for both turning directions, which the mirrored gauges need.
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    // Triangles collapsed to a line or a point cover nothing and would divide by zero below.
    if (area == 0.0f)
        return;
    const int x0 = static_cast<int>(std::floor(std::min({x[0], x[1], x[2]})));
    const int x1 = static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]})));
    const int y0 = static_cast<int>(std::floor(std::min({y[0], y[1], y[2]})));
    const int y1 = static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]})));
    // The bounding box is cut to the canvas, as slots can reach past its edges and At and Plot
    // take pixel positions.
    for (int py = std::max(y0, 0); py <= y1 && py < static_cast<int>(image.Height()); ++py)
        for (int px = std::max(x0, 0); px <= x1 && px < static_cast<int>(image.Width()); ++px) {
            // Pixels are tested at their centres. w0 and w1 are the weights of the first two
            // corners; the third is 1 - w0 - w1, hence the last condition.
            const float cx = px + 0.5f, cy = py + 0.5f;
            const float w0 = ((x[1] - cx) * (y[2] - cy) - (x[2] - cx) * (y[1] - cy)) / area;
            const float w1 = ((x[2] - cx) * (y[0] - cy) - (x[0] - cx) * (y[2] - cy)) / area;
            if (w0 < 0 || w1 < 0 || w0 + w1 > 1)
                continue;
            const std::uint32_t under = image.At(px, py);
            std::uint32_t out = 0xFF000000u;
            // Blends the three colour bytes one by one and leaves the canvas opaque. The scaled
            // colour can pass 255 (255 x 1.6 = 408), so the minimum is needed to keep a channel
            // from spilling into the next byte.
            for (int shift = 0; shift < 24; shift += 8) {
                const float a = static_cast<float>(under >> shift & 0xFF);
                const float c = static_cast<float>(colour >> shift & 0xFF) * 1.6f; // the games' 0x80 is full
                out |= static_cast<std::uint32_t>(std::min(255.0f, a + (c - a) * alpha)) << shift;
            }
            image.Plot(px, py, out);
        }
}

// A panel of each game and layout: its main group, a centred group around slot 27 and a sweep of each
// kind, every batch's triangles filled with their colours (one picture per game, the console layout below
// the pc one).
TEST(SlotPanelGeometryTest, DrawsEachGamesPanelForAPersonToLookAt) {
    const Node::SlotScreen screen{320.0f, 240.0f, 0, 0};
    for (int game = 0; game < 3; ++game) {
        // Two 240-high screens are stacked in one picture. An origin y of 1 shifts the second
        // panel down by exactly one screen height.
        Karnwick::Testing::TestImage image(320, 480, 0xFF202020u);
        for (int layout = 0; layout < 2; ++layout) {
            HudScope hud(game, layout);
            NodeSlotPanel panel;
            panel.opacity = 1.0f;
            panel.origin[1] = static_cast<float>(layout); // the console picture below
            Karnwick::Testing::PutMainGroup(panel, game);
            // Which of these slots exist depends on the game, so each is looked up before it is
            // filled.
            for (int i : {0, 1, 41})
                if (panel.slots[i]) {
                    panel.slots[i]->value = 0.6f;
                    panel.slots[i]->extent = 1.0f;
                }
            // Slot 27 is the anchor: in the games that centre, slots 26 and 28 are placed relative
            // to its middle, 0.3 + 0.1 / 2 = 0.35.
            PutSlot(panel, 27, SlotKind::Image, 0.3f, 0.7f, 0.1f, 0.1f, 5);
            PutSlot(panel, 26, SlotKind::WedgeSweep, 0.1f, 0.75f, 0.15f, 0.2f, 6).value = 0.7f;
            NodeSlot& glow = PutSlot(panel, 28, SlotKind::PlanarSweep, 0.6f, 0.75f, 0.15f, 0.2f, 7);
            glow.value = -0.4f;
            glow.imageC = 8;
            glow.level = 255.0;
            PutSlot(panel, 10, SlotKind::Image, 0.5f, 0.1f, 0.2f, 0.1f, 9).imageB = 2;
            panel.slots[10]->value = 0.5f;
            for (const auto& slot : panel.slots) {
                if (!slot)
                    continue;
                const Node::SlotGeometry g = Node::BuildSlotGeometry(screen, *slot, panel);
                // Batches that cannot be drawn are left out before FillTriangle indexes into their
                // positions and colours.
                for (const Node::SlotBatch& b : g.batches)
                    if (g.Drawable(b))
                        for (std::size_t t = 0; t < b.positionIndices.size() / 3; ++t)
                            FillTriangle(image, g, b, t);
            }
        }
        EXPECT_NE(image.At(50, 186), 0xFF202020u) << game; // the wedge of slot 26 near its centre
        EXPECT_TRUE(std::filesystem::exists(image.Write("slot-panel-game-" + std::to_string(game))));
    }
}

// The second game's twin pair (2, 34): the first gauge full, the second emptied and drawn cut at its
// image's middle (a 64-texel image) with the soft edge fading towards the first.
TEST(SlotPanelGeometryTest, DrawsTheTwinGaugesSoftEdgeForAPersonToLookAt) {
    HudScope hud(1, 0);
    const Node::SlotScreen screen{320.0f, 240.0f, 0, 0};
    NodeSlotPanel panel;
    panel.opacity = 1.0f;
    Karnwick::Testing::PutTwinGauges(panel);
    // Both slots share one rectangle, so the second gauge lies over the first and its fading edge
    // shows the first one beneath.
    PutSlot(panel, 2, SlotKind::PlanarSweep, 0.2f, 0.5f, 0.4f, 0.5f, 26).value = 1.0f;
    PutSlot(panel, 34, SlotKind::PlanarSweep, 0.2f, 0.5f, 0.4f, 0.5f, 31).value = -1.0f;
    Karnwick::Testing::TestImage image(320, 240, 0xFF202020u);
    const Node::SlotGeometry first = Node::BuildSlotGeometry(screen, *panel.slots[2], panel);
    for (std::size_t t = 0; t < first.batches[0].positionIndices.size() / 3; ++t)
        FillTriangle(image, first, first.batches[0], t);
    const Node::SlotGeometry second = Node::BuildSlotGeometry(screen, *panel.slots[34], panel);
    ASSERT_TRUE(second.hasGauge);
    Node::SlotBatch tinted = second.batches[0];
    // Only the colour bytes are replaced; the alpha stays, because the clipped edge fades from it.
    for (std::uint32_t& c : tinted.colours)
        c = (c & 0xFF000000u) | 0x006020; // the second gauge in another colour
    // ClipTwinGauge wants one colour per gauge vertex, otherwise it returns an empty mesh. With 64
    // texels the cut is at u = 0.5 - 1 / 128 = 0.4921875.
    const Node::ClipMesh clipped = Node::ClipTwinGauge(second.gauge, tinted.colours, 64);
    ASSERT_FALSE(clipped.indices.empty());
    // The clipped mesh is repacked as a slot geometry so that FillTriangle can paint it; its
    // positions, UVs and colours share one index list. FillTriangle uses one colour per triangle,
    // so the fade appears in steps.
    Node::SlotGeometry drawn;
    drawn.positions = clipped.positions;
    drawn.uvs = clipped.uvs;
    Node::SlotBatch batch;
    batch.positionIndices = clipped.indices;
    batch.uvIndices = clipped.indices;
    batch.colours = clipped.colours;
    for (std::size_t t = 0; t < batch.positionIndices.size() / 3; ++t)
        FillTriangle(image, drawn, batch, t);
    EXPECT_TRUE(std::filesystem::exists(image.Write("slot-panel-twin-gauge")));
}

} // namespace
