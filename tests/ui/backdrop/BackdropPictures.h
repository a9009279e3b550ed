// The scene of the backdrop pictures that both renderers draw: over a white frame, a row of four gamepad
// icons and a white bar under them, drawn through DrawOverBackdrop; and where the box lands by the
// backdrop's rules, worked out from the quads' pixel sizes.
#pragma once

#include "core/UIFrame.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

struct BackdropBox {
    float left, top, right, bottom, radius;
};

// Fills a frame (of its size) with the scene.
void DrawBackdropScene(Engine::Render::UIFrame& frame);
// The box the backdrop of a frame of that size covers.
BackdropBox BackdropSceneBox(std::uint32_t width, std::uint32_t height);
// The pixels at the box's edges, padding and content: white outside, 40 % black over white (0x99) in the
// padding, white on the bar. `at` reads a pixel as 0xAARRGGBB.
void ExpectBackdropScene(std::uint32_t width, std::uint32_t height,
                         const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
