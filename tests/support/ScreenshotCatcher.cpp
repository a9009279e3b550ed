/*
 * Records screenshots through a plain function receiver, which finds its object through the file's
 * active pointer. Catchers nest: each remembers the one before it, so they must end in reverse
 * order of creation.
 */
#include "support/ScreenshotCatcher.h"

namespace Karnwick::Testing {
namespace {

ScreenshotCatcher* active = nullptr;

} // namespace

ScreenshotCatcher::ScreenshotCatcher() : outer_(active) {
    active = this;
    previous_ = Engine::Render::SetScreenshotReceiver(Receive);
}

ScreenshotCatcher::~ScreenshotCatcher() {
    Engine::Render::SetScreenshotReceiver(previous_);
    active = outer_;
}

void ScreenshotCatcher::Receive(const Engine::Render::ScreenshotImage& image) {
    if (!active)
        return;
    active->last_ = image;
    active->last_.pixels = nullptr;
    std::vector<std::uint32_t>& pixels = active->pixels_;
    pixels.assign(std::size_t{image.width} * image.height, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image.pixels);
    // Only formats 0 and 1 with enough bytes for every row are read. Otherwise the copy keeps its
    // size but stays all zero, and the screenshot is still counted.
    const bool fourBytes = image.pixelFormat <= 1 && image.byteSize >= image.pitch * image.height;
    for (std::size_t i = 0; bytes && fourBytes && i < pixels.size(); ++i) {
        const std::uint8_t* p = bytes + (i / image.width) * image.pitch + (i % image.width) * 4;
        const bool bgra = image.pixelFormat == 0;
        const std::uint32_t red = bgra ? p[2] : p[0];
        const std::uint32_t blue = bgra ? p[0] : p[2];
        pixels[i] = std::uint32_t{p[3]} << 24 | red << 16 | std::uint32_t{p[1]} << 8 | blue;
    }
    ++active->count_;
}

} // namespace Karnwick::Testing
