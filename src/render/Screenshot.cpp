#include "render/Screenshot.h"

namespace Engine::Render {

void ScreenshotImage::Save(const ScreenshotImage& image) {
    LastSavedScreenshot() = image;
    LastSavedScreenshot().pixels = nullptr;
}

bool& ScreenshotRequested() {
    static bool requested = false;
    return requested;
}

ScreenshotImage& LastSavedScreenshot() {
    static ScreenshotImage image;
    return image;
}

const GammaRamp& CurrentGammaRamp() {
    static const GammaRamp ramp = [] {
        GammaRamp identity{};
        for (int i = 0; i < 256; ++i)
            identity.values[i] = static_cast<std::uint16_t>(i * 257);
        return identity;
    }();
    return ramp;
}

} // namespace Engine::Render
