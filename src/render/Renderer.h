// The render front end as the shell and the settings see it.
#pragma once

#include <cstdint>

namespace Engine::Render {

// Set while a backend is up.
bool IsRendererReady();
// 0 Vulkan, 1 Direct3D 9.
std::uint32_t ActiveBackend();
// Gamma, contrast and brightness where 1.0 means 100 %; stores the ramp both backends read.
void SetGammaRamp(float gamma, float contrast, float brightness);
// Change kinds: 0 shadow targets, 1 water shader, 2 display mode and size. False when the running
// renderer cannot follow.
bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height);

// Until the renderer exists: lets tests and the shell mark a backend as running.
void SetRendererStateForTesting(bool ready, std::uint32_t backend);

} // namespace Engine::Render
