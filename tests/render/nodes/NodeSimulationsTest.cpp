/*
 * Steps effect parameter blocks directly through static functions of RenderManagerNode and checks
 * the counts, positions and colours each step leaves behind. A test fills a struct by field or by
 * numeric code, then advances it with time steps it picks itself. All progress lives in that
 * struct, so the calls within a test must keep their order: later expectations build on what
 * earlier steps left. Spray and quad steps also return whether the effect is still running.
 * SprayFromAbove plots its result into an image as well.
 */
#include "fx/Colors.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Karnwick::Testing::NodeKit;
using Karnwick::Testing::TestImage;
using Node = vur::ziz::RenderManagerNode;

int Enabled(const vur::ziz::Type13Params& s) {
    return static_cast<int>(std::count_if(s.particles.begin(), s.particles.end(),
                                          [](const auto& p) { return p.enabled != 0; }));
}

// The 0.2 and 0.6 add up to the 0.8 s of fading that the burst test below counts in steps.
vur::ziz::Type13Params Spray(int particles) {
    return Karnwick::Testing::SprayOf(particles, 0.2f, 0.6f);
}

TEST(RenderNodeSimulations, ALimitedSprayBurstsItsCountAndEndsOnceAllHaveFaded) {
    NodeKit kit;
    vur::ziz::Type13Params s = Spray(10);
    Node::SetSprayInt(s, 13106, 3);
    // With 13008 at 0 the whole burst comes out in one step: three of the ten particles are
    // enabled and burstLeft is already 0.
    Node::SetSprayFloat(s, 13008, 0.0f);
    ASSERT_TRUE(Node::StepSpray(s, 0.05f, nullptr));
    EXPECT_EQ(Enabled(s), 3);
    EXPECT_EQ(s.burstLeft, 0);
    int steps = 1;
    // The final call, which returns false, is not counted: 0.8 / 0.05 gives 16 steps, plus the
    // clearing one. The bound of 100 keeps a spray that does not end from hanging the test.
    while (Node::StepSpray(s, 0.05f, nullptr) && steps < 100) {
        EXPECT_LE(Enabled(s), 3);
        ++steps;
    }
    EXPECT_EQ(steps, 17); // 0.8 s of fading, then one step with every colour cleared
    EXPECT_EQ(Enabled(s), 0);

    // Without fade times a particle goes in the first move after its age passes 0.
    vur::ziz::Type13Params quick = Spray(1);
    Node::SetSprayFloat(quick, 13003, 0.0f);
    Node::SetSprayFloat(quick, 13004, 0.0f);
    Node::SetSprayInt(quick, 13106, 1);
    EXPECT_TRUE(Node::StepSpray(quick, 0.01f, nullptr));
    EXPECT_EQ(Enabled(quick), 1);
    EXPECT_EQ(quick.particles[0].colour, 0xFFFF8000u);
    // The step that disables the last particle still returns true; the end is reported one call
    // later.
    EXPECT_TRUE(Node::StepSpray(quick, 0.01f, nullptr));
    EXPECT_EQ(Enabled(quick), 0);
    EXPECT_EQ(quick.particles[0].colour, 0u);
    EXPECT_FALSE(Node::StepSpray(quick, 0.01f, nullptr));
}

TEST(RenderNodeSimulations, SprayFromAbove) {
    NodeKit kit;
    vur::ziz::Type13Params s = Spray(400);
    Node::SetSprayFloat(s, 13008, 0.005f);
    Node::SetSprayFloat(s, 13007, -6.0f);
    Node::SetSprayFloat(s, 13011, 0.0f);
    Node::SetSprayFloat(s, 13005, 0.5f);
    Node::SetSprayFloat(s, 13006, 1.0f);
    s.velocityDamping = {0.99f, 0.99f, 0.99f}; // as code 13203 stores (0.01, 0.01, 0.01)
    s.directionMin = {-1.0f, -1.0f, 0.5f};
    s.directionMax = {1.0f, 1.0f, 1.0f};
    const Engine::Math::Vec3 point{0.0f, 0.0f, 1.0f};
    // Sixty steps make one second. Every step must return true, so the spray has to be still
    // running at the end.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(Node::StepSpray(s, 1.0f / 60.0f, &point));
    TestImage image(256, 256);
    int drawn = 0;
    for (const auto& p : s.particles) {
        if (!p.enabled)
            continue;
        ++drawn;
        // Maps 40 pixels to one unit around the image centre and flips y: a particle at (1, 0.5)
        // lands on pixel (168, 108).
        const float x = 128.0f + p.position.x * 40.0f;
        const float y = 128.0f - p.position.y * 40.0f;
        for (int d = -1; d <= 1; ++d) {
            // The OR sets the top byte to FF whatever fade the colour has reached.
            image.Plot(static_cast<int>(x) + d, static_cast<int>(y), p.colour | 0xFF000000u);
            image.Plot(static_cast<int>(x), static_cast<int>(y) + d, p.colour | 0xFF000000u);
        }
        EXPECT_GE(p.position.z, 0.0f); // never below the floor
    }
    image.Write("render-node-spray-top");
    EXPECT_GT(drawn, 100);
    // Staying strictly below 400 means that the pool was not full after one second.
    EXPECT_LT(drawn, 400);
}

TEST(RenderNodeSimulations, ArrowsWithoutLifeAreDroppedInTheirFirstStep) {
    vur::ziz::Type10Params w;
    w.entries.resize(3);
    w.activeCount = 3;
    w.entries[0].life = 0.0f;
    w.entries[0].colour = 0xAAAAAAAA;
    w.entries[1].life = 1.0f;
    w.entries[1].velocity = {1.0f, 2.0f, 3.0f};
    w.entries[1].lengthStart = 1.0f;
    w.entries[1].lengthEnd = 3.0f;
    w.entries[1].age = 0.75f;
    w.entries[2].life = 2.0f;
    w.entries[2].colour = 0xCCCCCCCC;
    // Entry 0 is dropped and entry 2 moves into its place, so the first item carries entry 2's
    // colour.
    Node::StepWedges(w, 0.5f);
    // The lifeless entry makes no item and gives its place to the last active one, which is stepped next.
    ASSERT_EQ(w.items.size(), 2u);
    EXPECT_EQ(w.items[0].colour, 0xCCCCCCCCu);
    // Length comes from the age before the step: 1 + (3 - 1) * 0.75 = 2.5. The item is still
    // written although the age then reaches 1.25, past the life of 1.
    EXPECT_EQ(w.items[1].length, 2.5f);
    EXPECT_EQ(w.items[1].point.x, 0.5f);
    EXPECT_EQ(w.items[1].point.y, 1.0f);
    EXPECT_EQ(w.items[1].point.z, 0.0f); // height stays
    EXPECT_EQ(w.activeCount, 1u);        // the aged one went in the same step
    EXPECT_EQ(w.entries[0].colour, 0xCCCCCCCCu);
    // Dropping an entry lowers activeCount and leaves the vector's size alone.
    EXPECT_EQ(w.entries.size(), 3u);
}

TEST(RenderNodeSimulations, AStreakRespawnsOnceAndFadesByItsNewLife) {
    NodeKit kit;
    for (const int respawn : {0, 1}) {
        vur::ziz::Type9Params s;
        s.respawn = static_cast<std::uint8_t>(respawn);
        // Equal bounds fix the new life at 0.5, so the values below are exact.
        s.respawnMin = s.respawnMax = 0.5f;
        s.particles.resize(2);
        s.particles[0].life = 0.01f;
        s.particles[1].life = 5.0f;
        s.particles[1].velocity = {1.0f, 0.0f, 0.0f};
        Node::StepStreaks(s, 0.1f);
        ASSERT_EQ(s.particles.size(), respawn ? 2u : 1u);
        EXPECT_EQ(s.segments.size(), respawn ? 2u : 1u);
        if (!respawn) {
            // The dead streak is gone, and the survivor has moved to index 0 with 5.0 - 0.1 left.
            EXPECT_EQ(s.particles[0].life, 4.9f);
            continue;
        }
        EXPECT_EQ(s.particles[0].respawned, 1);
        // The overshoot counts against the new life: 0.01 - 0.1 = -0.09, and 0.5 - 0.09 = 0.41.
        // The fade is 1 / 0.5 = 2.
        EXPECT_FLOAT_EQ(s.particles[0].life, 0.41f);
        EXPECT_EQ(s.particles[0].fade, 2.0f);
        // Emptied here so that segments[0] below is what the next step writes, with 0.41 - 0.1 =
        // 0.31 of life left.
        s.segments.clear();
        Node::StepStreaks(s, 0.1f);
        EXPECT_EQ(s.segments[0].colour, Engine::FX::ScaleColor(0xFFFFFFFF, 2.0f * 0.31f));
        Node::StepStreaks(s, 0.4f); // a second death ends it
        EXPECT_EQ(s.particles.size(), 1u);
    }
}

TEST(RenderNodeSimulations, GridCountsRefuseLargeListsAndPairValidRowsAroundTheRing) {
    vur::ziz::Type12Params g;
    Node::SetGridInt(g, 12102, 300);
    // 300 by 300 is refused and itemCount stays 0, while the small counts that follow are
    // accepted.
    Node::SetGridInt(g, 12100, 300);
    EXPECT_EQ(g.itemCount, 0u);
    Node::SetGridInt(g, 12102, 3);
    Node::SetGridInt(g, 12100, 2);
    Node::SetGridInt(g, 12101, 1);
    ASSERT_EQ(g.rows.size(), 3u);
    EXPECT_EQ(g.cells.size(), 6u);
    EXPECT_EQ(g.indexStride, 4);
    g.rows[0].valid = 1;
    g.rows[1].valid = 1;
    Node::RecountGrid(g);
    // Two valid rows of two cells give 4, which is also where row 2 would start.
    EXPECT_EQ(g.validCellCount, 4u);
    EXPECT_EQ(g.rows[2].firstCell, 4u);
    EXPECT_EQ(g.edgeIndexCount, 2u); // one pair: rows 0 and 1
    EXPECT_EQ(g.vertexCount, 10u);
    g.rows[2].valid = 1;
    Node::RecountGrid(g);
    EXPECT_EQ(g.edgeIndexCount, 6u); // the ring closes: three pairs
    // The vertex counts here match 2 * (stride + 1) for one edge: 10 at stride 4 and 65536 at
    // 32767. A stride of 32768 would need 65538, so the old value stays.
    Node::SetGridInt(g, 12111, 32768);
    EXPECT_EQ(g.indexStride, 4);
    Node::SetGridInt(g, 12111, 32767); // 65536 vertices for its one edge
    EXPECT_EQ(g.indexStride, 32767);
    EXPECT_EQ(g.vertexCount, 65536u);
    Node::SetGridInt(g, 12101, 2); // a second edge would pass the limit
    EXPECT_EQ(g.edgeCount, 1u);
}

TEST(RenderNodeSimulations, OrientedQuadsEmittedOnceStopAndFinish) {
    vur::ziz::Type20Params q;
    q.capacity = 8;
    q.interval = 0.0f;
    q.emitMode = 1;
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
    EXPECT_TRUE(Node::StepOrientedQuads(q, 0.1f, m));
    ASSERT_EQ(q.items.size(), 1u);
    // The quad starts at the matrix's last row, y = 5, and has already moved by 0.1 within the
    // step that emitted it.
    EXPECT_EQ(q.items[0].centre.y, 4.9f); // moved along the negated second axis
    // Ten more steps add no quad, although the interval is 0 and seven places are free.
    for (int i = 0; i < 10; ++i)
        Node::StepOrientedQuads(q, 0.1f, m);
    EXPECT_EQ(q.items.size(), 1u);
    q.stopped = 1;
    // Stopping does not end the effect at once: after about 2.1 s in total the step still returns
    // true, and after 7.1 s it returns false.
    EXPECT_TRUE(Node::StepOrientedQuads(q, 1.0f, m));
    EXPECT_FALSE(Node::StepOrientedQuads(q, 5.0f, m));
}

} // namespace
