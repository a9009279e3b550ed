// The pass pipelines for a swapchain format: every pass that renders into the frame's UNORM targets,
// then the display pass for the swapchain format itself. A change between an sRGB format and its UNORM
// twin rebuilds only the display pass.
#pragma once

#include "render/vulkan/DeviceContext.h"

namespace Engine::Render::Vulkan {

// The format all pass pipelines were last built for (undefined: none).
VkFormat& PassPipelineFormat();
// Nothing for the format of the last build; otherwise destroys and creates what the format change
// touches and saves the pipeline cache. A failure leaves no last-build format, so the next call rebuilds
// everything.
bool CreatePassPipelines(VkFormat format);
// Destroys every pass pipeline (shutdown), in teardown order.
void DestroyPassPipelines(DeviceContext& context);

} // namespace Engine::Render::Vulkan
