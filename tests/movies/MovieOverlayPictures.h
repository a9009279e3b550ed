// What the movie overlay draws over a movie picture, for the pictures of both renderers: a plain movie
// picture of the frame's size; a red screen text and the map caption ("MAP", faded in by group 2) in the
// demo's menu font; two subtitle blocks in DejaVuSans ("The opening movie", then "Deck: A tone from the
// deck") over their backdrop. The checks are worked out from the layout rules, not from a picture.
#pragma once

#include "core/UIFrame.h"
#include "movies/MovieImage.h"
#include "subtitles/SubtitleFile.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "support/MovieFrames.h"
#include "support/MovieStateScope.h"
#include "support/TestImage.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

class MovieOverlayScene {
public:
    // The movie picture's colour (0xAARRGGBB).
    static constexpr std::uint32_t MovieColour = 0xFF406080u;

    MovieOverlayScene(std::uint32_t width, std::uint32_t height);
    ~MovieOverlayScene();
    MovieOverlayScene(const MovieOverlayScene&) = delete;
    MovieOverlayScene& operator=(const MovieOverlayScene&) = delete;

    bool Ready() const { return ready_; }
    // The overlay as the movie driver draws it.
    void Draw(Engine::Render::UIFrame& frame) const;
    // The movie picture for Vulkan and for Direct3D 9.
    const Engine::Movies::MovieFrame& Frame() const { return movie_.frame; }
    const Engine::Movies::MovieImage& Image() const { return image_; }
    // The checks of a picture of the scene at the scene's size (pixels 0x00RRGGBB, any alpha).
    void Expect(const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& pixel) const;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    GameConfigScope config_;
    DemoMenuFontScope font_;
    MovieStateScope movies_{1};
    TestMovieFrame movie_;
    Engine::Movies::MovieImage image_;
    Engine::Subtitles::Cue first_;
    Engine::Subtitles::Cue second_;
    bool ready_ = false;
};

// The scene drawn by the Direct3D 9 renderer's software device as a movie frame of the program: the
// movie picture fitted into the back buffer, then the overlay, read back from the presented frame.
TestImage DrawMovieOverlayDx9(const MovieOverlayScene& scene, std::uint32_t width, std::uint32_t height);

} // namespace Karnwick::Testing
