// The map demo (karnwick_demo_data --map-sequence) run under Xvfb: the start world's script opens the map
// screen with markers 1 and 2, the program plays "NavMap01" then "NavMap02" and holds the second's last
// picture until Tab (the skip action) ends the sequence.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

// Whether the picture's middle holds the colour (within JPEG noise).
bool CentreIs(const TestImage& picture, Karnwick::Testing::Rgb colour) {
    const std::uint32_t pixel = picture.At(picture.Width() / 2, picture.Height() / 2);
    return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - colour.r) < 24 &&
           std::abs(static_cast<int>((pixel >> 8) & 0xFF) - colour.g) < 24 &&
           std::abs(static_cast<int>(pixel & 0xFF) - colour.b) < 24;
}

TEST(KarnwickMapSequence, PlaysBothMapMoviesHoldsTheLastAndEndsOnTab) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path(), {.mapSequence = true});
    // The second movie's last colour: the first, shorter movie never shows it.
    const Karnwick::Testing::Rgb held =
        Karnwick::Testing::VideoTree::Colours(Karnwick::Testing::DemoSecondMapFrames).back();
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    ASSERT_TRUE(window.Started()) << window.Log();
    // F12 until a picture shows the second map's held last picture.
    std::optional<TestImage> shot;
    bool holding = false;
    for (int attempt = 0; attempt < 40 * Karnwick::Testing::ProgramSlowFactor() && !holding && window.Running();
         ++attempt) {
        shot = Karnwick::Testing::ReadShot(window.Capture(" [Vulkan]"));
        holding = shot && CentreIs(*shot, held);
    }
    ASSERT_TRUE(holding) << window.Log();
    shot->Write("map-sequence-held-vulkan");
    ASSERT_TRUE(window.Press(" [Vulkan]", "Tab"));
    // The sequence ends: the map's picture goes.
    bool ended = false;
    for (int attempt = 0; attempt < 10 * Karnwick::Testing::ProgramSlowFactor() && !ended && window.Running();
         ++attempt) {
        shot = Karnwick::Testing::ReadShot(window.Capture(" [Vulkan]"));
        ended = shot && !CentreIs(*shot, held);
    }
    EXPECT_TRUE(ended) << window.Log();
    EXPECT_EQ(window.Interrupt(), 0);
    const std::string log = window.Log();
    // Both "movie: opened" lines, the first map's first, and no third.
    EXPECT_EQ(Karnwick::Testing::TwoMoviesOpened(log, "NavMap01.mp4", "NavMap02.mp4"), "") << log;
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

} // namespace
