#include "render/Screenshot.h"

namespace Engine::Render {
namespace {

ScreenshotReceiver receiver = nullptr;
bool requested = false;

} // namespace

void ScreenshotImage::Save(const ScreenshotImage& image) {
    if (receiver)
        receiver(image);
}

ScreenshotReceiver SetScreenshotReceiver(ScreenshotReceiver next) {
    const ScreenshotReceiver previous = receiver;
    receiver = next;
    return previous;
}

bool& ScreenshotRequested() {
    return requested;
}

} // namespace Engine::Render
