// The Vulkan backend on lavapipe in a 1280x720 window of a private X server, shared by the Vulkan frame
// benchmarks: brought up on first use, with 200 UI quads from 8 textures ready; `up` is false when
// lavapipe or Xvfb is not available. RunFrames draws four untimed frames, then the timed ones.
#pragma once

#include "LavapipeBackend.h"
#include "ProcessCpu.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "support/TextureSources.h"
#include "support/UiFrameBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Bench {

// The backend with the UI's 200 quads over 8 textures.
struct LavapipeFrame {
    using UiQuad = Karnwick::Testing::UiQuad;
    LavapipeBackend backend;
    std::vector<std::vector<std::uint8_t>> textures;
    std::vector<UiQuad> quads;
    bool up = backend.up;

    LavapipeFrame() {
        for (std::uint32_t t = 0; t < 8; ++t)
            textures.emplace_back(64 * 64 * 4, static_cast<std::uint8_t>(0x20 * t + 0x10));
        for (std::uint32_t i = 0; i < 200; ++i) {
            const float x = static_cast<float>(i % 20) / 20.0f;
            const float y = static_cast<float>(i / 20) / 10.0f;
            quads.push_back({Karnwick::Testing::TextureSourceOf(textures[i % 8], 64, 64, 1,
                                                                Engine::Render::Vulkan::PixelB8G8R8A8),
                             x, y, x + 0.04f, y + 0.08f, 0xC0FFFFFFu});
        }
    }
};

inline LavapipeFrame& TheLavapipeFrame() {
    static LavapipeFrame frame;
    return frame;
}

inline void RunFrames(benchmark::State& state, const Engine::Render::UIFrameBuilder& ui,
                      const Engine::Render::SceneFrameBuilder& scene = {}) {
    if (!TheLavapipeFrame().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    // The first frames upload the textures and make the composed images: not timed.
    for (int frame = 0; frame < 4; ++frame)
        Engine::Render::Vulkan::RenderFrame(true, nullptr, ui, scene);
    const pid_t server = TheLavapipeFrame().backend.environment.server->Pid();
    const double cpuBefore = ProcessCpuSeconds();
    const double serverBefore = OtherProcessCpuSeconds(server);
    for (auto _ : state)
        if (!Engine::Render::Vulkan::RenderFrame(true, nullptr, ui, scene))
            state.SkipWithError("the frame failed");
    Engine::Render::Vulkan::Context().deviceTable.vkDeviceWaitIdle(Engine::Render::Vulkan::Context().device);
    // The frame's work in CPU time: this process's threads (the rasteriser's workers too) and the X server
    // receiving the picture.
    const double frames = static_cast<double>(state.iterations());
    state.counters["process_cpu_ms_a_frame"] = 1000.0 * (ProcessCpuSeconds() - cpuBefore) / frames;
    state.counters["xserver_cpu_ms_a_frame"] =
        1000.0 * (OtherProcessCpuSeconds(server) - serverBefore) / frames;
}

} // namespace Karnwick::Bench
