// The race display's layout: the progress bars, the trap markers and the two texts.
#include "multiplayer/RaceHud.h"

#include "multiplayer/CourseTable.h"
#include "support/RaceSnapshots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using mp::HudRect;
using mp::RacePhase;

// Checks the race display as numbers, without drawing: a tracker is brought to a chosen state, the
// layout functions turn it into coloured rectangles and two text flags, and these are compared
// with values worked out by hand. Tracker() builds that state by beginning a race from a loading
// snapshot and applying a changed one. Rectangles come out in drawing order, first the bars and
// then the trap markers, so the tests find them by index.
constexpr std::uint32_t Red = 0xfff04b4b;
constexpr std::uint32_t RedFrame = 0xccf04b4b; // alpha 255 x 0.8
constexpr std::uint32_t Blue = 0xff64aaff;
// Lies inside a segment's border and under its fill, so it is what shows where a segment is
// unfilled.
constexpr std::uint32_t Inner = 0xb4000000;
constexpr std::uint32_t Unsprung = 0xc8000000;

// The last four numbers are the canvas as fractions of the frame: x, y, width and height. Here it
// covers the whole frame.
const mp::HudFrame Frame640{640.0f, 480.0f, {0.0f, 0.0f, 1.0f, 1.0f}};

// Takes the first count entries only, since the rest of the fixed array is not part of the layout.
std::vector<HudRect> Rects(const mp::HudLayout& layout) {
    return {layout.rects.begin(), layout.rects.begin() + static_cast<std::ptrdiff_t>(layout.count)};
}

// A tracker for slot 0 of a networked race, then the snapshot changed as asked (the same race).
template <class Change> mp::RaceTracker Tracker(const char* course, Change change) {
    const mp::RaceSnapshot loading = Karnwick::Testing::LoadingRaceSnapshot(course);
    mp::RaceTracker tracker;
    EXPECT_TRUE(tracker.Begin(loading, 0));
    mp::RaceSnapshot snapshot = loading;
    snapshot.phase = RacePhase::Racing;
    // Runs after the phase is set, so a test's change can override Racing as well as the fields it
    // came with.
    change(snapshot);
    mp::RaceEvents none;
    tracker.ApplySnapshot(snapshot, true, none, true);
    return tracker;
}

TEST(RaceHudTest, SegmentsFillByCheckpointAndSectionProgress) {
    // Four route positions (a 640 x 480 frame): gap 3, segment 73 x 5, border 1, left 170, top 24.
    const mp::RaceTracker tracker = Tracker("dv-marathon-1", [](mp::RaceSnapshot& s) {
        // Shortens the marathon's five sections to four, which gives the widths below: 4 x 73 + 3
        // x 3 = 301, centred in 640 at 169.5 and placed at 170.
        s.rules.routeLength = 4;
        s.players[0].checkpoint = 2;
        s.players[0].sectionProgress = 45;
    });
    mp::HudLayout layout;
    mp::LayOutProgressBar(tracker, 0, 0.05f, Frame640, layout);
    // Each segment gives a frame and an inner rectangle, plus a fill when there is progress.
    // Checkpoint 2 fills the first two, progress 45 of 90 fills half of the third (71 / 2 = 35.5,
    // not rounded), and the fourth has no fill, so there are 11 rectangles.
    const std::vector<HudRect> expected = {
        {170, 24, 73, 5, RedFrame}, {171, 25, 71, 3, Inner}, {171, 25, 71, 3, Red},
        {246, 24, 73, 5, RedFrame}, {247, 25, 71, 3, Inner}, {247, 25, 71, 3, Red},
        {322, 24, 73, 5, RedFrame}, {323, 25, 71, 3, Inner}, {323, 25, 35.5f, 3, Red},
        {398, 24, 73, 5, RedFrame}, {399, 25, 71, 3, Inner},
    };
    EXPECT_EQ(Rects(layout), expected);
}

TEST(RaceHudTest, AFinishedBarIsFullAndNoRouteOrNoFrameDrawsNothing) {
    const mp::RaceTracker finished = Tracker("dv-sprint-1", [](mp::RaceSnapshot& s) {
        s.players[1].finished = true;
    });
    mp::HudLayout layout;
    mp::LayOutProgressBar(finished, 1, 0.06875f, Frame640, layout);
    // Two segments of three rectangles each: the finished flag alone fills both, though the test
    // sets no checkpoint or progress.
    ASSERT_EQ(layout.count, 6u);
    EXPECT_EQ(layout.rects[2].colour, Blue);
    EXPECT_EQ(layout.rects[5].colour, Blue);
    EXPECT_EQ(layout.rects[2].w, layout.rects[1].w);
    // The bar's position is a fraction of the height: 0.06875 x 480 = 33.
    EXPECT_EQ(layout.rects[0].y, 33.0f);

    const mp::RaceTracker empty = Tracker("dv-sprint-1", [](mp::RaceSnapshot& s) { s.rules.routeLength = 0; });
    mp::HudLayout none;
    mp::LayOutProgressBar(empty, 0, 0.05f, Frame640, none);
    EXPECT_EQ(none.count, 0u);
    // A frame without width or height has no room for a bar. The same layout serves all three
    // calls, so the last count covers each of them.
    mp::LayOutProgressBar(finished, 0, 0.05f, {0.0f, 480.0f, {0.0f, 0.0f, 1.0f, 1.0f}}, none);
    mp::LayOutRaceHud(finished, false, {640.0f, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f}}, none);
    EXPECT_EQ(none.count, 0u);
}

TEST(RaceHudTest, TheBarsCentreOnTheCanvas) {
    // An 800 x 480 frame letterboxes the canvas to x 0.1, width 0.8: five segments of 58 with gaps of 3,
    // 302 wide, centred on 400.
    const mp::RaceTracker tracker = Tracker("dv-marathon-1", [](mp::RaceSnapshot&) {});
    mp::HudLayout layout;
    mp::LayOutProgressBar(tracker, 0, 0.05f, {800.0f, 480.0f, {0.1f, 0.0f, 0.8f, 1.0f}}, layout);
    ASSERT_EQ(layout.count, 10u); // checkpoint 0 at progress 0: no fill anywhere
    EXPECT_EQ(layout.rects[0], (HudRect{249, 24, 58, 5, RedFrame}));
    // Unfilled segments take two rectangles each, so index 8 is the fifth segment's frame, four
    // steps of 58 + 3 to the right.
    EXPECT_EQ(layout.rects[8], (HudRect{249 + 4 * 61, 24, 58, 5, RedFrame}));
}

TEST(RaceHudTest, ASoloRaceShowsTheLocalBarOnly) {
    const mp::RaceTracker tracker = Tracker("dv-sprint-1", [](mp::RaceSnapshot& s) {
        s.players[1].present = false;
    });
    mp::HudLayout layout;
    mp::LayOutRaceHud(tracker, true, Frame640, layout);
    EXPECT_EQ(layout.count, 4u); // two segments, neither filled
    EXPECT_FALSE(layout.loadingText);
    EXPECT_FALSE(layout.trapText);

    mp::RaceTracker loading;
    ASSERT_TRUE(loading.Begin(Karnwick::Testing::LoadingRaceSnapshot("dv-sprint-1"), 0));
    mp::LayOutRaceHud(loading, true, Frame640, layout);
    // The layout still held four rectangles from the call above, so LayOutRaceHud starts it
    // afresh.
    EXPECT_EQ(layout.count, 0u);
    EXPECT_FALSE(layout.loadingText);
    mp::LayOutRaceHud(loading, false, Frame640, layout);
    EXPECT_EQ(layout.count, 0u);
    // The same loading tracker as before: only the solo flag differs, and it decides whether there
    // is an opponent to wait for.
    EXPECT_TRUE(layout.loadingText);
    // A tracker that never began a race shows no waiting text, even as a networked one.
    mp::LayOutRaceHud(mp::RaceTracker{}, false, Frame640, layout);
    EXPECT_FALSE(layout.loadingText);
}

TEST(RaceHudTest, MarkersShowSentTrapsDarkAndSprungOnesFilled) {
    mp::RaceTracker tracker = Tracker("dv-marathon-1", [](mp::RaceSnapshot&) {});
    const std::uint32_t world = mp::SectionTable()[tracker.Route()[0]].currentWorldKey;
    for (std::uint32_t n : {0u, 1u, 2u})
        tracker.HandleRaceEvent(world, mp::SwitchPulledCode | n); // trap ids 1, 2, 3
    // Starts from the tracker's own mirror, so the race id matches and only the acknowledgement is
    // new.
    mp::RaceSnapshot snapshot = tracker.Snapshot();
    mp::RaceEvents events;
    events.acknowledgements.push_back({snapshot.raceId, 1, 2, 0, 0});
    tracker.ApplySnapshot(snapshot, true, events, true);
    mp::HudLayout layout;
    mp::LayOutRaceHud(tracker, false, Frame640, layout);
    ASSERT_EQ(layout.count, 10u + 10u + 6u); // two empty five-segment bars, three markers
    // Squares of 8, 15 apart, border 1: the row is 38 wide around 320, at 45.
    const std::vector<HudRect> markers(layout.rects.begin() + 20, layout.rects.begin() + 26);
    const std::vector<HudRect> expected = {
        {301, 45, 8, 8, Red}, {302, 46, 6, 6, Unsprung}, {316, 45, 8, 8, Red},
        {317, 46, 6, 6, Red}, {331, 45, 8, 8, Red},      {332, 46, 6, 6, Unsprung},
    };
    // The acknowledgement names trap 2, so only the middle marker has a red inside. The row is 3 x
    // 8 + 2 x 7 = 38 wide and starts at 320 - 19 = 301.
    EXPECT_EQ(markers, expected);
}

TEST(RaceHudTest, TheTrapWarningShowsUntilItsEndWhileRacing) {
    mp::RaceTracker tracker = Tracker("dv-sprint-1", [](mp::RaceSnapshot& s) { s.serverTimeMs = 1000; });
    mp::RaceSnapshot snapshot = tracker.Snapshot();
    mp::RaceEvents events;
    events.deliveries.push_back({snapshot.raceId, 1, 5, 1, 0});
    // Delivered at server time 1000, the trap arms the warning for 5000 ms: it shows at 5999 and
    // is gone at 6000.
    tracker.ApplySnapshot(snapshot, true, events, true);
    mp::HudLayout layout;
    for (const auto& [now, phase, shown] : {std::tuple{5999u, RacePhase::Racing, true},
                                            {6000u, RacePhase::Racing, false},
                                            {5999u, RacePhase::Finished, false}}) {
        snapshot.serverTimeMs = now;
        snapshot.phase = phase;
        // Each case works on its own copy, because the times do not rise from one case to the
        // next.
        mp::RaceTracker copy = tracker;
        // The same delivery is applied again with the later time. It must not arm the warning
        // anew, or the case at 6000 would still show it.
        copy.ApplySnapshot(snapshot, true, events, true);
        mp::LayOutRaceHud(copy, false, Frame640, layout);
        EXPECT_EQ(layout.trapText, shown) << now;
        mp::LayOutRaceHud(copy, true, Frame640, layout);
        EXPECT_FALSE(layout.trapText) << "never in a solo race";
    }
}

TEST(RaceHudTest, EachGameShowsItsPlainImage) {
    EXPECT_EQ(mp::PlainHudImage(0), (Engine::UI::ImageSource{2, 1}));
    EXPECT_EQ(mp::PlainHudImage(1), (Engine::UI::ImageSource{0x2f004d35, 0}));
    // The picture tests store their white texture under this same key for game index 2, so the two
    // must change together.
    EXPECT_EQ(mp::PlainHudImage(2), (Engine::UI::ImageSource{0xcb000fbf, 0}));
}

} // namespace
