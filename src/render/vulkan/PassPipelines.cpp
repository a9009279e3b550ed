/*
 * Builds and destroys the passes whose pipelines depend on the output colour format. The last
 * fully built format is the shared state: asking for it again does nothing, and a new format
 * rebuilds either everything or, when its UNORM counterpart is unchanged, just the display and the
 * debug UI's renderer.
 */
#include "render/vulkan/PassPipelines.h"

#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DebugPass.h"
#include "render/vulkan/DeferredEffects.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/HeatShimmerPass.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/RiftVortex.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "render/vulkan/TransparentPass.h"
#include "render/vulkan/UIPass.h"
#include "render/vulkan/WaterPass.h"

#include <imgui.h>

namespace Engine::Render::Vulkan {
namespace {

// Undefined while no complete build stands, including during a build and after a failed one.
VkFormat lastBuild = VK_FORMAT_UNDEFINED;

// The UI pass and the composition chain's passes, outermost first.
void DestroyCompositionPasses(DeviceContext& context) {
    UIPass::Destroy(context);
    RiftVortex::Destroy(context);
    HeatShimmer::Destroy(context);
    PostProcess::Destroy();
    DeferredEffects::Destroy(context);
    WaterPass::Destroy(context);
}

} // namespace

// Handed out by reference, so a caller can also reset it, which gets the next CreatePassPipelines
// past its early return.
VkFormat& PassPipelineFormat() {
    return lastBuild;
}

bool CreatePassPipelines(VkFormat format) {
    if (format == lastBuild)
        return true;
    ShutdownImGuiVulkan();
    DeviceContext& context = Context();
    const VkFormat unorm = UnormCounterpart(format);
    // Has to be read before lastBuild is reset below, or the comparison would lose the format that
    // the existing passes were built for.
    const VkFormat lastUnorm = UnormCounterpart(lastBuild);
    Display::Destroy();
    lastBuild = VK_FORMAT_UNDEFINED;
    if (unorm != lastUnorm) {
        // Teardown runs in the exact reverse of the creation order below.
        DebugPass::Destroy(context);
        DestroyCompositionPasses(context);
        ShadowMaskPass::DestroyReceiverPipelines();
        // Only the receiver pipelines depend on this format; the captures are drawn in a capture
        // format of their own, so their pipelines stay.
        ObjectShadowPass::DestroyReceiverPipelines();
        HaloPass::Destroy(context);
        TransparentPass::Destroy(context);
        Scene::DestroyScenePipelines(context);
        MoviePass::Destroy(context);
        // The chain stops at the first failure and leaves the later passes uncreated. lastBuild is
        // still undefined then, so a repeated call with the same format tries again instead of
        // reporting success.
        if (!MoviePass::Create(unorm, FrameSlotCount) || !Scene::CreateScenePipelines(context, unorm) ||
            !TransparentPass::CreatePipelines(context, unorm) || !HaloPass::Create(unorm, FrameSlotCount) ||
            !ObjectShadowPass::CreateReceiverPipelines(unorm) || !ShadowMaskPass::CreateReceiverPipelines(unorm) ||
            !WaterPass::Create(unorm, Scene::Gpu().depthFormat, FrameSlotCount) ||
            !DeferredEffects::Create(unorm, FrameSlotCount) || !PostProcess::Create(unorm, FrameSlotCount) ||
            !HeatShimmer::Create(unorm, FrameSlotCount) ||
            !RiftVortex::Create(unorm, Scene::Gpu().depthFormat, FrameSlotCount) ||
            !UIPass::Create(unorm, FrameSlotCount) ||
            !DebugPass::Create(unorm, Scene::Gpu().depthFormat, FrameSlotCount))
            return false;
    }
    // The display alone gets the format as requested; the other passes are given its UNORM
    // counterpart.
    if (!Display::Create(format, FrameSlotCount))
        return false;
    // The debug UI's renderer, when the debug UI has its context (without one there is nothing to draw).
    if (ImGui::GetCurrentContext() && !InitImGuiVulkan(unorm, FrameSlotCount))
        return false;
    // Set only once every step has succeeded, since the early return above trusts it.
    lastBuild = format;
    SavePipelineCache(context);
    return true;
}

void DestroyPassPipelines(DeviceContext& context) {
    ShutdownImGuiVulkan();
    Display::Destroy();
    DebugPass::Destroy(context);
    DestroyCompositionPasses(context);
    ShadowMaskPass::DestroyReceiverPipelines();
    ObjectShadowPass::DestroyReceiverPipelines();
    HaloPass::Destroy(context);
    TransparentPass::Destroy(context);
    Scene::DestroyScenePipelines(context);
    MoviePass::Destroy(context);
    lastBuild = VK_FORMAT_UNDEFINED;
}

} // namespace Engine::Render::Vulkan
