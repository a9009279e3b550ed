/*
 * Runs one warm-up slice on the active renderer. Vulkan receives the whole budget, while the
 * Direct3D 9 path drains the queue itself, timed by a replaceable clock.
 */
#include "render/WorldWarmUp.h"

#include "core/RendererSelection.h"
#include "render/dx9/Direct3D9.h"
#include "render/vulkan/Frame.h"

#include <SDL.h>

namespace Engine::Render {
namespace {

std::uint64_t PlatformNow() {
    static const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const std::uint64_t ticks = SDL_GetPerformanceCounter();
    // Whole seconds and remainder are scaled separately, because ticks times a billion would
    // overflow 64 bits after about 31 minutes at 10 MHz.
    return ticks / frequency * 1'000'000'000u + ticks % frequency * 1'000'000'000u / frequency;
}

WarmUpClock warmUpClock = nullptr;

} // namespace

void SetWarmUpClock(WarmUpClock clock) {
    warmUpClock = clock;
}

std::uint64_t WarmUpNow() {
    return warmUpClock ? warmUpClock() : PlatformNow();
}

bool WarmUpPipelines(std::uint64_t budgetNs) {
    const FrontEndFlags& flags = Flags();
    if (!flags.rendererReady) {
        ClearWarmUpQueue();
        return false;
    }
    if (Selection().active == BackendVulkan)
        return Vulkan::WarmUpSlice(budgetNs);
    if (flags.direct3D9Up) {
        const std::uint64_t start = WarmUpNow();
        while (vur::ziz::GameObject* object = TakeWarmUpObject()) {
            DX9::WarmUpObject(object);
            // Checked after the work, so even a tiny budget warms one object per call.
            if (budgetNs != 0 && WarmUpNow() - start >= budgetNs)
                return true;
        }
        return false;
    }
    ClearWarmUpQueue();
    return false;
}

} // namespace Engine::Render
