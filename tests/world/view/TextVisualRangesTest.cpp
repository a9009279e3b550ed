#include "world/view/TextVisuals.h"

#include "core/config/Settings.h"
#include "support/TextVisualKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Engine::World::TextVisual;
using Karnwick::Testing::MarkedGlyph;
using Karnwick::Testing::TextObject;
using Karnwick::Testing::WorldBuilder;

// Sets the stored video size for a test and puts the settings back.
class VideoSizeScope {
public:
    VideoSizeScope(std::int32_t width, std::int32_t height) : saved_(Engine::Config::CurrentSettings().video) {
        Engine::Config::CurrentSettings().video.width = width;
        Engine::Config::CurrentSettings().video.height = height;
    }
    ~VideoSizeScope() { Engine::Config::CurrentSettings().video = saved_; }

private:
    Engine::Config::VideoSettings saved_;
};

// Line 0: ten glyphs, glyph 3 marked 0 and glyph 7 marked 1; line 1: five unmarked glyphs; line 2 the
// same ten glyphs with its effects switched off.
void FillRangeLines(TextVisual& v) {
    for (int line : {0, 2}) {
        v.lines[line].glyphs.assign(10, MarkedGlyph(9));
        v.lines[line].glyphs[3] = MarkedGlyph(0);
        v.lines[line].glyphs[7] = MarkedGlyph(1);
        v.lines[line].currentIndex = 2;
        v.lines[line].shownLength = 5;
    }
    v.lines[1].glyphs.assign(5, MarkedGlyph(9));
    v.lines[1].currentIndex = 2;
    v.lines[1].shownLength = 20;
    v.lines[2].flags = 0x0400;
}

TEST(TextVisualRangesTest, RangesFollowTheStartAndCountCodes) {
    TextVisual v;
    FillRangeLines(v);
    struct Case {
        std::uint32_t line;
        std::int32_t start, count;
        std::uint64_t first, n;
        bool enabled;
    };
    const Case cases[] = {
        {0, -10, 0, 4, 6, true},   // after the first glyph marked 0
        {0, -26, 0, 4, 6, true},   // marker codes wrap every 16
        {0, -25, 0, 10, 0, true},  // marker 15: none, an empty range at the end
        {1, -10, 0, 5, 0, true},   // no marked glyph on the line
        {0, 2, 5, 2, 5, true},     // an explicit count within the rest
        {0, 2, 20, 2, 8, true},    // a count past the end keeps the rest
        {0, 2, 0, 2, 8, true},     // 0: the rest of the line
        {0, 2, -3, 2, 8, true},    // other negative counts: the rest of the line
        {0, 12, 3, 10, 0, true},   // a start past the end
        {0, -1, 3, 10, 0, true},   // a negative start
        {0, -2, -2, 2, 5, true},   // the line's current index and shown length
        {1, -2, -2, 2, 3, true},   // a shown length past the end keeps the rest
        {0, 2, -11, 2, 5, true},   // up to the glyph marked 1
        {0, 4, -10, 4, 6, true},   // the marked glyph lies before the start: the rest
        {2, 0, 3, 0, 3, false},    // the line's flags switch its effects off
        {64, 0, 3, 0, 0, false},   // lines past 63 give an empty range
        {70, -10, -2, 0, 0, false},
    };
    for (const Case& c : cases) {
        TextVisual::TimedEffect effect;
        effect.line = c.line;
        effect.startCode = c.start;
        effect.countCode = c.count;
        const TextVisual::Range r = TextVisual::ResolveRange(v, effect);
        EXPECT_EQ(r.first, c.first) << c.line << " " << c.start << " " << c.count;
        EXPECT_EQ(r.count, c.n) << c.line << " " << c.start << " " << c.count;
        EXPECT_EQ(r.enabled, c.enabled) << c.line << " " << c.start << " " << c.count;
    }
}

TEST(TextVisualRangesTest, ProgressClampsAndRemovalMovesTheLastEffect) {
    struct Case {
        float duration, elapsed, progress;
    };
    const Case cases[] = {{0.0f, 3.0f, 1.0f}, {2.0f, 3.0f, 1.0f}, {2.0f, 0.5f, 0.25f},
                          {2.0f, -1.0f, 0.0f}, {-1.0f, 0.5f, 1.0f}};
    for (const Case& c : cases) {
        TextVisual::TimedEffect effect;
        effect.duration = c.duration;
        effect.timer = c.elapsed;
        EXPECT_EQ(TextVisual::EffectProgress(effect), c.progress) << c.duration << " " << c.elapsed;
    }

    TextVisual v;
    for (std::uint32_t i = 0; i < 4; ++i)
        v.effects[i].kind = 10 + i;
    v.effectCount = 4;
    TextVisual::RemoveEffect(v, 0); // the last takes its place
    EXPECT_EQ(v.effectCount, 3u);
    EXPECT_EQ(v.effects[0].kind, 13u);
    TextVisual::RemoveEffect(v, 2); // the last itself: nothing moves
    EXPECT_EQ(v.effectCount, 2u);
    EXPECT_EQ(v.effects[1].kind, 11u);
    TextVisual::RemoveEffect(v, 2); // past the count
    EXPECT_EQ(v.effectCount, 2u);
}

TEST(TextVisualRangesTest, RoundingIsHalfAwayFromZeroAndSaturates) {
    struct Case {
        std::int16_t value;
        double factor;
        std::int16_t result;
    };
    const Case cases[] = {{3, 0.5, 2},         {-3, 0.5, -2},          {7, 1.0, 7},     {5, 0.3, 2},
                          {20000, 2.0, 32767}, {-20000, 2.0, -32768}, {100, 1e300, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(TextVisual::RoundScaled(c.value, c.factor), c.result) << c.value << " x " << c.factor;
}

TEST(TextVisualRangesTest, RescalingStartsFromTheSnapshotEveryTime) {
    WorldBuilder world;
    TextObject text(world, 3);
    TextVisual& v = text.visual;
    text.SetGlyphs(0, {MarkedGlyph(0, 33, 17, 32, 24), MarkedGlyph(0, -7, 479, 1, 3)});
    text.SetGlyphs(5, {MarkedGlyph(0, 20000, -20000, 5, 5)});

    TextVisual::RescaleGlyphs(v, 640, 480); // the current size: no snapshot
    EXPECT_EQ(v.origWidth, 0);
    EXPECT_TRUE(v.entries.empty());

    TextVisual::RescaleGlyphs(v, 1280, 960);
    EXPECT_EQ(v.origWidth, 640);
    EXPECT_EQ(v.origHeight, 480);
    ASSERT_EQ(v.entries.size(), 6u); // three line glyphs, then the buffer's three
    const TextVisual::Glyph& a = v.lines[0].glyphs[0];
    EXPECT_EQ((std::array<int, 4>{a.x, a.y, a.width, a.height}), (std::array<int, 4>{66, 34, 64, 48}));
    const TextVisual::Glyph& far = v.lines[5].glyphs[0];
    EXPECT_EQ(far.x, 32767);
    EXPECT_EQ(far.y, -32768);
    EXPECT_EQ(v.glyphs[1].y, 958); // the buffer is rescaled too
    EXPECT_EQ(v.baseGlyphWidth, 1280);

    TextVisual::RescaleGlyphs(v, 1000, 333); // uneven factors round
    EXPECT_EQ(v.lines[0].glyphs[0].x, 52); // 33 x 1.5625 = 51.56
    EXPECT_EQ(v.lines[0].glyphs[1].x, -11); // -7 x 1.5625 = -10.94
    TextVisual::RescaleGlyphs(v, 640, 480); // back to the snapshot's size: exact
    EXPECT_EQ(v.lines[0].glyphs[0].x, 33);
    EXPECT_EQ(v.lines[0].glyphs[1].x, -7);
    EXPECT_EQ(v.lines[0].glyphs[1].y, 479);
    EXPECT_EQ(v.lines[5].glyphs[0].x, 20000);
    EXPECT_EQ(v.glyphs[2].y, -20000);

    TextVisual::RescaleGlyphs(v, 0, 70000); // sizes clamp to 1..65535
    EXPECT_EQ(v.baseGlyphWidth, 1);
    EXPECT_EQ(v.baseGlyphHeight, 65535);
    EXPECT_EQ(v.lines[0].glyphs[0].x, 0); // 33 / 640 rounds to 0
}

TEST(TextVisualRangesTest, ResetLayoutFollowsTheVideoSizeAndDropsTheSnapshot) {
    WorldBuilder world;
    TextObject text(world, 2);
    TextVisual& v = text.visual;
    text.SetGlyphs(0, {MarkedGlyph(0, 10, 20, 30, 40)});
    v.fontPage = 3;
    {
        VideoSizeScope video(0, 960); // no size: nothing rescaled
        TextVisual::ResetLayout(v, &text.object);
        EXPECT_EQ(v.lines[0].glyphs[0].x, 10);
        EXPECT_EQ(v.fontOwner, &text.object);
        EXPECT_EQ(v.fontPage, 0xFFFF);
    }
    VideoSizeScope video(1280, 960);
    TextVisual::ResetLayout(v, &text.object);
    EXPECT_EQ(v.lines[0].glyphs[0].x, 20);
    EXPECT_EQ(v.lines[0].glyphs[0].height, 80);
    EXPECT_EQ(v.baseGlyphWidth, 1280);
    EXPECT_EQ(v.origWidth, 0);
    EXPECT_EQ(v.origHeight, 480); // kept
    EXPECT_TRUE(v.entries.empty());

    // A line set now is laid out at the video size; a later window change rescales it from there.
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 1, "A"));
    EXPECT_EQ(v.lines[1].glyphs[0].width, 64); // 1280 x 0.05
    Engine::World::RebuildTextVisualEntries(640, 480);
    EXPECT_EQ(v.lines[1].glyphs[0].width, 32);
    EXPECT_EQ(v.lines[0].glyphs[0].x, 10);
    EXPECT_EQ(v.baseGlyphWidth, 640);
}

} // namespace
