// The F12 screenshot: the request the hotkey sets and the image a backend reads back.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct ScreenshotImage {
    const std::uint8_t* pixels = nullptr;
    std::uint64_t byteSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;
    // 0 B8G8R8A8, 1 R8G8B8A8, 2 R5G6B5, 3 X1R5G5B5.
    std::uint32_t format = 0;

    // Writes the image into "screenshots/"; reads the pixels only during the call. Until the writer is
    // built it keeps only the description of the last image (LastSavedScreenshot).
    static void Save(const ScreenshotImage& image);
};

// Set by F12, consumed by the backend's end of frame.
bool& ScreenshotRequested();
// The last image handed to Save (pixels null: they are gone after the call); tests reset it.
ScreenshotImage& LastSavedScreenshot();

// The gamma ramp both backends read: 256 16-bit values (the identity until the ramp is computed from the
// settings) with a counter that grows with every change.
struct GammaRamp {
    std::uint16_t values[256];
    std::uint64_t version = 0;
};
const GammaRamp& CurrentGammaRamp();

} // namespace Engine::Render
