// The race display as both renderers' picture tests draw it (third game, DejaVuSans as the menu font, the
// plain image a white texture): a networked marathon while racing, seen from slot 0 (both bars part
// filled, three trap markers of which one has sprung, the trap warning), the same race while the players
// load (only the waiting text), and a solo sprint (the local bar only); and the colours of every
// rectangle and text worked out from the display's tints and the blending rules.
#pragma once

#include "core/UIFrame.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

enum class HudPicture {
    Racing,  // networked: two bars, three markers, the trap warning
    Loading, // networked, in the Loading phase: the waiting text
    Solo,    // a solo sprint: the local bar only
};

class RaceHudScene {
public:
    RaceHudScene(HudPicture picture, std::uint32_t width, std::uint32_t height);
    ~RaceHudScene();
    RaceHudScene(const RaceHudScene&) = delete;
    RaceHudScene& operator=(const RaceHudScene&) = delete;

    bool Ready() const { return ready_; }
    // The display drawn by the race hooks' display entry into the frame.
    void Draw(Engine::Render::UIFrame& frame);
    // The checks in a picture of the scene's size; `at` reads 0x00RRGGBB (any alpha).
    void Expect(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const;

private:
    HudPicture picture_;
    std::uint32_t width_;
    std::uint32_t height_;
    GameConfigScope config_;
    DemoMenuFontScope font_;
    std::size_t textQuads_ = 0;
    bool ready_ = false;
};

} // namespace Karnwick::Testing
