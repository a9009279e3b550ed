/*
 * Follows a node's screen envelope from its timing to the triangles it draws. Stepping the kit
 * advances the envelope, which writes its out fields and suspends the node when it is over;
 * BuildEnvelopeGeometry then reads only such results to make meshes in pixels of a 1280 by 720
 * screen. Some tests step a placed node, while the geometry test fills in the out fields by hand
 * to reach each mode directly. Two pictures are also written for a person to look at, with no
 * check on them.
 */
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;
using Envelope = vur::ziz::NodeEnvelope;

constexpr float Screen[4] = {0.0f, 0.0f, 1280.0f, 720.0f};

// A viewfinder node in the kit's Explicit list: mode 4, the given rectangle.
Node& Frame(NodeKit& kit, float x0, float y0, float x1, float y1, std::int32_t rectMode) {
    // The kit owns the node, so the reference is good only while the kit lives. The fields are
    // written after Init so that they stand whatever Init puts there.
    Node& n = kit.Place(vur::ziz::ExplicitList, 14);
    Envelope::Init(n.envelope, 4);
    n.envelope.rect[0] = x0;
    n.envelope.rect[1] = y0;
    n.envelope.rect[2] = x1;
    n.envelope.rect[3] = y1;
    n.envelope.rectMode = rectMode;
    n.envelope.colour = 0xFF000000u;
    n.envelope.colour2 = 0xFFFFFFFFu;
    return n;
}

TEST(RenderNodeEnvelopeScreen, TheViewfinderWaitsClosesAndHolds) {
    NodeKit kit;
    Node& n = Frame(kit, 100, 50, 1180, 670, 0);
    n.envelope.delayed = 1;
    n.envelope.delay = 1.0f;
    n.envelope.duration = 0.5f;
    struct Step {
        float dt;
        bool output;
        float fraction;
    };
    // Time past the delay counts towards the closing. After 0.5 and 0.75 seconds there is no
    // output; at 1.25 the fraction is (1.25 - 1.0) / 0.5 = 0.5, and at 1.75 the 1.5 is held at 1.
    for (const Step s : {Step{0.5f, false, 0.0f}, Step{0.25f, false, 0.0f}, Step{0.5f, true, 0.5f}, Step{0.5f, true, 1.0f}}) {
        kit.Step(s.dt);
        SCOPED_TRACE(n.envelope.elapsed);
        EXPECT_FALSE(n.flags & Node::Suspended);
        EXPECT_EQ(n.envelope.outValid != 0, s.output);
        if (s.output)
            EXPECT_FLOAT_EQ(n.envelope.outRectFraction, s.fraction);
    }
    EXPECT_FALSE(n.envelope.delayed);
    std::vector<Node::ScreenMesh> meshes;
    Node::BuildEnvelopeGeometry(n.envelope, Screen, meshes);
    ASSERT_EQ(meshes.size(), 1u);
    // 36 floats are 12 vertices of three, so element 12 is the x of vertex 4. At fraction 1 that
    // corner stands on the given rectangle.
    EXPECT_EQ(meshes[0].positions.size(), 36u);
    EXPECT_EQ(meshes[0].positions[12], 100.0f); // inner corner (a, b)
    EXPECT_EQ(meshes[0].positions[13], 50.0f);

    // The countdown opens the bars again and ends the node when its time is up.
    n.envelope.countdown = 1;
    // The opening runs over total, not duration: after 0.25 of 1.0 seconds the fraction is 1 -
    // 0.25 = 0.75. The next step passes the end and suspends the node.
    n.envelope.total = 1.0f;
    kit.Step(0.25f);
    EXPECT_FLOAT_EQ(n.envelope.outRectFraction, 0.75f);
    kit.Step(1.0f);
    EXPECT_TRUE(n.flags & Node::Suspended);
}

TEST(RenderNodeEnvelopeScreen, FrameLayoutAndEndings) {
    struct Case {
        const char* name;
        float rect[4];
        std::int32_t rectMode;
        bool countdown;
        bool suspended;
        float inner[4];
    };
    // Mode bit 0 reads the numbers as fractions of the screen and bit 1 centres a width and
    // height. For mode 3 that is 0.25 * 1280 = 320 by 0.5 * 720 = 360 around (640, 360), so x runs
    // from 480 to 800 and y from 180 to 540.
    const Case cases[] = {
        {"centred size", {200, 100, 0, 0}, 2, false, false, {540, 310, 740, 410}},
        {"fractions", {0.25f, 0.5f, 0.75f, 1.0f}, 1, false, false, {320, 360, 960, 720}},
        {"fractions then centred", {0.25f, 0.5f, 0, 0}, 3, false, false, {480, 180, 800, 540}},
        {"countdown with total 0", {0, 0, 10, 10}, 0, true, true, {}},
        {"a NaN rectangle", {NAN, 0, 10, 10}, 0, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeKit kit;
        Node& n = Frame(kit, c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.rectMode);
        n.envelope.countdown = c.countdown;
        kit.Step(1.0f / 60.0f);
        EXPECT_EQ((n.flags & Node::Suspended) != 0, c.suspended);
        if (c.suspended)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(n.envelope.outRect[i], c.inner[i]);
        // The layout is turned into pixels once; a mode left in place would convert the result
        // again on the next step.
        EXPECT_EQ(n.envelope.rectMode, 0);
    }
    // Without a screen the layout waits.
    Envelope e;
    Envelope::Init(e, 4);
    e.rect[0] = 200;
    e.rect[1] = 100;
    e.rectMode = 2;
    const float none[4] = {0, 0, 0, 0};
    // An empty screen gives nothing to centre on, so the envelope stays alive and keeps its mode
    // for a later step, without any output.
    EXPECT_TRUE(Node::StepFrameEnvelope(e, 0.1f, none));
    EXPECT_EQ(e.rectMode, 2);
    EXPECT_FALSE(e.outValid);
}

TEST(RenderNodeEnvelopeScreen, IrisFullScreenQuadsAndBrackets) {
    Envelope e;
    std::vector<Node::ScreenMesh> meshes;
    e.mode = 3;
    Node::BuildEnvelopeGeometry(e, Screen, meshes);
    EXPECT_TRUE(meshes.empty()); // nothing produced yet

    e.changed = 1;
    e.outFraction = 0.0f;
    e.outColour = 0xFF000000u;
    Node::BuildEnvelopeGeometry(e, Screen, meshes);
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(meshes[0].positions.size(), 96u);
    ASSERT_EQ(meshes[0].indices.size(), 48u);
    // Half the diagonal, about 734 pixels. A fully open iris has its inner edge at that distance
    // from the centre, so it clears the corners of the screen, and its outer edge at twice that.
    const float g = std::sqrt(1280.0f * 1280.0f + 720.0f * 720.0f) / 2.0f;
    const float expected[4][2] = {{640 + g, 360}, {640 + 2 * g, 360}, {640 + 2 * g, 360 - g}, {640 + g, 360 - g}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(meshes[0].positions[k * 3], expected[k][0], 1.0f);
        EXPECT_NEAR(meshes[0].positions[k * 3 + 1], expected[k][1], 1.0f);
    }
    Karnwick::Testing::TestImage image(320, 180);
    for (std::size_t t = 0; t < meshes[0].indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t a = meshes[0].indices[t + k];
            const std::uint16_t b = meshes[0].indices[t + (k + 1) % 3];
            // Scaled to an eighth and shifted so that the screen's centre falls on the picture's
            // centre, leaving room for the ring outside the screen: 640 / 8 + 80 = 160.
            image.Line(meshes[0].positions[a * 3] / 8 + 80, meshes[0].positions[a * 3 + 1] / 8 + 45,
                       meshes[0].positions[b * 3] / 8 + 80, meshes[0].positions[b * 3 + 1] / 8 + 45, 0xFFFFFFFFu);
        }
    image.Write("render-node-iris");

    for (int mode : {1, 2}) {
        e.mode = mode;
        // The vector is reused, and its size of 1 shows that a build replaces the earlier meshes
        // and does not add to them.
        Node::BuildEnvelopeGeometry(e, Screen, meshes);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0].alternateBlend, mode == 2);
        EXPECT_EQ(meshes[0].positions[6], 1280.0f);
    }

    e.mode = 4;
    e.outValid = 1;
    e.outRect[0] = 100;
    e.outRect[1] = 100;
    e.outRect[2] = 300;
    e.outRect[3] = 200;
    e.outRectFraction = 0.0f; // fully open: the inner rectangle is the screen
    e.outHasExtra = 1;
    // The first two numbers inset the brackets from the screen's edges and the next two are arm
    // lengths. The top left arm ends at 10 + 40 = 50, and the top right corner stands at 1280 - 10
    // = 1270.
    const float extra[5] = {10, 10, 40, 30, 5};
    std::copy(std::begin(extra), std::end(extra), std::begin(e.outExtra));
    Node::BuildEnvelopeGeometry(e, Screen, meshes);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].positions[12], 0.0f);
    EXPECT_EQ(meshes[0].positions[15], 1280.0f);
    // 24 vertices, six for each of the four brackets, so element 18 is the first x of the second
    // bracket.
    ASSERT_EQ(meshes[1].positions.size(), 72u);
    EXPECT_EQ(meshes[1].positions[3], 10.0f + 40.0f);  // top left arm along x
    EXPECT_EQ(meshes[1].positions[18], 1270.0f);       // top right corner
    EXPECT_EQ(meshes[1].indices.size(), 48u);
    e.outRectFraction = 1.0f;
    Node::BuildEnvelopeGeometry(e, Screen, meshes);
    Karnwick::Testing::TestImage frame(320, 180);
    for (const Node::ScreenMesh& mesh : meshes)
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t a = mesh.indices[t + k];
                const std::uint16_t b = mesh.indices[t + (k + 1) % 3];
                // Black bars would not show in the picture, so their edges are drawn in grey and
                // those of the other mesh in white.
                frame.Line(mesh.positions[a * 3] / 4, mesh.positions[a * 3 + 1] / 4, mesh.positions[b * 3] / 4,
                           mesh.positions[b * 3 + 1] / 4, mesh.colour == 0xFF000000u ? 0xFF808080u : 0xFFFFFFFFu);
            }
    frame.Write("render-node-viewfinder");
}

} // namespace
