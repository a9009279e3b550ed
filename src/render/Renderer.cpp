// Placeholder of the render front end until the renderer lands: no backend ever runs, the display
// change goes straight to the window.
#include "render/Renderer.h"

#include "core/Window.h"

namespace Engine::Render {
namespace {
bool ready = false;
std::uint32_t backend = 0;
} // namespace

bool IsRendererReady() {
    return ready;
}
std::uint32_t ActiveBackend() {
    return backend;
}
void SetGammaRamp(float, float, float) {}

bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height) {
    if (!ready || backend != 0)
        return false;
    if (kind != 2)
        return true;
    return width > 0 && height > 0 && Platform::ApplyDisplayMode(width, height);
}

void SetRendererStateForTesting(bool isReady, std::uint32_t kind) {
    ready = isReady;
    backend = kind;
}

} // namespace Engine::Render
