// F12 screenshots: the pixel conversions, the JPEG encoding read back, and the files with their names,
// counter, clashes and failures.
#include "render/Screenshot.h"

#include "core/Log.h"
#include "support/FileSizeLimit.h"
#include "support/JpegFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Karnwick::Testing;
using Engine::Render::ScreenshotImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks screenshots from raw pixels to the saved file: conversion to contiguous RGB, refusal of
// images whose measures do not fit their bytes, a JPEG round trip, and saving with its names and
// failures. The plain tests wrap a byte buffer in a ScreenshotImage and call ToRgb24 or
// EncodeJpeg. The fixture's tests call Save under a replaced clock and a counter starting at 0,
// then read back the log and the folder. An image is given a bare pointer and a size, so its
// buffer has to stay alive as long as the image is used.
ScreenshotImage Image(const Bytes& pixels, std::uint32_t width, std::uint32_t height, std::uint64_t pitch,
                      std::uint32_t format) {
    return {pixels.data(), pixels.size(), width, height, pitch, format};
}

// The bytes 1, 2, ..., count.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    // Distinct values show which source byte landed in each output place. The cast would wrap
    // after 255; the largest count in use is 20.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(ScreenshotTest, ConvertsEachFormatToRgb) {
    struct Case {
        const char* name;
        Bytes pixels;
        std::uint32_t width, height;
        std::uint64_t pitch;
        std::uint32_t format;
        Bytes rgb;
    };
    // Narrow channels are scaled to the full range and rounded down. In the mid case the bytes 10
    // 42 form the word 0x4210, each five-bit channel is 16, and 16 * 255 / 31 = 131.6 gives 131;
    // repeating the high bits would give 132. The padded case has 10 bytes, not 12: the last row
    // needs its pixels but not the rest of its pitch.
    const Case cases[] = {
        {"B8G8R8A8", {10, 20, 30, 40}, 1, 1, 4, 0, {30, 20, 10}},
        {"R8G8B8A8", {10, 20, 30, 40}, 1, 1, 4, 1, {10, 20, 30}},
        {"R5G6B5 white", {0xFF, 0xFF}, 1, 1, 2, 2, {255, 255, 255}},
        {"R5G6B5 green", {0xE0, 0x07}, 1, 1, 2, 2, {0, 255, 0}},
        {"X1R5G5B5 red", {0x00, 0x7C}, 1, 1, 2, 3, {255, 0, 0}},
        {"X1R5G5B5 mid", {0x10, 0x42}, 1, 1, 2, 3, {131, 131, 131}},
        // Five pixels: four packed as whole words, the fifth alone.
        {"five B8G8R8A8", Counting(20), 5, 1, 20, 0, {3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, 19, 18, 17}},
        {"five R8G8B8A8", Counting(20), 5, 1, 20, 1, {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19}},
        // A pitch wider than the row: the bytes between rows are skipped, the output is contiguous.
        {"padded rows", {1, 2, 3, 0, 9, 9, 4, 5, 6, 0}, 1, 2, 6, 0, {3, 2, 1, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_TRUE(Image(c.pixels, c.width, c.height, c.pitch, c.format).ToRgb24(out)) << c.name;
        EXPECT_EQ(out, c.rgb) << c.name;
    }
}

TEST(ScreenshotTest, RefusesImagesThatAreNotWhole) {
    // Enough for 2 x 2 pixels of four bytes at pitch 8, so the small cases below each break one
    // condition: 15 bytes miss the last pixel's end, pitch 7 is less than 2 * 4, and a third row
    // would need 24 bytes.
    const Bytes twoRows(16, 0);
    struct Case {
        const char* name;
        ScreenshotImage image;
    };
    const Case cases[] = {
        {"unknown format", Image(twoRows, 2, 2, 8, 4)},
        {"no pixels", {nullptr, 16, 2, 2, 8, 0}},
        {"zero width", Image(twoRows, 0, 2, 8, 0)},
        {"width 65536", Image(twoRows, 65536, 1, 262144, 0)},
        {"height 65536", Image(twoRows, 1, 65536, 4, 0)},
        {"pitch below the row", Image(twoRows, 2, 2, 7, 0)},
        {"one byte short of the last row", {twoRows.data(), 15, 2, 2, 8, 0}},
        {"a row short", {twoRows.data(), 16, 2, 3, 8, 0}},
        {"too large to encode", Image(twoRows, 65535, 65535, 262140, 1)},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_FALSE(c.image.ToRgb24(out)) << c.name;
    }
}

// A 16 x 16 picture of four flat quarters.
Bytes Quarters() {
    Bytes pixels(16 * 16 * 4);
    const std::uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 220}};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // The quarter's index counts across, then down: x = 12, y = 2 gives 0 * 2 + 1, the
            // green one. ExpectQuarters uses the same formula and the same colour table, so change
            // them together.
            const auto* c = colours[(y / 8) * 2 + x / 8];
            std::uint8_t* p = &pixels[(y * 16 + x) * 4];
            p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255; // B, G, R, A
        }
    return pixels;
}

// The fatal size checks come first because the pixel reads index by a width of 16. They leave this
// helper only; the calling test goes on.
void ExpectQuarters(const DecodedImage& image) {
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 16u);
    const std::uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 220}};
    // One sample well inside each 8 x 8 quarter, away from the edges where JPEG loss is strongest;
    // the tolerance of 6 covers the rest.
    for (std::uint32_t y : {2u, 12u})
        for (std::uint32_t x : {2u, 12u}) {
            const auto* c = colours[(y / 8) * 2 + x / 8];
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(image.rgb[(y * 16 + x) * 3 + channel], c[channel], 6) << x << "," << y;
        }
}

TEST(ScreenshotTest, EncodesAJpegThatDecodesToThePicture) {
    const Bytes pixels = Quarters();
    Bytes jpeg;
    ASSERT_TRUE(Image(pixels, 16, 16, 64, 0).EncodeJpeg(jpeg));
    ASSERT_GE(jpeg.size(), 4u);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    DecodedImage decoded;
    ASSERT_TRUE(DecodeImage(jpeg, decoded));
    ExpectQuarters(decoded);
}

// A clock that stands still puts every save in the same millisecond, so the counter alone
// separates the names. These fields appear in them as 20260307_090504_021.
bool FixedTime(Engine::Render::ScreenshotTime& time) {
    time = {2026, 3, 7, 9, 5, 4, 21};
    return true;
}

bool NoTime(Engine::Render::ScreenshotTime&) {
    return false;
}

// Keeps the counter and clock it found and puts them back, since both outlive a test. The folder
// is a member, so it exists before SetUp and goes after TearDown has closed the log.
class ScreenshotSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::Log::Open());
        counter_ = Engine::Render::ScreenshotCounter();
        Engine::Render::ScreenshotCounter() = 0;
        clock_ = Engine::Render::SetScreenshotClock(FixedTime);
    }
    void TearDown() override {
        Engine::Render::SetScreenshotClock(clock_);
        Engine::Render::ScreenshotCounter() = counter_;
        Engine::Log::Close();
    }
    std::string TakeLog() {
        // Closing first completes the file before it is read. Callers compare whole texts between
        // calls, so they count on the reopened log starting empty.
        Engine::Log::Close();
        std::string text = ReadLog();
        EXPECT_TRUE(Engine::Log::Open());
        return text;
    }

    TempFolder folder_;
    std::uint64_t counter_ = 0;
    Engine::Render::ScreenshotClock clock_ = nullptr;
};

TEST_F(ScreenshotSaveTest, NamesFilesByTimeAndCounterAndNeverOverwrites) {
    const Bytes pixels = Quarters();
    const ScreenshotImage image = Image(pixels, 16, 16, 64, 0);
    // Occupies number 001. The first save takes 000, the second finds 001 taken and moves on to
    // 002, which leaves the counter at 3.
    folder_.Write("screenshots/Tessaloy_20260307_090504_021_001.jpg", "kept");
    ASSERT_TRUE(image.Save());
    ASSERT_TRUE(image.Save()) << "the same millisecond";
    EXPECT_EQ(Engine::Render::ScreenshotCounter(), 3u);
    const std::string log = TakeLog();
    for (const char* name :
         {"Tessaloy_20260307_090504_021_000.jpg", "Tessaloy_20260307_090504_021_002.jpg"}) {
        EXPECT_NE(log.find(std::string("[info] render: screenshot saved - screenshots/") + name + " (16x16)"),
                  std::string::npos)
            << log;
        DecodedImage decoded;
        ASSERT_TRUE(DecodeImageFile(folder_ / "screenshots" / name, decoded)) << name;
        ExpectQuarters(decoded);
    }
    std::ifstream kept(folder_ / "screenshots/Tessaloy_20260307_090504_021_001.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_EQ(log.find("[warn]"), std::string::npos) << "a clash is no warning";
}

TEST_F(ScreenshotSaveTest, EveryFailureIsOneWarning) {
    const Bytes pixels = Quarters();
    struct Case {
        const char* name;
        ScreenshotImage image;
        bool folderIsAFile;
        bool clockWorks;
        const char* warning;
    };
    const Case cases[] = {
        {"short buffer",
         {pixels.data(), 16 * 64 - 1, 16, 16, 64, 0},
         false,
         true,
         "render: F12 JPEG encoding failed"},
        {"folder blocked", Image(pixels, 16, 16, 64, 0), true, true,
         "render: F12 could not create screenshots directory"},
        {"no clock", Image(pixels, 16, 16, 64, 0), false, false, "render: F12 could not read local time"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left under this name, be it a folder or the blocking file.
        std::filesystem::remove_all(folder_ / "screenshots");
        if (c.folderIsAFile)
            folder_.Write("screenshots", "a file");
        Engine::Render::SetScreenshotClock(c.clockWorks ? FixedTime : NoTime);
        EXPECT_FALSE(c.image.Save()) << c.name;
        const std::string log = TakeLog();
        // Comparing the whole log, not searching it, proves that there is one line and no more.
        EXPECT_EQ(log, std::string("[warn] ") + c.warning + "\n") << c.name;
    }
    Engine::Render::SetScreenshotClock(FixedTime);
}

TEST_F(ScreenshotSaveTest, AFailedWriteWarnsOnceAndLeavesNoFile) {
    const Bytes pixels = Quarters();
    {
        // The limit ends with this block, before the log is closed and opened again.
        FileSizeLimit limit(16); // the disk fills after 16 bytes
        EXPECT_FALSE(Image(pixels, 16, 16, 64, 0).Save());
    }
    EXPECT_EQ(TakeLog(), "[warn] render: F12 could not write JPEG file\n");
    // The folder itself was created; the partly written file must be gone from it.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "screenshots"));
}

} // namespace
