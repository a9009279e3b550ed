// The demo folder run under Xvfb: an F12 picture of its world shows the demo tone's subtitle near the
// bottom, its speaker in the speaker's colour.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

// The speaker's colour 0xECC478 (the subtitle file's speakers are drawn in it), within the picture's
// compression noise.
bool SpeakerColour(std::uint32_t p) {
    const int r = static_cast<int>((p >> 16) & 0xFF);
    const int g = static_cast<int>((p >> 8) & 0xFF);
    const int b = static_cast<int>(p & 0xFF);
    return std::abs(r - 0xEC) < 36 && std::abs(g - 0xC4) < 36 && std::abs(b - 0x78) < 44;
}

// The pixels of the rows [top, bottom) in the speaker's colour.
int SpeakerPixels(const TestImage& picture, std::uint32_t top, std::uint32_t bottom) {
    int count = 0;
    for (std::uint32_t y = top; y < std::min(bottom, picture.Height()); ++y)
        for (std::uint32_t x = 0; x < picture.Width(); ++x)
            count += SpeakerColour(picture.At(x, y)) ? 1 : 0;
    return count;
}

TEST(KarnwickDemoSubtitle, TheWorldPictureShowsTheToneSubtitleNearTheBottom) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    ASSERT_TRUE(window.Started()) << window.Log();
    // The tone loops from the world's start and its cue (0 to 2 s of a 0.1 s loop) is up while it plays:
    // F12 until a picture shows "Deck" (pictures of the loading screen do not).
    std::optional<TestImage> shot;
    bool shown = false;
    for (int attempt = 0; attempt < 30 * Karnwick::Testing::ProgramSlowFactor() && !shown && window.Running();
         ++attempt) {
        shot = Karnwick::Testing::ReadShot(window.Capture(" [Vulkan]"));
        shown = shot && SpeakerPixels(*shot, shot->Height() * 3 / 4, shot->Height()) >= 8;
    }
    if (shot)
        shot->Write("demo-subtitle-vulkan");
    ASSERT_TRUE(shown) << window.Log();
    // Only the subtitle's lowest quarter holds the speaker's colour.
    EXPECT_EQ(SpeakerPixels(*shot, 0, shot->Height() / 2), 0);
    EXPECT_EQ(window.Interrupt(), 0);
    const std::string log = window.Log();
    EXPECT_NE(log.find("[info] subtitles: Demo, 1 lines\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("subtitles: no readable font"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

} // namespace
