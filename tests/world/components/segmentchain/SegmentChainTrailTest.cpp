// The trail history and the ribbon the renderers draw.
#include "resources/GraphicObjects.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/segmentchain/SegmentChain.h"

#include <gtest/gtest.h>

namespace {

namespace S = Engine::World::SegmentChain;
using Engine::Math::Vec3;
using namespace Karnwick::Testing;

// A chain with a trail of `rings` rings over `segments` segments, its trail switched on and reset, in
// the hold mode so that only the test moves the segments.
struct TrailFixture {
    // The chain is built from the section first, and the ribbon is shown afterwards with the same
    // ring count, so the kit and the section agree on how long the history is.
    TrailFixture(WorldBuilder& world, std::uint32_t segments, std::uint32_t rings, float spacing = 2.0f)
        : kit(world, Section(segments, rings, spacing)) {
        kit.ShowRibbon(rings, &graphic);
    }
    // The chain outlives the fixture (the world frees it): it must not give back this graphic object.
    ~TrailFixture() { kit.ForgetRibbonGraphic(); }
    // Static because the constructor calls it in its initializer list, before kit exists.
    static SegmentChainSection Section(std::uint32_t segments, std::uint32_t rings, float spacing) {
        SegmentChainSection s;
        s.entries = SegmentEntries(segments);
        s.rings = rings;
        s.ringSpacing = spacing;
        return s;
    }
    // Moves segments 1 to 8 sideways by dx.
    void Shift(float dx) {
        // Starts at 1 because the trail does not read segment 0. The upper bound is the child
        // count, so the moved segments are exactly the trail's eight when the fixture was built
        // with nine.
        for (std::size_t i = 1; i < kit.ChildCount(); ++i) {
            Vec3 p = kit.Position(i);
            p.x += dx;
            kit.Place(i, p);
        }
    }
    // Declared before kit, so it is constructed earlier and destroyed later than the kit that was
    // given its address.
    Engine::Resource::GraphicObject graphic;
    SegmentChainKit kit;
};

// The trail takes eight points per ring from segments 1 to 8, so a chain needs a ninth segment
// before it gets one. Eight segments end at index 7 and leave the trail unallocated.
TEST(SegmentChainTrail, EightSegmentsCarryNoTrailAndNineUseSegmentsOneToEight) {
    WorldBuilder world(2);
    TrailFixture eight(world, 8, 4);
    EXPECT_EQ(eight.kit.Chain().state.trailAllocated, 0);
    TrailFixture nine(world, 9, 4);
    const S::Controller& c = nine.kit.Chain();
    ASSERT_EQ(c.state.trailAllocated, 1);
    // Four rings of eight points. The points of one ring lie together, so point k of a ring is at
    // ring * 8 + k and belongs to segment k + 1.
    ASSERT_EQ(c.ringPoints.size(), 32u);
    // After the reset in the fixture the whole history holds the current positions, so the oldest
    // ring must match as well as the newest.
    for (std::size_t ring = 0; ring < 4; ++ring)
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(c.ringPoints[ring * 8 + k].z, nine.kit.Position(k + 1).z);
}

// One advance puts the current points into ring 0 and, if they moved far enough, fills the gap to
// the previous ring with interpolated rings. The count is capped at the ring number less three.
TEST(SegmentChainTrail, AdvanceInterpolatesAtMostRingsLessThreeRings) {
    struct Case {
        const char* name;
        std::uint32_t rings;
        float spacing;
        float move;
        std::size_t interpolated;
    };
    // With spacing 2 a move of 6.5 covers three whole spacings, below the cap of 12 - 3 = 9, so
    // three rings go in. A move of 20 would ask for ten, but four rings allow 4 - 3 = 1. Spacing 0
    // gives no step to divide by and adds none.
    const Case cases[] = {
        {"a short move adds one ring", 4, 2.0f, 1.0f, 0},
        {"four rings insert at most one", 4, 2.0f, 20.0f, 1},
        {"spacing 0 never interpolates", 6, 0.0f, 20.0f, 0},
        {"a long move fills the gap", 12, 2.0f, 6.5f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(2);
        TrailFixture f(world, 9, c.rings, c.spacing);
        S::Controller& chain = f.kit.Chain();
        // Segment 8 is point 7 of a ring, which is why the checks below read index 7 plus a
        // multiple of 8.
        const float start = f.kit.Position(8).x;
        f.Shift(c.move);
        chain.UpdateTrail(true);
        EXPECT_FLOAT_EQ(chain.ringPoints[7].x, start + c.move);
        // A mark tells an interpolated ring from a sampled one, and ring 0 is always a real sample
        // here.
        EXPECT_FALSE(chain.ringMarks[0]);
        for (std::size_t l = 1; l <= c.interpolated; ++l) {
            EXPECT_TRUE(chain.ringMarks[l]) << l;
            const float x = chain.ringPoints[l * 8 + 7].x;
            EXPECT_GT(x, start);
            EXPECT_LT(x, start + c.move);
            // Older interpolated rings lie nearer the old position.
            EXPECT_LT(x, chain.ringPoints[(l - 1) * 8 + 7].x);
        }
        // The ring that was newest before the advance is pushed back by the new sample and the
        // interpolated rings. With three interpolated it ends up in ring 4, unmarked and still at
        // the old place.
        const std::size_t old = c.interpolated + 1;
        EXPECT_FALSE(chain.ringMarks[old]);
        EXPECT_FLOAT_EQ(chain.ringPoints[old * 8 + 7].x, start);
    }
}

TEST(SegmentChainTrail, AdvanceNeedsTheTrailOnAndNoReplay) {
    WorldBuilder world(2);
    TrailFixture f(world, 9, 4);
    S::Controller& chain = f.kit.Chain();
    const float start = f.kit.Position(8).x;
    f.Shift(1.0f);
    // The segments have already moved, so an advance that ignored the switch would show start + 1
    // in ring 0.
    chain.state.trailOn = 0;
    chain.UpdateTrail(true);
    EXPECT_FLOAT_EQ(chain.ringPoints[7].x, start);
    chain.state.trailOn = 1;
    // The trail is on again, so the replay flag alone has to stop this advance.
    chain.state.replayed = 1;
    chain.UpdateTrail(true);
    EXPECT_FLOAT_EQ(chain.ringPoints[7].x, start);
    chain.fadeLevel = 40;
    chain.UpdateTrail(false); // a reset takes the current points everywhere and clears the fade
    // Ring 3 is the oldest of the four. The replayed flag is still set, so it holds back an
    // advance but not a reset.
    EXPECT_FLOAT_EQ(chain.ringPoints[3 * 8 + 7].x, start + 1.0f);
    EXPECT_EQ(chain.fadeLevel, 0);
}

TEST(SegmentChainTrail, RenderDataLaysColoursCoordinatesAndIndices) {
    WorldBuilder world(2);
    TrailFixture f(world, 9, 5);
    S::Controller& chain = f.kit.Chain();
    // Above the range of the record's fade, which must come out limited to 255 instead of
    // wrapping.
    chain.fadeLevel = 300;
    chain.textureOrientation = 0;
    S::TrailDrawRecord record;
    ASSERT_TRUE(chain.BuildRenderData(record));
    ASSERT_EQ(record.positions.size(), 5u * 8u * 3u);
    ASSERT_EQ(record.textureCoordinates.size(), 5u * 8u * 2u);
    ASSERT_EQ(record.colours.size(), 40u);
    // Five rings leave four gaps, each gap has seven quads between its eight points, and a quad
    // takes two triangles: 4 * 7 * 6 = 168 indices.
    ASSERT_EQ(record.indices.size(), 4u * 7u * 6u);
    EXPECT_EQ(record.graphic, &f.graphic);
    EXPECT_EQ(record.fade, 255);
    // The columns are the expected colours of points 0 and 3. They differ in ring 1 alone, so the
    // colour there depends on the point as well as on the ring.
    const std::uint32_t byRing[5][2] = {{0x19191919u, 0x19191919u},
                                        {0u, 0xAFAFAFAFu},
                                        {0x64646464u, 0x64646464u},
                                        {0x4B4B4B4Bu, 0x4B4B4B4Bu},
                                        {0x19191919u, 0x19191919u}};
    for (std::size_t ring = 0; ring < 5; ++ring) {
        EXPECT_EQ(record.colours[ring * 8], byRing[ring][0]) << ring;
        EXPECT_EQ(record.colours[ring * 8 + 3], byRing[ring][1]) << ring;
    }
    // Ring 2, point 7: u = 0.5, v = 1.
    EXPECT_FLOAT_EQ(record.textureCoordinates[(2 * 8 + 7) * 2], 0.5f);
    EXPECT_FLOAT_EQ(record.textureCoordinates[(2 * 8 + 7) * 2 + 1], 1.0f);
    // The last quad joins ring 3 to ring 4 at points 6 and 7.
    const std::uint16_t last[6] = {30, 38, 31, 38, 39, 31};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(record.indices[record.indices.size() - 6 + static_cast<std::size_t>(i)], last[i]);
    // Ring 1, point 2, third component. Point 2 comes from segment 3 because the trail skips
    // segment 0.
    EXPECT_FLOAT_EQ(record.positions[(1 * 8 + 2) * 3 + 2], f.kit.Position(3).z);
}

TEST(SegmentChainTrail, TextureOrientationsSevenAndAboveAgree) {
    WorldBuilder world(2);
    TrailFixture f(world, 9, 5);
    S::Controller& chain = f.kit.Chain();
    // Ring 1 (u = 0.25), point 7 (v = 1).
    const std::size_t at = (1 * 8 + 7) * 2;
    // With u = 0.25 and v = 1, the rows are (u, v), (u, 1 - v), (1 - u, v), (1 - u, 1 - v), then
    // the same with the axes swapped: (v, u), (1 - v, u), (v, 1 - u), (1 - v, 1 - u). The last two
    // rows repeat the one for 7.
    const float expected[][2] = {{0.25f, 1.0f}, {0.25f, 0.0f}, {0.75f, 1.0f}, {0.75f, 0.0f}, {1.0f, 0.25f},
                                 {0.0f, 0.25f}, {1.0f, 0.75f}, {0.0f, 0.75f}, {0.0f, 0.75f}, {0.0f, 0.75f}};
    const std::uint32_t orientations[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < std::size(orientations); ++i) {
        chain.textureOrientation = orientations[i];
        S::TrailDrawRecord record;
        ASSERT_TRUE(chain.BuildRenderData(record));
        EXPECT_FLOAT_EQ(record.textureCoordinates[at], expected[i][0]) << orientations[i];
        EXPECT_FLOAT_EQ(record.textureCoordinates[at + 1], expected[i][1]) << orientations[i];
    }
}

TEST(SegmentChainTrail, RenderDataRefusesWithoutEverythingInPlace) {
    WorldBuilder world(2);
    TrailFixture f(world, 9, 4);
    S::Controller& chain = f.kit.Chain();
    S::TrailDrawRecord record;
    // Filled beforehand so that a refusal which cleared or partly wrote the index list would show
    // in the size check.
    record.indices = {1, 2, 3};
    struct Case {
        const char* name;
        void (*spoil)(S::Controller&);
    };
    // Each entry breaks one condition and leaves the others as the fixture set them, so a refusal
    // can be traced to that condition.
    const Case cases[] = {
        {"no graphic object", [](S::Controller& c) { c.graphic = nullptr; }},
        {"trail off", [](S::Controller& c) { c.state.trailOn = 0; }},
        {"replayed", [](S::Controller& c) { c.state.replayed = 1; }},
        {"mode 0", [](S::Controller& c) { c.mode = S::ModeRest; }},
        {"not wanted", [](S::Controller& c) { c.trailWanted = 0; }},
        {"a segment gone", [](S::Controller& c) { c.segments[4].object.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chain per case keeps one spoiled condition from hiding the next.
        TrailFixture g(world, 9, 4);
        c.spoil(g.kit.Chain());
        EXPECT_FALSE(g.kit.Chain().BuildRenderData(record));
        EXPECT_EQ(record.indices.size(), 3u);
    }
    // The unspoiled chain is the counterpart: the same setup is accepted, and the record used for
    // the refusals can still be filled.
    EXPECT_TRUE(chain.BuildRenderData(record));
}

TEST(SegmentChainTrail, OnlyTheChainThatSteppedLastIsCurrent) {
    CurrentChainScope scope;
    WorldBuilder world(2);
    TrailFixture first(world, 9, 4);
    TrailFixture second(world, 9, 4);
    first.kit.Step();
    second.kit.Step();
    EXPECT_EQ(S::CurrentChain(), &second.kit.Chain());
    // Stepping the first chain again takes the place back, so the order of steps decides and not
    // the order of creation.
    first.kit.Step();
    EXPECT_EQ(S::CurrentChain(), &first.kit.Chain());
}

TEST(SegmentChainTrail, ADestroyedChainIsNoLongerCurrent) {
    CurrentChainScope scope;
    {
        auto chain = S::CreateController(nullptr);
        // The chain is destroyed at the end of this block while it is still current, so its
        // destruction has to clear the pointer that CurrentChain returns.
        S::SetCurrentChain(chain.get());
    }
    EXPECT_EQ(S::CurrentChain(), nullptr);
}

} // namespace
