// Catches the screenshots handed to the writer while it lives (installed as the receiver, the previous
// one put back at the end): how many came and the last one's description. The pixels belong to the
// backend and are gone after the hand-over, so the kept description has none.
#pragma once

#include "render/Screenshot.h"

namespace Karnwick::Testing {

class ScreenshotCatcher {
public:
    ScreenshotCatcher();
    ~ScreenshotCatcher();
    ScreenshotCatcher(const ScreenshotCatcher&) = delete;
    ScreenshotCatcher& operator=(const ScreenshotCatcher&) = delete;

    const Engine::Render::ScreenshotImage& Last() const { return last_; }
    int Count() const { return count_; }
    void Reset() {
        last_ = {};
        count_ = 0;
    }

private:
    static void Receive(const Engine::Render::ScreenshotImage& image);

    Engine::Render::ScreenshotImage last_;
    int count_ = 0;
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
    ScreenshotCatcher* outer_ = nullptr;
};

} // namespace Karnwick::Testing
