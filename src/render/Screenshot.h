// Screenshots as the backends hand them to the front end: the captured pixels, and the F12 request that
// the frame answers.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct ScreenshotImage {
    const void* pixels = nullptr;
    std::uint64_t byteSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;       // bytes a row
    std::uint32_t pixelFormat = 0; // 0 B8G8R8A8, 1 R8G8B8A8, 2 R5G6B5, 3 X1R5G5B5

    // Hands the image to the screenshot writer (the installed receiver; none yet: the JPEG writer comes
    // with the front end).
    static void Save(const ScreenshotImage& image);
};

// Receives every saved screenshot while installed; returns the previous receiver.
using ScreenshotReceiver = void (*)(const ScreenshotImage& image);
ScreenshotReceiver SetScreenshotReceiver(ScreenshotReceiver receiver);

// The front end's screenshot request (set by F12): the frame captures its composed image while it is
// set and clears it once that frame has been presented.
bool& ScreenshotRequested();

} // namespace Engine::Render
