/*
 * Brings the Vulkan backend up and takes it down again, working on state that the backend reaches
 * through accessors such as Context(), Frames() and CurrentPresentation(). Initialize builds in
 * dependency order and stops at the first step that fails, leaving the partial state in place.
 * Shutdown checks what exists, so it can undo a partial build as well as a full one. It works from
 * dependents to owners: passes and memory, then swapchain and surface, device, instance and
 * loader.
 */
#include "render/vulkan/Vulkan.h"

#include "core/Files.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Device.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/Instance.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/PlatformHooks.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShadowMaskPass.h"

#include <algorithm>

namespace Engine::Render::Vulkan {
namespace {

// Needs an idle device, which Shutdown arranges. Views and semaphores go before the swapchain, and
// the swapchain before its surface. The images themselves belong to the swapchain and are not
// destroyed here. Without a device only the surface is destroyed, and the fields are reset in
// either case.
void DestroySwapchainObjects(DeviceContext& context, Presentation& presentation) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        for (const PresentationImage& image : presentation.images) {
            if (image.presentSemaphore)
                table.vkDestroySemaphore(context.device, image.presentSemaphore, nullptr);
            if (image.view)
                table.vkDestroyImageView(context.device, image.view, nullptr);
        }
        if (presentation.swapchain)
            table.vkDestroySwapchainKHR(context.device, presentation.swapchain, nullptr);
    }
    presentation.images.clear();
    presentation.images.shrink_to_fit();
    presentation.swapchain = VK_NULL_HANDLE;
    if (presentation.surface && context.instance)
        Entry().vkDestroySurfaceKHR(context.instance, presentation.surface, nullptr);
    presentation.surface = VK_NULL_HANDLE;
    presentation.extent = {};
    presentation.surfaceFormat = {};
    presentation.imageUsage = 0;
}

} // namespace

bool Initialize(SDL_Window* mainWindow) {
    // A backend still up is shut down first: building over it would destroy its pass pipelines through the
    // new device (objects that device never made) and leak its device, instance and memory.
    if (Context().instance || Context().device || Context().loaderLoaded)
        Shutdown();
    Frames() = FrameState{};
    SwapchainRebuild() = {};
    // Initialize makes a surface but no swapchain, so the flag starts out asking for one.
    SwapchainRebuild().needsRebuild = true;
    PassPipelineFormat() = VK_FORMAT_UNDEFINED;
    DeviceContext& context = Context();
    Presentation& presentation = CurrentPresentation();
    if (!CreateInstance(context) || !CreatePresentationSurface(presentation, context, mainWindow) ||
        !SelectDevice(context, presentation.surface))
        return false;

    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    Entry().vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &Allocator().properties);
    // Keeps the atom at 1 or more, so that it can serve as a rounding unit: a limit of 0 becomes
    // 1, while 64 stays 64.
    context.nonCoherentAtomSize = std::max<std::uint64_t>(properties.limits.nonCoherentAtomSize, 1);
    // Scene::Create must come before the two shadow passes, which are built for the depth format
    // it leaves in Scene::Gpu().
    if (!CreatePipelineCache(context, Files::ResolvePath("cache/vulkan")) || !CreateFrameObjects(context) ||
        !Scene::Create(context) || !ObjectShadowPass::Create(FrameSlotCount, Scene::Gpu().depthFormat) ||
        !ShadowMaskPass::Create(FrameSlotCount, Scene::Gpu().depthFormat))
        return false;
    VkSurfaceFormatKHR format{};
    return CheckResult(ChooseSurfaceFormat(presentation, context, format), "select surface format") &&
           CreatePassPipelines(format.format);
}

void Shutdown() {
    ShutdownImGuiVulkan();
    DeviceContext& context = Context();
    Presentation& presentation = CurrentPresentation();
    if (context.device) {
        const bool drained =
            CheckResult(context.deviceTable.vkDeviceWaitIdle(context.device), "drain renderer");
        // A pending readback is delivered only after a successful drain; otherwise the GPU may not
        // have finished the copy.
        for (FrameSlot& slot : Frames().slots)
            if (drained && slot.readbackPending)
                ScreenReadback::Deliver(slot);
        DestroyPassPipelines(context);
        ShadowMaskPass::Destroy();
        ObjectShadowPass::Destroy();
        Scene::Destroy(context);
        DestroyFrameObjects(context, false);
        DestroyPipelineCache(context);
        // Device memory goes last, after the objects bound to it.
        ReleaseAllMemory(context);
    }
    DestroySwapchainObjects(context, presentation);
    presentation = {};
    if (context.device)
        context.deviceTable.vkDestroyDevice(context.device, nullptr);
    if (context.instance)
        Entry().vkDestroyInstance(context.instance, nullptr);
    if (context.volkInitialized)
        FinalizeLoader();
    if (context.loaderLoaded)
        Platform().unloadLibrary();
    context = {};
    Allocator() = {};
    PipelineCache() = {};
    SwapchainRebuild() = {};
    Frames() = FrameState{};
    // The context is empty by now. When no device was ever made, the block above was skipped, and
    // these calls are the ones that reach the passes and the scene.
    ShadowMaskPass::Destroy();
    ObjectShadowPass::Destroy();
    Scene::Destroy(context);
    DestroyPassPipelines(context);
}

} // namespace Engine::Render::Vulkan
