// The video options page as both renderers' picture tests draw it: the third game, one display (800 x 600
// among its sizes, a 1920 x 1080 desktop), the DejaVu menu font set, the page in one window mode laid out
// in the picture's canvas; and the picture's checks worked out from the rows each mode shows.
#pragma once

#include "core/UIFrame.h"
#include "menus/options/VideoOptionsPage.h"
#include "support/FakeDisplays.h"
#include "support/GamePageScope.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Karnwick::Testing {

class VideoPageScene {
public:
    // Window mode 0 windowed, 1 fullscreen, 2 borderless.
    explicit VideoPageScene(std::int32_t mode);
    ~VideoPageScene();
    VideoPageScene(const VideoPageScene&) = delete;
    VideoPageScene& operator=(const VideoPageScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);
    Engine::UI::VideoOptions& Page() { return *page_; }
    // The canvas in the last picture drawn (fractions of its size).
    const Engine::UI::Rect& Viewport() const { return viewport_; }

private:
    // The settings as the scene found them, put back after the displays have reset them.
    struct SettingsKeeper {
        Engine::Config::Settings saved = Engine::Config::CurrentSettings();
        ~SettingsKeeper() { Engine::Config::CurrentSettings() = saved; }
    } keeper_;
    FakeDisplays displays_;
    GamePageScope scope_{2};
    std::optional<Engine::UI::VideoOptions> page_;
    Engine::UI::Rect viewport_;
};

// Each shown row's label lit, the resolution's size lit at the row's right unless borderless, nothing lit
// between the last shown row and the footer; `at` reads 0xAARRGGBB.
void ExpectVideoPicture(VideoPageScene& scene, std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
