#include "render/GammaRamp.h"

namespace Engine::Render {
namespace {

GammaRamp current = GammaRamp::Identity();

} // namespace

GammaRamp GammaRamp::Identity() {
    GammaRamp ramp;
    for (std::uint32_t i = 0; i < 256; ++i)
        ramp.levels[i] = static_cast<std::uint16_t>(i * 257);
    return ramp;
}

const GammaRamp& CurrentGammaRamp() {
    return current;
}

void StoreGammaRamp(const std::array<std::uint16_t, 256>& levels) {
    if (levels == current.levels)
        return;
    current.levels = levels;
    ++current.version;
}

} // namespace Engine::Render
