// F12 screenshots: the captured pixels as a backend hands them over, their conversion to RGB24, the
// JPEG encoding through SDL_image and the file written into "screenshots".
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace Engine::Render {

struct ScreenshotImage {
    const void* pixels = nullptr;
    std::uint64_t byteSize = 0; // bytes readable from pixels
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;       // bytes a row
    std::uint32_t pixelFormat = 0; // 0 B8G8R8A8, 1 R8G8B8A8, 2 R5G6B5, 3 X1R5G5B5

    // Tightly packed rows of red, green, blue, top row first; false for a format, size or buffer that
    // does not describe a whole image.
    bool ToRgb24(std::vector<std::uint8_t>& out) const;
    // The JPEG file's bytes (quality 100).
    bool EncodeJpeg(std::vector<std::uint8_t>& out) const;
    // Writes "screenshots/Tessaloy_<date>_<time>_<ms>_<counter>.jpg" under the working folder, never over
    // an existing file. Every failure logs one warning and returns false; nothing is thrown.
    bool Save() const;

    // What a backend calls with its captured frame: the installed receiver, or Save.
    static void Deliver(const ScreenshotImage& image);
};

// Receives every delivered screenshot instead of the file writer while installed; returns the previous
// receiver.
using ScreenshotReceiver = void (*)(const ScreenshotImage& image);
ScreenshotReceiver SetScreenshotReceiver(ScreenshotReceiver receiver);

// The front end's screenshot request (set by F12): the frame captures its composed image while it is
// set and clears it once that frame has been presented.
bool& ScreenshotRequested();

// The local calendar time that names the files.
struct ScreenshotTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// Reads the local time; false when it cannot be read. Replaceable for tests.
using ScreenshotClock = bool (*)(ScreenshotTime& time);
ScreenshotClock SetScreenshotClock(ScreenshotClock clock);
// The counter of file names tried in this run (never reset by the program).
std::uint64_t& ScreenshotCounter();

} // namespace Engine::Render
