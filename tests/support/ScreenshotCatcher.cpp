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
    ++active->count_;
}

} // namespace Karnwick::Testing
