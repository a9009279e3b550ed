/*
 * Fills a screen-effect frame state by hand, one effect per call. The constructor resets the
 * state; each call then writes an effect's values, along with its present or on field where it
 * sets one, and returns the object so that calls chain. Different effects write separate fields,
 * so the order of the calls does not matter, and a repeated call replaces the earlier values.
 */
#include "support/PostEffectsKit.h"

namespace Karnwick::Testing {

namespace FX = Engine::FX::ScreenEffects;

PostEffects::PostEffects() {
    FX::ResetFrameState(state);
}

PostEffects& PostEffects::Brightness(float red, float green, float blue) {
    state.brightness[0] = red;
    state.brightness[1] = green;
    state.brightness[2] = blue;
    state.brightness[3] = 0.0f;
    state.brightnessPresent = 1;
    return *this;
}

PostEffects& PostEffects::Overlay(float red, float green, float blue) {
    state.overlay[0] = red;
    state.overlay[1] = green;
    state.overlay[2] = blue;
    state.overlay[3] = 0.0f;
    state.overlayPresent = 1;
    return *this;
}

PostEffects& PostEffects::ColourBias(float red, float green, float blue) {
    // These are divisors and must not be zero: 255 gives 255 / 255 - 1 = 0, and 250 gives 0.02.
    state.burn[0] = red;
    state.burn[1] = green;
    state.burn[2] = blue;
    state.burnPresent = 1;
    return *this;
}

PostEffects& PostEffects::ColourScale(const float (&scale)[3], const float (&offset)[3]) {
    for (int c = 0; c < 3; ++c) {
        state.highlight.halfIntensity[c] = scale[c];
        state.highlight.scaledColour[c] = offset[c];
    }
    state.highlightPresent = 1;
    return *this;
}

PostEffects& PostEffects::Lookup(float blend,
                                 const std::function<std::uint32_t(std::uint32_t)>& colourOfGreen,
                                 std::uint64_t version) {
    state.monochrome.parameters[0] = blend;
    for (std::uint32_t g = 0; g < 256; ++g)
        state.monochrome.table[g] = colourOfGreen(g);
    // The counter comes from the caller and is not raised here, so a test that changes the colours
    // has to pass a new version itself.
    state.monochrome.changeCounter = version;
    state.monochromePresent = 1;
    return *this;
}

PostEffects& PostEffects::Bloom(std::uint8_t alphaMode, std::uint8_t blur, std::uint8_t intensity,
                                float amount) {
    state.diffusion.switchOn = alphaMode;
    state.diffusion.flag = blur;
    state.diffusion.secondStep = intensity;
    state.diffusion.strength = amount;
    state.diffusionPresent = 1;
    return *this;
}

PostEffects& PostEffects::RadialBlur(float amount) {
    state.speedKillStrength = amount;
    return *this;
}

PostEffects& PostEffects::PinchGrid(std::uint32_t width, std::uint32_t height, std::uint32_t cells,
                                    float blend, bool wireframe) {
    // Both lists are emptied first, so that a second call replaces the grid instead of adding to
    // it.
    state.pinchVertices.clear();
    state.pinchIndices.clear();
    // The bounds are inclusive, since a row of cells has one more corner than cells: 4 cells give
    // 5 x 5 = 25 vertices. Zero cells would divide zero by zero below.
    for (std::uint32_t y = 0; y <= cells; ++y)
        for (std::uint32_t x = 0; x <= cells; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(cells);
            const float v = static_cast<float>(y) / static_cast<float>(cells);
            // Positions are moved half a pixel up and left: over a width of 640, x runs from -0.5
            // to 639.5 while u runs from 0 to 1. The texel centre u = (i + 0.5) / 640 then lies
            // exactly at x = i.
            state.pinchVertices.push_back(
                {u * static_cast<float>(width) - 0.5f, v * static_cast<float>(height) - 0.5f, u, v});
        }
    const std::uint32_t row = cells + 1;
    for (std::uint32_t y = 0; y < cells; ++y)
        for (std::uint32_t x = 0; x < cells; ++x) {
            // Corners a and b are on the cell's upper row, c and d below them. With 4 cells a row
            // holds 5 vertices, so the cell at x = 1, y = 2 has a = 11, b = 12, c = 16 and d = 17.
            const std::uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            // A wireframe cell is its four edges as index pairs, 8 indices, and an edge between
            // two cells is listed by both. A filled cell is two triangles with the same winding
            // that share the diagonal from b to c, 6 indices.
            if (wireframe)
                state.pinchIndices.insert(state.pinchIndices.end(), {a, b, b, d, d, c, c, a});
            else
                state.pinchIndices.insert(state.pinchIndices.end(), {a, b, c, b, d, c});
        }
    state.pinchAlpha = blend;
    state.pinchWireframe = wireframe ? 1 : 0;
    return *this;
}

PostEffects& PostEffects::Pulse(std::uint32_t first, std::uint32_t second) {
    state.pulseColours[0] = first;
    state.pulseColours[1] = second;
    state.pulsePresent = 1;
    return *this;
}

PostEffects& PostEffects::Motion(std::int32_t steps, float offsetX, float offsetY) {
    state.rotationBlurSteps = steps;
    state.rotationBlurOffset[0] = offsetX;
    state.rotationBlurOffset[1] = offsetY;
    return *this;
}

PostEffects& PostEffects::HistoryBlend(int blend, float weight, bool skip) {
    // Each blend has its own fields, so one call with 0 and one with 1 leave both on. Values other
    // than 0 all select the motion blur.
    if (blend == 0) {
        state.smoothOn = 1;
        state.smoothRestart = skip ? 1 : 0;
        state.smoothAmount = weight;
    } else {
        state.blurOn = 1;
        state.blurRestart = skip ? 1 : 0;
        state.blurLevel = weight;
    }
    return *this;
}

PostEffects& PostEffects::HistoryCopy() {
    state.motionActive = 1;
    return *this;
}

PostEffects& PostEffects::SmartBlur() {
    state.smartBlurOn = 1;
    return *this;
}

PostEffects& PostEffects::Bars(float height) {
    state.letterboxHeight = height;
    return *this;
}

// The size is used for the pinch grid alone, which gets 25 vertices and 96 indices. The lookup
// turns a green level into the grey of that level, so 0x40 becomes 0x404040.
PostEffects& PostEffects::Everything(std::uint32_t width, std::uint32_t height) {
    // Mild values, so that the picture keeps its shapes through the whole chain.
    return Brightness(0.52f, 0.5f, 0.48f)
        .RadialBlur(0.1f)
        .PinchGrid(width, height, 4, 0.5f)
        .Bloom(0, 1, 8, 0.0f)
        .ColourBias(250.0f, 250.0f, 250.0f)
        .ColourScale({0.02f, 0.02f, 0.02f}, {0.0f, 0.0f, 0.0f})
        .Lookup(
            0.25f, [](std::uint32_t g) { return g << 16 | g << 8 | g; }, 1)
        .Overlay(0.5f, 0.5f, 0.5f)
        .Pulse(0x10FFFFFFu, 0x08FF8000u)
        .Motion(9, 0.01f, 0.005f)
        .HistoryBlend(0, 0.3f)
        .HistoryBlend(1, 0.2f)
        .SmartBlur()
        .HistoryCopy()
        .Bars(4.0f);
}

} // namespace Karnwick::Testing
