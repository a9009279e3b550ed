// Screen-effect frame states for the Vulkan post-process pass: each call switches one effect on with
// its values, as the screen-effect code would fill the scene frame's block.
//
//   PostEffects effects;
//   effects.Brightness(0.6f, 0.5f, 0.5f).Bars(8.0f);
//   scene.postParameters = effects.state;
#pragma once

#include "fx/screen/FrameState.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

struct PostEffects {
    Engine::FX::ScreenEffects::FrameState state;

    PostEffects();
    PostEffects& Brightness(float red, float green, float blue);
    PostEffects& Overlay(float red, float green, float blue);
    // The three divisors of 255 / x - 1.
    PostEffects& ColourBias(float red, float green, float blue);
    // The second and third rows of the highlight block.
    PostEffects& ColourScale(const float (&scale)[3], const float (&offset)[3]);
    // 256 colours 0x00RRGGBB of the green level, with the table's version.
    PostEffects& Lookup(float blend, const std::function<std::uint32_t(std::uint32_t)>& colourOfGreen,
                        std::uint64_t version);
    PostEffects& Bloom(std::uint8_t alphaMode, std::uint8_t blur, std::uint8_t intensity, float amount);
    PostEffects& RadialBlur(float amount);
    // An undistorted grid of cells x cells quads over width x height pixels.
    PostEffects& PinchGrid(std::uint32_t width, std::uint32_t height, std::uint32_t cells, float blend,
                           bool wireframe = false);
    PostEffects& Pulse(std::uint32_t first, std::uint32_t second);
    PostEffects& Motion(std::int32_t steps, float offsetX, float offsetY);
    // Blend 0 is the motion smooth, 1 the motion blur.
    PostEffects& HistoryBlend(int blend, float weight, bool skip = false);
    PostEffects& HistoryCopy();
    PostEffects& SmartBlur();
    PostEffects& Bars(float height);
    // Every effect of the chain on (46 steps once the history is valid).
    PostEffects& Everything(std::uint32_t width, std::uint32_t height);
};

} // namespace Karnwick::Testing
