/*
 * Feeds made-up displays to the video configuration and checks the list it builds, the size and
 * field of view it picks, and its log text. EnumerateDisplays fills the shared list behind
 * Displays(), and InitializeVideoConfiguration writes its choice into CurrentSettings(). Tests
 * edit the fake's fields between calls to make a single query fail.
 */
#include "core/config/Displays.h"

#include "core/Log.h"
#include "support/FakeDisplays.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Engine::Config;
using Karnwick::Testing::FakeDisplay;
using Karnwick::Testing::FakeDisplays;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::TempFolder;

namespace {

class DisplayListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }
    // Closing writes out buffered lines. The log stays closed afterwards, so a test that checks it
    // again has to open it first.
    std::string Log() {
        Engine::Log::Close();
        std::string text = ReadLog();
        Engine::Log::Close();
        return text;
    }

    TempFolder folder;
    // The first display has a repeated size and two with a zero side. Its desktop size is not
    // among its modes, so a test can tell which of the two was used.
    FakeDisplays fake{{
        {1,
         "Main",
         {{1920, 1080}, {1280, 720}, {1920, 1080}, {0, 600}, {800, 0}, {1280, 1024}},
         ModeSize{2560, 1440}},
        {2, "Wide", {{3440, 1440}}, ModeSize{3440, 1440}},
    }};
};

TEST_F(DisplayListTest, SizesAreDistinctSortedAndPositive) {
    ASSERT_TRUE(EnumerateDisplays());
    ASSERT_EQ(Displays().size(), 2u);
    EXPECT_EQ(Displays()[0].id, 1u);
    EXPECT_EQ(Displays()[0].name, "Main");
    // Sorted by width and then height, so 1280x720 comes before 1280x1024.
    EXPECT_EQ(Displays()[0].sizes, (std::vector<ModeSize>{{1280, 720}, {1280, 1024}, {1920, 1080}}));
    EXPECT_EQ(Displays()[1].sizes, (std::vector<ModeSize>{{3440, 1440}}));
    EXPECT_EQ(DisplayIdOrFirst(2), 2u);
    // No display has the id 7, so the first one's id is returned.
    EXPECT_EQ(DisplayIdOrFirst(7), 1u);
}

TEST_F(DisplayListTest, FailedEnumerationKeepsTheOldList) {
    ASSERT_TRUE(EnumerateDisplays());
    struct Case {
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*breakIt)(FakeDisplays&);
        const char* message;
    };
    const Case cases[] = {
        {[](FakeDisplays& f) { f.listFails = true; },
         "[error] video configuration: failed to enumerate displays: fake error\n"},
        {[](FakeDisplays& f) { f.displays.clear(); },
         "[error] video configuration: no displays are available\n"},
        {[](FakeDisplays& f) { f.displays[1].nameFails = true; },
         "[error] video configuration: failed to get the name of display 2: fake error\n"},
        {[](FakeDisplays& f) { f.displays[0].modesFail = true; },
         "[error] video configuration: failed to enumerate modes for display 1: fake error\n"},
    };
    for (const Case& c : cases) {
        // The copy restores the name and mode flags along with the displays. The flag for the list
        // itself lies outside them and is reset separately.
        const auto saved = fake.displays;
        c.breakIt(fake);
        ASSERT_TRUE(Engine::Log::Open());
        EXPECT_FALSE(EnumerateDisplays());
        EXPECT_EQ(Log(), c.message);
        // The old list survives even when the second display fails after the first was read, so a
        // new list takes over only once it is complete.
        EXPECT_EQ(Displays().size(), 2u);
        fake.displays = saved;
        fake.listFails = false;
    }
}

TEST_F(DisplayListTest, StartUpTakesTheDesktopOfTheFirstDisplay) {
    // The unknown id is replaced by 1 in the settings. The size is then the desktop's 2560x1440
    // and not the largest mode, and its 16:9 shape gives 95 degrees.
    CurrentSettings().video.displayId = 9;
    ASSERT_TRUE(InitializeVideoConfiguration());
    const VideoSettings& video = CurrentSettings().video;
    EXPECT_EQ(video.renderer, 0u);
    EXPECT_EQ(video.displayId, 1u);
    EXPECT_EQ(video.width, 2560);
    EXPECT_EQ(video.height, 1440);
    EXPECT_FLOAT_EQ(video.fov, 95.0f);
    EXPECT_FALSE(video.applyFovToCutscenes);
    EXPECT_EQ(Log(), "[info] video configuration: discovered 2 display(s)\n");
}

TEST_F(DisplayListTest, UltraWideDisplayAppliesTheFieldOfViewToCutscenes) {
    // 3440 / 1440 is about 2.39, just above 21:9, so the field of view is at its upper limit.
    CurrentSettings().video.displayId = 2;
    ASSERT_TRUE(InitializeVideoConfiguration());
    EXPECT_EQ(CurrentSettings().video.width, 3440);
    EXPECT_EQ(CurrentSettings().video.fov, 110.0f);
    EXPECT_TRUE(CurrentSettings().video.applyFovToCutscenes);
}

TEST_F(DisplayListTest, WindowedWithoutSizeTakesTheLargestMode) {
    CurrentSettings().video.displayMode = 0;
    ASSERT_TRUE(InitializeVideoConfiguration());
    // Windowed mode takes the largest listed mode, not the 2560x1440 desktop. A size that is
    // already set, like 800x600 below, is kept, and its 4:3 shape gives the smallest field of
    // view.
    EXPECT_EQ(CurrentSettings().video.width, 1920);
    EXPECT_EQ(CurrentSettings().video.height, 1080);

    CurrentSettings().video.width = 800;
    CurrentSettings().video.height = 600;
    ASSERT_TRUE(InitializeVideoConfiguration());
    EXPECT_EQ(CurrentSettings().video.width, 800);
    EXPECT_EQ(CurrentSettings().video.fov, 80.21409f);
}

TEST_F(DisplayListTest, StartUpFailures) {
    // A display without modes can still be listed. Mode 1 fails because it needs a size from that
    // list.
    fake.displays[0].modes.clear();
    CurrentSettings().video.displayMode = 1;
    EXPECT_FALSE(InitializeVideoConfiguration());
    EXPECT_EQ(Log(), "[error] video configuration: display 1 has no available resolutions\n");

    ASSERT_TRUE(Engine::Log::Open());
    CurrentSettings().video.displayMode = 2;
    // The modes are still empty, but mode 2 asks only for the desktop size, so the error is a
    // different one.
    fake.displays[0].desktop.reset();
    EXPECT_FALSE(InitializeVideoConfiguration());
    EXPECT_EQ(
        Log(),
        "[error] video configuration: failed to get the desktop resolution for display 1: fake error\n");

    ASSERT_TRUE(Engine::Log::Open());
    fake.videoInitialized = false;
    CurrentSettings().video.renderer = 1;
    EXPECT_FALSE(InitializeVideoConfiguration());
    // The renderer is set back to 0 even though the call fails.
    EXPECT_EQ(CurrentSettings().video.renderer, 0u);
    EXPECT_EQ(Log(), "[error] video configuration: SDL video is not initialized\n");
}

TEST(DefaultFieldOfViewTest, WorkedValues) {
    struct Case {
        std::int32_t width, height;
        float fov;
    };
    // The value runs from 80.21409 at 4:3 to 95 at 16:9. 1280x800 is 1.6, three fifths of the way,
    // which gives 89.08563. Narrower shapes and sides of zero or less get the lowest value, and
    // shapes wider than 21:9 stay at 110.
    const Case cases[] = {
        {1024, 768, 80.21409f}, {640, 480, 80.21409f}, {1000, 1000, 80.21409f}, {1920, 1080, 95.0f},
        {1280, 800, 89.08563f}, {3440, 1440, 110.0f},  {2560, 1080, 110.0f},    {5120, 1440, 110.0f},
        {800, 0, 80.21409f},    {0, 600, 80.21409f},   {-5, 600, 80.21409f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultFieldOfView(c.width, c.height), c.fov) << c.width << "x" << c.height;
    // Between 16:9 and 21:9 the field of view grows linearly.
    const float between = DefaultFieldOfView(2560, 1280);
    // 2560x1280 is 2.0, two fifths of the way from 16:9 to 21:9, so the result is about 101.
    EXPECT_GT(between, 95.0f);
    EXPECT_LT(between, 110.0f);
}

TEST(UltraWideTest, AspectOfTheDesktop) {
    TempFolder folder;
    FakeDisplays fake{{{1, "a", {}, ModeSize{3440, 1440}},
                       {2, "b", {}, ModeSize{2560, 1440}},
                       {3, "c", {}, ModeSize{2880, 1440}},
                       {4, "d", {}, ModeSize{0, 0}}}};
    // A 2:1 desktop already counts as ultra-wide and 16:9 does not. A desktop of zero size and an
    // unknown id both give false.
    EXPECT_TRUE(IsUltraWideDisplay(1));
    EXPECT_FALSE(IsUltraWideDisplay(2));
    EXPECT_TRUE(IsUltraWideDisplay(3));
    EXPECT_FALSE(IsUltraWideDisplay(4));
    EXPECT_FALSE(IsUltraWideDisplay(5));
}

} // namespace
