// The screen effects of one drawn frame as the Vulkan scene frame carries them: which effects draw with
// which values, the pinch grid and the motion-blur values, built from the record and the video settings'
// post-effect enables. The arrays keep their room from frame to frame.
#pragma once

#include "core/math/Transform.h"
#include "fx/screen/ScreenState.h"
#include "resources/textures/MipLayout.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::ScreenEffects {

struct PinchVertex {
    float x = 0.0f; // screen pixels
    float y = 0.0f;
    float u = 0.0f; // texture coordinates
    float v = 0.0f;
};

// A present byte says that its block holds this frame's values.
struct FrameState {
    std::vector<PinchVertex> pinchVertices;
    std::vector<std::uint32_t> pinchIndices; // triangles, or line pairs in wireframe
    float pinchAlpha = 0.0f;
    std::uint8_t pinchWireframe = 0;
    // Motion smooth.
    std::uint8_t smoothOn = 0;
    std::uint8_t smoothRestart = 1;
    float smoothAmount = 0.0f;
    // Motion blur.
    std::uint8_t blurOn = 0;
    std::uint8_t blurRestart = 1;
    float blurLevel = 0.0f;
    float brightness[4] = {};
    std::uint8_t brightnessPresent = 0;
    float overlay[4] = {};
    std::uint8_t overlayPresent = 0;
    float burn[3] = {};
    std::uint8_t burnPresent = 0;
    HighlightBlock highlight;
    std::uint8_t highlightPresent = 0;
    MonochromeBlock monochrome;
    std::uint8_t monochromePresent = 0;
    DiffusionUnit diffusion;
    std::uint8_t diffusionPresent = 0;
    float speedKillStrength = 0.0f;
    float letterboxHeight = 0.0f; // pixels
    std::uint8_t smartBlurOn = 0;
    std::uint8_t motionActive = 0;
    std::uint8_t distortionPassNeeded = 0;
    // The blur that follows the camera's rotation: steps, and the offset in fractions of the screen.
    std::int32_t rotationBlurSteps = 0;
    float rotationBlurOffset[2] = {};
    // The third game's pulsing highlight: its image and its two colours.
    Resource::Textures::MipLayout pulseLayout;
    std::uint32_t pulseColours[2] = {};
    std::uint8_t pulsePresent = 0;
};

// Empties the pinch arrays (keeping their room) and puts every other field back: values and flags 0,
// both restart bytes 1, the pulse image's layout empty.
void ResetFrameState(FrameState& out);
// The frame's screen effects for a viewport of width x height and the current view; nothing while the
// effects are inactive or the viewport is empty.
void BuildFrameState(const Math::Transform::Value& view, std::uint32_t width, std::uint32_t height,
                     FrameState& out);

} // namespace Engine::FX::ScreenEffects
