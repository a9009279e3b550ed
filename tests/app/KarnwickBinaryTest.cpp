// Runs the real program in a temporary game folder: the demo folder of scripts/demo, damaged copies of
// it, the demo without its data archive, and an empty folder.
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/JpegFiles.h"
#include "support/TestImage.h"
#include "support/LogLines.h"
#include "support/PixelCount.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/ToneAnalysis.h"
#include "support/WaveFiles.h"
#include "support/X11KeyPress.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <span>
#include <string>
#include <vector>

namespace {

using Karnwick::Testing::ChildGuard;
using Karnwick::Testing::NewestShot;
using Karnwick::Testing::WaitForExit;
using Karnwick::Testing::WaitForExitWhileRunning;
using Karnwick::Testing::WaitForStartUp;
using Karnwick::Testing::WaitOrKill;
const int SlowFactor = Karnwick::Testing::ProgramSlowFactor();
constexpr auto TitleWait = Karnwick::Testing::ProgramTitleWait;
const auto StuckWait = Karnwick::Testing::StuckProgramWait();

pid_t Launch(const std::filesystem::path& folder, const std::vector<std::string>& environment = {}) {
    return Karnwick::Testing::LaunchProgram(KARNWICK_BINARY, folder, environment);
}

// A decoded F12 picture as 0xAARRGGBB pixels, and where points of the demo's world land in it: the view
// (the sign the world script makes the camera) looks along -y from the origin with z up, with the
// horizontal field of view the script sets.
struct DemoPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    bool Load(const std::filesystem::path& file) {
        Karnwick::Testing::DecodedImage image;
        if (!Karnwick::Testing::DecodeImageFile(file, image))
            return false;
        width = image.width;
        height = image.height;
        pixels.resize(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | std::uint32_t{image.rgb[3 * i]} << 16 |
                        std::uint32_t{image.rgb[3 * i + 1]} << 8 | image.rgb[3 * i + 2];
        return true;
    }
    // The pixel a world point lands on; false outside the picture.
    bool Place(float x, float y, float z, std::uint32_t& px, std::uint32_t& py) const {
        const float t = std::tan(0.5f * Karnwick::Testing::DemoFieldOfView);
        const float depth = -y;
        const float sx = 1.0f / t;
        const float sy = (static_cast<float>(width) / static_cast<float>(height)) / t;
        const float fx = (-x * sx / depth + 1.0f) * 0.5f * static_cast<float>(width);
        const float fy = (-z * sy / depth + 1.0f) * 0.5f * static_cast<float>(height);
        if (!(fx >= 0.0f && fx < static_cast<float>(width) && fy >= 0.0f && fy < static_cast<float>(height)))
            return false;
        px = static_cast<std::uint32_t>(fx);
        py = static_cast<std::uint32_t>(fy);
        return true;
    }
    // The colour where a world point lands; a point outside the picture reads as the clear colour.
    std::uint32_t At(float x, float y, float z) const {
        std::uint32_t px = 0, py = 0;
        return Place(x, y, z, px, py) ? pixels[static_cast<std::size_t>(py) * width + px] : 0xFF000000u;
    }
};

// Brighter than the black clear colour by more than the picture's compression noise: not background.
bool Lit(std::uint32_t argb) {
    return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF) > 48;
}

// The lit box and the sky above the horizon in a picture of the demo's world: the box is drawn, the sky,
// far away above the horizon, only holds the clear colour.
bool ShowsTheBox(const DemoPicture& picture) {
    using Karnwick::Testing::DemoSceneBoxY;
    using Karnwick::Testing::DemoSceneFloorHeight;
    return Lit(picture.At(0, DemoSceneBoxY + 1, DemoSceneFloorHeight + 1)) && !Lit(picture.At(0, -50, 8));
}

// The pixels of the rows [top, bottom) of the picture's left half in the subtitle speakers' colour
// 0xECC478, within the picture's compression noise (the scene's yellow block, 0xDFC041, is not).
int SpeakerPixels(const DemoPicture& picture, std::uint32_t top, std::uint32_t bottom) {
    int count = 0;
    for (std::uint32_t y = top; y < std::min(bottom, picture.height); ++y)
        for (std::uint32_t x = 0; x < picture.width / 2; ++x) {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            count += std::abs(static_cast<int>((p >> 16) & 0xFF) - 0xEC) < 36 &&
                     std::abs(static_cast<int>((p >> 8) & 0xFF) - 0xC4) < 36 &&
                     std::abs(static_cast<int>(p & 0xFF) - 0x78) < 32;
        }
    return count;
}

// The pixels of the picture's columns [left, right) and rows [top, bottom) that pass the test.
template <typename Test>
int InkIn(const DemoPicture& picture, float left, float right, float top, float bottom, Test&& test) {
    return Karnwick::Testing::CountPixels(
        picture.width, picture.height, left, right, top, bottom,
        [&picture](std::uint32_t x, std::uint32_t y) { return picture.pixels[std::size_t{y} * picture.width + x]; },
        test);
}

// The sign's text at the top of the picture (Karnwick::Testing::DemoSignCells): the sign that stays when
// the second pack streams in, at the origin where the camera stands, shows "Karnwick" over the black sky,
// "wick" white and "Karn" in the half-transparent green of its coloured range; nothing lies right of its
// last cell or below its rows (a few pixels of margin for the compression's ringing).
void CheckSignInk(const DemoPicture& picture) {
    const Karnwick::Testing::DemoSignCells cells{static_cast<float>(picture.width),
                                                 static_cast<float>(picture.height)};
    const auto white = [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 128 && ((p >> 8) & 0xFF) > 128 && (p & 0xFF) > 128;
    };
    const auto green = [](std::uint32_t p) {
        const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF);
        const int b = static_cast<int>(p & 0xFF);
        return g > 48 && g > r + 24 && g > b + 24;
    };
    const float bottom = cells.Bottom();
    EXPECT_GE(InkIn(picture, cells.Left(4), cells.Right(7), 0, bottom, white), 8) << "\"wick\"";
    EXPECT_GE(InkIn(picture, cells.Left(0), cells.Right(3), 0, bottom, green), 8) << "\"Karn\"";
    EXPECT_EQ(InkIn(picture, cells.Left(0), cells.Right(3), 0, bottom, white), 0) << "\"Karn\" is not white";
    EXPECT_EQ(InkIn(picture, cells.Right(7) + 4, cells.Right(7) + 40, 0, bottom + 4, Lit), 0)
        << "right of it";
    EXPECT_EQ(InkIn(picture, cells.Left(0), cells.Right(7), bottom + 4, bottom + 30, Lit), 0) << "below it";
}

// The demo's world in an F12 picture: the floor below the middle of the picture and the lit box in it
// differ from the black clear colour; with keep, the demo tone's subtitle ("Deck: A tone from the deck",
// up while the looping tone plays) is near the bottom, its speaker left of the middle in the speakers'
// colour, and the sign's text is at the top. With keep, the picture is kept as test-images/demo-world.png and
// the checks are expectations; without, the answer says whether the picture shows the world (a picture
// taken while the loading screen showed does not).
bool CheckDemoWorldPicture(const std::filesystem::path& file, bool keep) {
    DemoPicture picture;
    if (!picture.Load(file)) {
        EXPECT_FALSE(keep) << file;
        return false;
    }
    if (keep)
        Karnwick::Testing::TestImage(picture.width, picture.height, picture.pixels).Write("demo-world");
    using Karnwick::Testing::DemoSceneBoxY;
    using Karnwick::Testing::DemoSceneFloorHeight;
    const std::uint32_t floor = picture.At(0, -8, DemoSceneFloorHeight);
    const std::uint32_t box = picture.At(0, DemoSceneBoxY + 1, DemoSceneFloorHeight + 1);
    // Above the horizon, far away, nothing is drawn: only the clear colour.
    const std::uint32_t sky = picture.At(0, -50, 8);
    if (keep) {
        EXPECT_TRUE(Lit(floor)) << std::hex << floor;
        EXPECT_TRUE(Lit(box)) << std::hex << box;
        EXPECT_FALSE(Lit(sky)) << std::hex << sky;
        EXPECT_GE(SpeakerPixels(picture, picture.height * 3 / 4, picture.height), 8);
        EXPECT_EQ(SpeakerPixels(picture, 0, picture.height / 4), 0);
        CheckSignInk(picture);
    }
    return Lit(floor) && Lit(box) && !Lit(sky);
}

// The picture checks find the floor and the box where they are drawn: no screen-wide post effect
// (blurs, diffusion, brightness, glow) spreads them.
void WritePlainSceneSettings(const std::filesystem::path& folder) {
    std::ofstream(folder / "settings.ini", std::ios::app)
        << "[video]\nsmart_blur_enabled = false\nspeed_kill_blur_enabled = false\n"
           "color_diffusion_enabled = false\nmotion_smooth_enabled = false\nmotion_blur_enabled = false\n"
           "brightness_effect_enabled = false\noverlay_enabled = false\ncolor_highlight_enabled = false\n"
           "color_burn_enabled = false\nvuzo_enabled = false\ndezuzazo_devivud = false\n";
}

// On a window system (the one DISPLAY names, or a private Xvfb started when none is set) the program
// draws through Vulkan and F12 writes a screenshot; with SDL's dummy driver Vulkan cannot start and
// Direct3D 9 takes over.
TEST(KarnwickBinary, StartsRunsAndStopsCleanlyOnSigint) {
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    WritePlainSceneSettings(folder.Path());
    std::unique_ptr<Karnwick::Testing::XvfbServer> xvfb;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty() && Karnwick::Testing::XvfbServer::Available()) {
        xvfb = std::make_unique<Karnwick::Testing::XvfbServer>("800x600x24");
        display = xvfb->Running() ? xvfb->Display() : "";
    }
    const std::string displayEntry = "DISPLAY=" + display;
    std::vector<std::string> environment;
    // The X11 and Vulkan drivers keep allocations to the end and are unloaded before the leak check,
    // which then cannot tell them from the program's own: that run does not check for leaks (the
    // in-process start-up tests and the dummy driver's run do).
    if (!display.empty())
        environment = {"SDL_VIDEODRIVER=x11", displayEntry, "LSAN_OPTIONS=detect_leaks=0"};
    const pid_t pid = Launch(folder.Path(), environment);
    ASSERT_GT(pid, 0);
    // However the test ends, the program does not outlive it.
    const ChildGuard child{pid};
    std::size_t presses = 0;
    ASSERT_EQ(WaitForStartUp(pid), -1) << "it ended during start-up\n"
                                        << Karnwick::Testing::ReadLog(folder.Path());
    // Long enough for the start world to stream its second pack and run the trigger it brings (the log is
    // flushed at intervals, so it cannot be watched for the line): time the program waited for a core on
    // a loaded machine does not count.
    EXPECT_EQ(WaitForExitWhileRunning(pid, std::chrono::milliseconds(1500 * SlowFactor)), -1)
        << "it keeps running frames until told";
    if (!display.empty()) {
        // The title gains its suffix once Vulkan is up, which a slow start may not have reached yet.
        const auto titledBy = std::chrono::steady_clock::now() + TitleWait;
        bool pressed = false;
        while (!pressed && std::chrono::steady_clock::now() < titledBy &&
               WaitForExit(pid, std::chrono::milliseconds(100)) == -1)
            pressed = Karnwick::Testing::PressKeyInWindow(display, " [Vulkan]", "F12");
        EXPECT_TRUE(pressed) << "no window titled \" [Vulkan]\"";
        // A picture taken while the second pack streamed in shows the loading screen: F12 again until one
        // shows the world (a busy machine may stream for long; only a stuck program reaches the bound).
        presses = pressed ? 1 : 0;
        const auto shownBy = std::chrono::steady_clock::now() + StuckWait;
        while (pressed) {
            std::size_t count = 0;
            while (NewestShot(folder.Path(), count).empty() || count < presses) {
                if (std::chrono::steady_clock::now() > shownBy ||
                    WaitForExit(pid, std::chrono::milliseconds(100)) != -1)
                    break;
            }
            if (count < presses || CheckDemoWorldPicture(NewestShot(folder.Path(), count), false) ||
                std::chrono::steady_clock::now() > shownBy)
                break;
            EXPECT_EQ(WaitForExitWhileRunning(pid, std::chrono::milliseconds(500 * SlowFactor)), -1);
            pressed = Karnwick::Testing::PressKeyInWindow(display, " [Vulkan]", "F12");
            presses += pressed ? 1 : 0;
        }
    }
    EXPECT_EQ(WaitForExitWhileRunning(pid, std::chrono::milliseconds(1500 * SlowFactor)), -1)
        << "it keeps running frames until told";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const int code = WaitOrKill(pid, StuckWait);
    EXPECT_EQ(code, 0);
    std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    if (display.empty()) {
        // Direct3D 9 came up on the configured display after Vulkan could not start on the dummy driver.
        EXPECT_NE(log.find("[info] render: D3D9 device up - "), std::string::npos) << log;
        EXPECT_TRUE(Karnwick::Testing::RemoveLogLines(
            log, "[error] renderer: switch failed: Vulkan initialization failed; returning to "
                 "Direct3D 9"))
            << log;
        Karnwick::Testing::RemoveLogLines(log, "[error] Vulkan: ");
    } else {
        EXPECT_NE(log.find("[info] renderer: selected Vulkan 1.3\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("D3D9 device up"), std::string::npos) << log;
        // Each F12 wrote one JPEG of the window; the last shows the demo's world drawn through Vulkan.
        std::size_t shots = 0;
        const std::filesystem::path shotFile = NewestShot(folder.Path(), shots);
        EXPECT_EQ(shots, presses) << log;
        if (!shotFile.empty())
            CheckDemoWorldPicture(shotFile, true);
        EXPECT_NE(log.find("[info] render: screenshot saved - screenshots/Tessaloy_"), std::string::npos)
            << log;
    }
    // A mount that succeeds logs nothing: no error line of the mount or the level list.
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    for (const char* line : {"Unable to mount", "Invalid main-archive", "level-list"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("[info] engine core initialized\n"), std::string::npos) << log;
    // The language pack's subtitle file was selected for its text language.
    EXPECT_NE(log.find("[info] subtitles: Demo, 1 lines\n"), std::string::npos) << log;
    // The subtitles found a face to be drawn with.
    EXPECT_EQ(log.find("subtitles: no readable font"), std::string::npos) << log;
    // The menu texts of the data archive were loaded before the settings.
    EXPECT_NE(log.find("[info] Loaded " + (folder / "VURData.bf").string() + "\n"), std::string::npos) << log;
    // The world script loaded both packs, the second streamed, and the AI pass ran the trigger they bring.
    EXPECT_NE(log.find("[info] Deck music trigger 0x0BC04784: "), std::string::npos) << log;
    // The trigger's script tests its overlap with reference object 0 and the line tells the answer: the
    // falling body, which the second pack brings again and which names itself the player once more.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[info\\] Deck music trigger 0x0BC04784: overlap=[01] player=0x0A001202 "
                        "triggerPos=\\([-0-9.]+, [-0-9.]+, [-0-9.]+\\) playerPos=\\([-0-9.]+, [-0-9.]+, "
                        "[-0-9.]+\\) triggerFlags=0x[0-9A-F]{8} triggerSlot=0x[0-9A-F]{4} "
                        "playerFlags=0x[0-9A-F]{8} playerSlot=0x[0-9A-F]{4}\n")))
        << log;
    EXPECT_EQ(log.find("0x0BC04784: overlap=0 player=0x00000000"), std::string::npos)
        << "the body is the player from the trigger's first step\n"
        << log;
    // The body's probe: the floor its cast down hit (a live token), the hits of its edge query (the floor
    // has no edges) and whether it rests.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=object_ref\\(0x0*[1-9A-F][0-9A-F]*\\), "
                        "arg1=int\\(0/0x00000000\\), arg2=int\\([01]/0x0000000[01]\\)\n")))
        << log;
    // The world script's value natives, dumped by the debug sphere native.
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(15/0x0000000F), arg1=int("),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("arg2=float(8)\n[debug] ai builtin DebugDrawSphere: arg0=int(0/0x00000000), arg1=float("),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("arg2=int(4/0x00000004)\n"), std::string::npos) << log;
    // The world script's game state: its persistent record's value, whether the rewind records, the
    // timer's seconds left; the resource variant it set, a freeze's depth and the depth after it.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=int\\(7/0x00000007\\), "
                        "arg1=int\\([01]/0x0000000[01]\\), arg2=float\\(30\\)\n")))
        << log;
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(3/0x00000003), arg1=int(1/0x00000001), "
                       "arg2=int(0/0x00000000)\n"),
              std::string::npos)
        << log;
    // The spawner's copy, dumped after its moves, its attachment, its message and hiding and showing: a
    // live token, where the swinging weight carries it, and the one message in its inbox.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=object_ref\\(0x0*[1-9A-F]"
                        "[0-9A-F]*\\), arg1=vec3\\([-0-9.e]+, [-0-9.e]+, [-0-9.e]+\\), "
                        "arg2=int\\(1/0x00000001\\)\n")))
        << log;
    // The animation director's dumps: the slotted object's sequence with its overlay started and layer 0
    // weighted, its rate and the overlay's status; after the stop, the second animation it requested.
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(0/0x00000000), arg1=int(1/0x00000001), "
                       "arg2=float("),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            "\\[debug\\] ai builtin DebugDrawSphere: arg0=float\\(1\\), arg1=int\\([0-9]+/0x[0-9A-F]+\\), "
            "arg2=int\\(0/0x00000000\\)\n")))
        << log;
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(1/0x00000001), arg1=int(1/0x00000001), "
                       "arg2=float("),
              std::string::npos)
        << log;
    // The navigator's dumps: the node its link leads to, the lower grid's open-ground value and that the
    // point lies on a grid; then the chain's grab length, the tether's swing stage and the swing flag.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=object_ref\\(0x0*[1-9A-F][0-9A-F]*\\), "
                        "arg1=int\\(1/0x00000001\\), arg2=int\\(1/0x00000001\\)\n")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=float\\(2\\.5\\), "
                        "arg1=int\\([0-3]/0x0000000[0-3]\\), arg2=int\\([01]/0x0000000[01]\\)\n")))
        << log;
    // The render-node owner's media screen: its channel and item, its message action and the action that
    // opens it; no media index was refused.
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(0/0x00000000), arg1=int(0/0x00000000), "
                       "arg2=int(1/0x00000001)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
    // The world script's map screen: the rumble switch, the map screen open, the screen text's slot.
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(1/0x00000001), arg1=int(1/0x00000001), "
                       "arg2=int(0/0x00000000)\n"),
              std::string::npos)
        << log;
    // The visual director's dumps: the triggered emission's id, that the effect set's timeline plays and
    // the field of view the world script set; then the sign's query flags (bit 2), the particle system's
    // flag word and the letterbox.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=int\\([1-9][0-9]*/0x[0-9A-F]{8}\\), "
                        "arg1=int\\(1/0x00000001\\), arg2=float\\(0\\.75\\)\n")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\[debug\\] ai builtin DebugDrawSphere: arg0=int\\(4/0x00000004\\), "
                        "arg1=int\\(-?[0-9]+/0x[0-9A-F]{8}\\), arg2=float\\(0\\)\n")))
        << log;
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
}

// F12 in the window titled with the suffix until a new screenshot shows the demo's box (a picture taken
// while the loading screen showed does not), within StuckProgramWait; `shots` counts the folder's
// screenshots. The picture's file, or empty.
std::filesystem::path CaptureDemoBox(const std::filesystem::path& folder, const std::string& display,
                                     const std::string& suffix, pid_t pid, std::size_t& shots) {
    // The title gains its suffix once the renderer is up, which a slow start may not have reached yet.
    const auto shownBy = std::chrono::steady_clock::now() + StuckWait;
    while (std::chrono::steady_clock::now() < shownBy) {
        const auto pressedBy = std::chrono::steady_clock::now() + TitleWait;
        bool pressed = false;
        while (!pressed && std::chrono::steady_clock::now() < pressedBy &&
               WaitForExit(pid, std::chrono::milliseconds(100)) == -1)
            pressed = Karnwick::Testing::PressKeyInWindow(display, suffix, "F12");
        if (!pressed)
            return {};
        ++shots;
        std::size_t count = 0;
        std::filesystem::path newest = NewestShot(folder, count);
        while (count < shots && std::chrono::steady_clock::now() < shownBy &&
               WaitForExit(pid, std::chrono::milliseconds(100)) == -1)
            newest = NewestShot(folder, count);
        shots = count;
        DemoPicture picture;
        if (!newest.empty() && picture.Load(newest) && ShowsTheBox(picture))
            return newest;
        WaitForExitWhileRunning(pid, std::chrono::milliseconds(500 * SlowFactor));
    }
    return {};
}

// The mean colour of the square of (2 r + 1)^2 pixels around a pixel, channel by channel.
std::array<double, 3> MeanColour(const DemoPicture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t r) {
    std::array<double, 3> sum{};
    double count = 0;
    for (std::uint32_t py = y - std::min(y, r); py <= y + r && py < picture.height; ++py)
        for (std::uint32_t px = x - std::min(x, r); px <= x + r && px < picture.width; ++px) {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(py) * picture.width + px];
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] += (p >> (16 - 8 * c)) & 0xFF;
            ++count;
        }
    for (double& channel : sum)
        channel /= count;
    return sum;
}

// The demo's world under Xvfb through Vulkan on lavapipe, then F2 and the same world through Direct3D 9
// on our device, each captured by F12 (both pictures kept: test-images/demo-world-vulkan.png and
// demo-world-dx9.png). The Direct3D 9 picture is not one colour; what it draws lies where Vulkan draws
// too, and the two "not background" masks share at least 90% of their union (the floor, the boxes, the
// glass panel of the sorted pass and the halo); the lit box, the player's constant colour and the unlit
// floor (neutral grey: its mesh carries no colours) are where Vulkan has them, in the same colours within
// 48 of 255 a channel (the renderers light and filter differently, so exact equality is not expected).
TEST(KarnwickBinary, F2ShowsTheDemoWorldThroughDirect3D9WhereVulkanShowsIt) {
    if (!Karnwick::Testing::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    WritePlainSceneSettings(folder.Path());
    Karnwick::Testing::XvfbServer xvfb("800x600x24");
    ASSERT_TRUE(xvfb.Running());
    const std::string display = xvfb.Display();
    const pid_t pid = Launch(folder.Path(), {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(pid, 0);
    const ChildGuard child{pid};
    ASSERT_EQ(WaitForStartUp(pid), -1) << "it ended during start-up\n" << Karnwick::Testing::ReadLog(folder.Path());
    std::size_t shots = 0;
    const std::filesystem::path vulkanShot = CaptureDemoBox(folder.Path(), display, " [Vulkan]", pid, shots);
    ASSERT_FALSE(vulkanShot.empty()) << Karnwick::Testing::ReadLog(folder.Path());
    // F2 switches to Direct3D 9; the title then ends in " [DX9]".
    bool switched = false;
    const auto switchedBy = std::chrono::steady_clock::now() + TitleWait;
    while (!switched && std::chrono::steady_clock::now() < switchedBy &&
           WaitForExit(pid, std::chrono::milliseconds(100)) == -1)
        switched = Karnwick::Testing::PressKeyInWindow(display, " [Vulkan]", "F2");
    ASSERT_TRUE(switched);
    const std::filesystem::path dx9Shot = CaptureDemoBox(folder.Path(), display, " [DX9]", pid, shots);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitOrKill(pid, StuckWait), 0);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    ASSERT_FALSE(dx9Shot.empty()) << log;
    EXPECT_NE(log.find("[info] render: D3D9 device up - "), std::string::npos) << log;

    DemoPicture vulkan, dx9;
    ASSERT_TRUE(vulkan.Load(vulkanShot));
    ASSERT_TRUE(dx9.Load(dx9Shot));
    Karnwick::Testing::TestImage(vulkan.width, vulkan.height, vulkan.pixels).Write("demo-world-vulkan");
    Karnwick::Testing::TestImage(dx9.width, dx9.height, dx9.pixels).Write("demo-world-dx9");
    ASSERT_EQ(dx9.width, vulkan.width);
    ASSERT_EQ(dx9.height, vulkan.height);
    const auto [darkest, brightest] = std::minmax_element(dx9.pixels.begin(), dx9.pixels.end());
    EXPECT_NE(*darkest, *brightest) << "one colour";
    // The pixels that are not background in each, and those of both.
    std::size_t drawn = 0, both = 0, either = 0;
    for (std::size_t i = 0; i < dx9.pixels.size(); ++i) {
        const bool a = Lit(dx9.pixels[i]);
        const bool b = Lit(vulkan.pixels[i]);
        drawn += a ? 1 : 0;
        both += a && b ? 1 : 0;
        either += a || b ? 1 : 0;
    }
    ASSERT_GT(drawn, dx9.pixels.size() / 50) << "Direct3D 9 draws a fiftieth of the picture at least";
    EXPECT_GE(static_cast<double>(both), 0.9 * static_cast<double>(drawn))
        << "of " << drawn << " pixels Direct3D 9 draws, " << both << " are drawn by Vulkan too";
    const double shared = static_cast<double>(both) / static_cast<double>(either);
    std::printf("Direct3D 9 draws %zu pixels, %zu of them where Vulkan draws; the two masks share %.1f%% of their union\n",
                drawn, both, 100.0 * shared);
    EXPECT_GE(shared, 0.9) << "the masks share " << 100.0 * shared << "% of their union";
    const struct Spot {
        const char* name;
        float x, y, z;
    } spots[] = {
        {"the lit box", 0, Karnwick::Testing::DemoSceneBoxY + 1, Karnwick::Testing::DemoSceneFloorHeight + 1},
        {"the player (a constant colour)", -2.2f, -7, Karnwick::Testing::DemoSceneFloorHeight + 1},
        {"the unlit floor", 0, -8, Karnwick::Testing::DemoSceneFloorHeight},
    };
    for (const Spot& spot : spots) {
        std::uint32_t px = 0, py = 0;
        ASSERT_TRUE(vulkan.Place(spot.x, spot.y, spot.z, px, py)) << spot.name;
        const std::array<double, 3> vulkanColour = MeanColour(vulkan, px, py, 4);
        const std::array<double, 3> dx9Colour = MeanColour(dx9, px, py, 4);
        EXPECT_TRUE(Lit(vulkan.pixels[static_cast<std::size_t>(py) * vulkan.width + px])) << spot.name;
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(dx9Colour[c], vulkanColour[c], 48.0) << "channel " << c << " of " << spot.name
                                                             << " (red, green, blue)";
    }
}

// The demo archive with one word of a table raised: start-up logs the mount's error and ends with 1.
struct DamagedDemoCase {
    const char* name;
    std::size_t entry;   // MainArchiveWriter entry: 0 size table, 1 world list, 2 level list
    std::size_t offset;  // from the entry's size word
    std::uint32_t raise; // added to the word
    const char* logged;
};

// Test names show the case, not its bytes.
void PrintTo(const DamagedDemoCase& c, std::ostream* out) {
    *out << c.name;
}

class KarnwickBinaryDamagedDemo : public ::testing::TestWithParam<DamagedDemoCase> {};

TEST_P(KarnwickBinaryDamagedDemo, StartUpLogsTheMountErrorAndEndsWithExitCode1) {
    const DamagedDemoCase& c = GetParam();
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::BigLayout layout =
        Karnwick::Testing::DemoMainArchive().Build(Karnwick::Testing::DemoGame);
    const std::size_t at = layout.dataOffsets.at(c.entry) + c.offset;
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = (word << 8) | layout.bytes.at(at + static_cast<std::size_t>(i));
    layout.PatchU32(at, word + c.raise);
    layout.Write(folder / "tovrin.bf");
    Karnwick::Testing::WriteDemoMenuTexts(folder.Path());
    const pid_t pid = Launch(folder.Path());
    ASSERT_GT(pid, 0);
    const int code = WaitOrKill(pid, StuckWait);
    EXPECT_EQ(code, 1);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    EXPECT_NE(log.find(std::string("[error] ") + c.logged + "\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KarnwickBinaryDamagedDemo,
    ::testing::Values(
        // One byte more: the size table's tail takes a non-zero byte of the next entry.
        DamagedDemoCase{"SizeTableTail", 0, 0, 1, "Invalid main-archive resource-size table (0xFC000002)"},
        DamagedDemoCase{"WorldListCount", 1, 4, 1000, "Invalid main-archive world-list table (0xFC000001)"},
        DamagedDemoCase{"LevelListCount", 2, 8, 1000, "Truncated level-list entries"}),
    [](const ::testing::TestParamInfo<DamagedDemoCase>& info) { return std::string(info.param.name); });

TEST(KarnwickBinary, WithoutItsDataArchiveStartUpEndsWithExitCode1) {
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    std::filesystem::remove(folder / "VURData.bf");
    std::filesystem::remove(folder / "settings.ini"); // so that a settings file written would show
    const pid_t pid = Launch(folder.Path());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitOrKill(pid, StuckWait), 1);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_NE(log.find("[error] Failed to open " + (folder / "VURData.bf").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"))
        << "the settings are read only after the texts";
}

TEST(KarnwickBinary, AnAudioDeviceThatCannotOpenEndsStartUpWithExitCode1) {
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    const std::filesystem::path configuration =
        folder.Write("openal.conf", "[wave]\nfile = " + (folder / "missing" / "out.wav").string() + "\n");
    const pid_t pid = Launch(folder.Path(), {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + configuration.string()});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitOrKill(pid, StuckWait), 1);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_NE(log.find("[error] Audio initialization failed: Cannot open the OpenAL output device\n"),
              std::string::npos)
        << log;
}

// The strongest 440 Hz amplitude in a half-second window (windows a quarter second apart) among the last
// `seconds` of a wave file's left channel: 0 while the file is missing, unreadable or shorter than half a
// second. The file may still be growing.
double LoudestRecentTone(const std::filesystem::path& file, std::size_t seconds) {
    const std::optional<Karnwick::Testing::WaveSamples> wave = Karnwick::Testing::ReadWaveFile(file);
    if (!wave || wave->rate == 0)
        return 0.0;
    const std::vector<float> left = wave->Channel(0);
    const std::size_t window = wave->rate / 2;
    double loudest = 0.0;
    for (std::size_t end = left.size(); end >= window && end + 2 * seconds * window > left.size(); end -= window / 2)
        loudest = std::max(loudest, Karnwick::Testing::ToneAmplitude(
                                        std::span<const float>(left).subspan(end - window, window),
                                        static_cast<double>(wave->rate), 440.0));
    return loudest;
}

// The demo's sound-list volume around the listener's start plays the looping 440 Hz tone once the game
// sound runs: OpenAL's wave driver writes what the program mixes to a file of the test's folder.
TEST(KarnwickBinary, TheDemoToneReachesTheWaveOutput) {
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    const std::filesystem::path output = folder / "out.wav";
    const std::filesystem::path configuration =
        folder.Write("openal.conf", "[wave]\nfile = " + output.string() + "\n");
    const pid_t pid = Launch(folder.Path(), {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + configuration.string()});
    ASSERT_GT(pid, 0);
    const ChildGuard child{pid};
    ASSERT_EQ(WaitForStartUp(pid), -1) << "it ended during start-up\n"
                                        << Karnwick::Testing::ReadLog(folder.Path());
    // The world loads, its scripts start the tone, and the mixer writes it: the output file is read while
    // it grows (the log cannot be watched: routine lines stay buffered until a later line flushes them),
    // until a half second of it holds the tone or a busy machine's start-up bound has passed.
    const auto heardBy = std::chrono::steady_clock::now() + TitleWait;
    while (std::chrono::steady_clock::now() < heardBy && LoudestRecentTone(output, 1) <= 0.1 &&
           WaitForExit(pid, std::chrono::milliseconds(250)) == -1) {
    }
    EXPECT_EQ(WaitForExit(pid, std::chrono::milliseconds(0)), -1) << "it keeps running until told";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitOrKill(pid, StuckWait), 0) << Karnwick::Testing::ReadLog(folder.Path());
    const std::optional<Karnwick::Testing::WaveSamples> wave = Karnwick::Testing::ReadWaveFile(output);
    ASSERT_TRUE(wave.has_value()) << output;
    ASSERT_GT(wave->rate, 0u);
    ASSERT_GT(wave->Frames(), wave->rate / 2) << "half a second at the least";
    // The finished file (its sizes written at close) still holds the tone; the program's teardown may end
    // it with silence.
    EXPECT_GT(LoudestRecentTone(output, 3600), 0.1) << wave->Frames() << " frames at " << wave->rate << " Hz";
}

// F1 shows the diagnostics window over the demo world and P pauses it with the free camera on (and ends
// the pause again) in the running program on a window system; it ends cleanly without an error line.
TEST(KarnwickBinary, F1AndPShowTheOverlayAndPauseWithoutErrors) {
    std::unique_ptr<Karnwick::Testing::XvfbServer> xvfb;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty() && Karnwick::Testing::XvfbServer::Available()) {
        xvfb = std::make_unique<Karnwick::Testing::XvfbServer>("800x600x24");
        display = xvfb->Running() ? xvfb->Display() : "";
    }
    if (display.empty())
        GTEST_SKIP() << "no window system";
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path());
    const pid_t pid = Launch(folder.Path(), {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(pid, 0);
    const ChildGuard child{pid};
    ASSERT_EQ(WaitForStartUp(pid), -1) << Karnwick::Testing::ReadLog(folder.Path());
    const auto titledBy = std::chrono::steady_clock::now() + TitleWait;
    bool pressed = false;
    while (!pressed && std::chrono::steady_clock::now() < titledBy &&
           WaitForExit(pid, std::chrono::milliseconds(100)) == -1)
        pressed = Karnwick::Testing::PressKeyInWindow(display, " [Vulkan]", "F1");
    ASSERT_TRUE(pressed) << "no window titled \" [Vulkan]\"\n" << Karnwick::Testing::ReadLog(folder.Path());
    for (const char* key : {"p", "p", "p"}) {
        EXPECT_EQ(WaitForExit(pid, std::chrono::milliseconds(500 * SlowFactor)), -1) << key;
        EXPECT_TRUE(Karnwick::Testing::PressKeyInWindow(display, " [Vulkan]", key)) << key;
    }
    EXPECT_EQ(WaitForExit(pid, std::chrono::milliseconds(500 * SlowFactor)), -1) << "paused, it keeps drawing";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitOrKill(pid, StuckWait), 0);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "imgui.ini"));
}

TEST(KarnwickBinary, AnEmptyFolderEndsWithExitCode1) {
    Karnwick::Testing::TempFolder folder(false);
    const pid_t pid = Launch(folder.Path());
    ASSERT_GT(pid, 0);
    const int code = WaitOrKill(pid, StuckWait);
    EXPECT_EQ(code, 1);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.rfind("[error] Engine initialization failed: Cannot detect the game: expected vur3.bf or a "
                        "readable tovrin.bf in ",
                        0),
              0u)
        << log;
}

} // namespace
