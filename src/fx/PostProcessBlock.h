// The post effects active in a frame, as the display pass's colour modulation reads them: a present
// flag per effect with its values.
#pragma once

#include <cstdint>

namespace Engine::FX {

struct PostProcessBlock {
    bool pinch = false;
    bool brightness = false;
    float brightnessValues[3] = {};
    bool overlay = false;
    bool colourBurn = false;
    float burnValues[3] = {}; // 1 to 255
    bool colourHighlight = false;
    float highlightValues[3] = {};
    bool monochromatic = false;
    bool colourDiffusion = false;
    float diffusionGrey = 0.0f; // 0 to 255
    float fades[2] = {};
    float speedKillBlur = 0.0f;
    bool smartBlur = false;
    bool motionBlur[2] = {};
    std::int32_t blurSteps = 0;
    bool pulsingHighlight = false;
};

} // namespace Engine::FX
