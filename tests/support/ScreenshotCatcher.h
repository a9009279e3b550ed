// Catches the screenshots handed to the writer while it lives (installed as the receiver, the previous
// one put back at the end): how many came and the last one's description. The pixels belong to the
// backend and are gone after the hand-over, so the kept description has none; a copy of them is kept as
// 0xAARRGGBB values, rows top first.
#pragma once

#include "render/Screenshot.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class ScreenshotCatcher {
public:
    ScreenshotCatcher();
    ~ScreenshotCatcher();
    ScreenshotCatcher(const ScreenshotCatcher&) = delete;
    ScreenshotCatcher& operator=(const ScreenshotCatcher&) = delete;

    const Engine::Render::ScreenshotImage& Last() const { return last_; }
    int Count() const { return count_; }
    // The last screenshot's pixels as 0xAARRGGBB, and one of them.
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const {
        return pixels_[std::size_t{y} * last_.width + x];
    }
    void Reset() {
        last_ = {};
        count_ = 0;
        pixels_.clear();
    }

private:
    static void Receive(const Engine::Render::ScreenshotImage& image);

    Engine::Render::ScreenshotImage last_;
    int count_ = 0;
    std::vector<std::uint32_t> pixels_;
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
    ScreenshotCatcher* outer_ = nullptr;
};

} // namespace Karnwick::Testing
