/*
 * Builds, submits and presents one frame, using a ring of frame slots that each own a fence, a
 * command pool and an acquire semaphore. A frame waits for its slot, acquires a swapchain image,
 * prepares the uploads, and records scene or movie, UI and debug drawing into one composed image,
 * which is then copied or drawn to the swapchain. Serials count submissions, so the caches can
 * tell which work the GPU has finished. A frame that cannot be shown now is skipped as a success
 * and leaves the slot index alone; a failure returns false.
 */
#include "core/Log.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugUi.h"
#include "render/CameraProjection.h"
#include "render/GammaRamp.h"
#include "render/Screenshot.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/CompositionChain.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DebugPass.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/OpaquePass.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/ShadowMaps.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "render/vulkan/TransparentPass.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/UIPass.h"

#include <algorithm>
#include <limits>

namespace Engine::Render::Vulkan {
namespace {

// The largest vertex count that 32-bit draw parameters can address.
constexpr std::uint64_t MaxCount32 = std::numeric_limits<std::uint32_t>::max();

void MoveToAttachment(DeviceContext& context, VkCommandBuffer commands, VkImage image) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    // UNDEFINED discards what the image held, so this fits only an image that is about to be
    // written anew.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

// The UI stage: the filler, the checks of every draw command, a descriptor set for each from the UI
// texture cache, and the vertices in the slot's buffer.
bool PrepareUi(DeviceContext& context, FrameState& frames, VkCommandBuffer commands, VkExtent2D extent,
               std::uint64_t serial, const UIFrameBuilder& fillUi) {
    UIFrame& ui = frames.ui;
    ui.width = extent.width;
    ui.height = extent.height;
    // The lists are reused from frame to frame. Without a builder they stay empty, and the checks
    // and upload below run on zero vertices.
    ui.vertices.clear();
    ui.batches.clear();
    if (fillUi)
        fillUi(ui);
    UIPass::State& pass = UIPass::Current();
    // Both tests come before the slot's record is touched: the index must have a record, and the
    // vertices must be countable in 32 bits.
    if (frames.frameIndex >= pass.records.size() || ui.vertices.size() > MaxCount32)
        return false;
    UIPass::FrameRecord& record = pass.records[frames.frameIndex];
    record.sets.clear();
    const std::uint64_t vertexCount = ui.vertices.size();
    for (std::size_t i = 0; i < ui.batches.size(); ++i) {
        const UIFrame::Batch& batch = ui.batches[i];
        // Subtracting instead of adding keeps the sum from wrapping in 32 bits, and the first test
        // keeps the subtraction from going below zero. With 10 vertices, a batch of 6 starting at
        // 6 passes the first test but fails the second, as 6 > 10 - 6.
        if (batch.firstVertex > vertexCount || batch.vertexCount > vertexCount - batch.firstVertex) {
            Log::Error(Log::Format("Vulkan: UI draw command %zu covers vertices %u to %llu of %llu", i,
                                   batch.firstVertex,
                                   static_cast<unsigned long long>(batch.firstVertex) + batch.vertexCount,
                                   static_cast<unsigned long long>(vertexCount)));
            return false;
        }
        const VkDescriptorSet set = TextureCache::Acquire(pass.textureCache, context, commands, batch.state,
                                                          serial, UIPass::Sampling());
        if (!set)
            return false;
        // One set is added for each batch in order, so set i belongs to batch i.
        record.sets.push_back(set);
    }
    // Comes after the loop, when each texture of this frame has been acquired under the new
    // serial; completedSerial tells the cache how far the GPU has got.
    TextureCache::Retire(pass.textureCache, context, frames.completedSerial);
    return Buffer::Upload(record.vertexBuffer, context, ui.vertices.data(),
                          vertexCount * sizeof(UIFrame::Vertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
}

// Step 22: what the present's result means for the frame.
bool FinishPresent(FrameSlot& slot, VkResult presented, bool captured) {
    // Suboptimal, out-of-date and surface-lost results are not failures of the frame: its commands
    // were already submitted, and only the swapchain needs work. Other errors go to CheckResult
    // and leave the screenshot request standing.
    if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR && presented != VK_ERROR_OUT_OF_DATE_KHR &&
        presented != VK_ERROR_SURFACE_LOST_KHR)
        return CheckResult(presented, "present frame");
    // Set only after the submission, so the slot's fence now stands for the frame that fills the
    // readback.
    slot.readbackPending = captured;
    // Cleared even when the capture failed, so one key press makes one attempt and not one in each
    // later frame.
    ScreenshotRequested() = false;
    if (presented != VK_SUCCESS) {
        SwapchainRebuild().needsRebuild = true;
        // A lost surface must be recreated before the swapchain; for the other two results a new
        // swapchain is enough.
        SwapchainRebuild().surfaceLost = presented == VK_ERROR_SURFACE_LOST_KHR;
    }
    return true;
}

} // namespace

// A movie takes precedence over the scene: with both given, fillScene is not called. The UI
// builder runs in either case.
bool RenderFrame(bool vsync, const Movies::MovieFrame* movie, const UIFrameBuilder& fillUi,
                 const SceneFrameBuilder& fillScene) {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    FrameState& frames = Frames();
    Presentation& presentation = CurrentPresentation();
    RebuildState& rebuild = SwapchainRebuild();

    // Screenshots whose frames have finished.
    for (FrameSlot& pending : frames.slots)
        if (pending.readbackPending && pending.fence &&
            table.vkGetFenceStatus(context.device, pending.fence) == VK_SUCCESS)
            ScreenReadback::Deliver(pending);

    // A window that cannot be presented to, or a swapchain that must be rebuilt first: skip.
    const WindowState window = ReadWindowState(presentation.mainWindow);
    // The window tests are repeated here because SwapchainNeedsRebuild answers false for a window
    // nothing can be built for, which alone would let the frame go on.
    if (!window.exists || window.minimized || !window.sizeKnown || SwapchainNeedsRebuild(vsync))
        return true;

    const std::uint32_t frameIndex = frames.frameIndex;
    FrameSlot& slot = frames.slots[frameIndex];
    // The slot's command pool, buffers and queries may still be in use by its previous submission
    // until this fence signals. On a timeout the frame is skipped and the next call tries the same
    // slot again.
    const VkResult waited = table.vkWaitForFences(context.device, 1, &slot.fence, VK_TRUE, FrameWaitNs);
    if (waited == VK_TIMEOUT)
        return true;
    if (!CheckResult(waited, "wait for frame"))
        return false;
    // The maximum keeps the value from going backwards: with 7 already completed, a slot whose
    // serial is 6 leaves it at 7.
    frames.completedSerial = std::max(frames.completedSerial, slot.serial);
    // The poll above may have run before this fence signalled. The picture must be delivered now,
    // before a new capture reuses the slot's readback.
    if (slot.readbackPending)
        ScreenReadback::Deliver(slot);

    std::uint32_t imageIndex = 0;
    const VkResult acquired = table.vkAcquireNextImageKHR(context.device, presentation.swapchain, FrameWaitNs,
                                                          slot.acquireSemaphore, VK_NULL_HANDLE, &imageIndex);
    // No image was acquired, so nothing is recorded and the slot keeps its turn until the
    // swapchain has been rebuilt.
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR || acquired == VK_ERROR_SURFACE_LOST_KHR) {
        rebuild.needsRebuild = true;
        rebuild.surfaceLost = acquired == VK_ERROR_SURFACE_LOST_KHR;
        return true;
    }
    if (acquired == VK_NOT_READY || acquired == VK_TIMEOUT)
        return true;
    // A suboptimal result still hands over an image and signals the semaphore, so the frame is
    // drawn and the rebuild waits for the next one.
    if (acquired != VK_SUBOPTIMAL_KHR && !CheckResult(acquired, "acquire swapchain image"))
        return false;
    // Plain assignment loses no earlier request: the frame would have been skipped above if one
    // had been pending.
    rebuild.needsRebuild = acquired == VK_SUBOPTIMAL_KHR;
    if (imageIndex >= presentation.images.size())
        return false;
    // Chosen by the acquired index, which is unrelated to the slot index; the present semaphore
    // belongs to the image, not to the slot.
    const PresentationImage& image = presentation.images[imageIndex];

    VkCommandBuffer commands = slot.commandBuffer;
    // Resets the command buffer along with its pool, which is allowed only because the fence wait
    // has shown that the GPU is done with it.
    if (!CheckResult(table.vkResetCommandPool(context.device, slot.commandPool, 0), "reset frame commands"))
        return false;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!CheckResult(table.vkBeginCommandBuffer(commands, &begin), "begin frame commands"))
        return false;

    const VkExtent2D extent = presentation.extent;
    // The number this frame will have if it is submitted. The counter itself moves only after the
    // submission: with 41 submitted this is 42, and a frame that fails before then leaves 42 to
    // the next.
    const std::uint64_t serial = frames.submittedSerial + 1;
    // The scene stage: the scene frame, its check, records and uploads, and the warm-up. A frame the
    // check refuses fails the whole frame. The opaque pass then clears the composed image, so the UI
    // pass draws over the scene.
    const bool sceneStage = !movie && fillScene;
    const bool sceneDrawn = sceneStage;
    if (sceneStage) {
        frames.scene.ResetForBuild();
        frames.scene.width = extent.width;
        frames.scene.height = extent.height;
        fillScene(frames.scene);
        // A null result means the scene was accepted; otherwise the text is the reason for the
        // refusal.
        if (const char* fault = Scene::Prepare(context, commands, frameIndex, frames.scene, serial, frames.completedSerial)) {
            Log::Error(Log::Format("Vulkan: scene frame refused: %s", fault));
            return false;
        }
        if (!ObjectShadowPass::Prepare(commands, frameIndex, extent, frames.scene.shadowMaps, frames.scene.geometries,
                                       serial, frames.completedSerial) ||
            !ShadowMaskPass::Prepare(commands, frameIndex, extent, frames.scene.objectShadows, frames.scene.geometries,
                                     serial, frames.completedSerial))
            return false;
        WarmUpStep(commands, serial, FrameWarmUpNs);
        // Prepares what RecordCompositionChain records further down, once the UI and debug data
        // are ready as well.
        if (!PrepareCompositionChain(context, commands, frameIndex, extent, frames.scene, serial,
                                     frames.completedSerial))
            return false;
    } else if (movie && movie->pixels) {
        // A movie without pixels uploads nothing here but is still recorded below.
        if (!MoviePass::Upload(context, commands, frameIndex, *movie))
            return false;
    }
    // The slot's halo visibility from its last frame; without a scene no halo is tested.
    static const std::vector<HaloRecord> noHalos;
    // Reads the results of the slot's previous submission, which the fence wait above has made
    // complete.
    if (!HaloPass::ReadQueries(context, commands, frameIndex, sceneStage ? frames.scene.halos : noHalos,
                               sceneStage ? frames.scene.haloItems.size() : 0))
        return false;

    if (!PrepareUi(context, frames, commands, extent, serial, fillUi))
        return false;

    // The debug UI and, over a drawn scene, the debug geometry (the debug tools' lists added to the scene
    // frame's own) seen through the debug view: its viewport when it stored one, else the frame's.
    const bool debugUiShown = Debug::BuildDebugUiFrame();
    // Runs in every frame, since Fill below is skipped when there is no geometry while Record
    // still runs whenever the debug UI is shown.
    DebugPass::ClearSlot(frameIndex);
    if (debugUiShown && sceneDrawn) {
        const Debug::DebugGeometry& debug = Debug::CurrentDebugGeometry();
        frames.scene.debugTriangles.insert(frames.scene.debugTriangles.end(), debug.triangles.begin(),
                                           debug.triangles.end());
        frames.scene.debugLines.insert(frames.scene.debugLines.end(), debug.lines.begin(), debug.lines.end());
        // Both sides must be set: a stored size of 0 x 720 falls back to the frame's extent.
        const bool ownViewport = debug.width != 0 && debug.height != 0;
        if ((!frames.scene.debugTriangles.empty() || !frames.scene.debugLines.empty()) &&
            !DebugPass::Fill(context, frameIndex, frames.scene.debugTriangles, frames.scene.debugLines,
                             CameraProjection(debug.camera, debug.fieldOfView,
                                              ownViewport ? debug.width : extent.width,
                                              ownViewport ? debug.height : extent.height)))
            return false;
    }

    // With the identity ramp the composed image is copied to the swapchain image as it is, which then
    // takes its layout at the copy.
    const bool copyToSwapchain = Display::CopiesToSwapchain(CurrentGammaRamp(), presentation.surfaceFormat.format,
                                                            presentation.imageUsage);
    if (!copyToSwapchain)
        MoveToAttachment(context, commands, image.image);
    if (!Display::Prepare(commands, frameIndex, extent, CurrentGammaRamp()))
        return false;
    // Everything from here to the screenshot works on this image; the swapchain image gets its
    // picture only at the end.
    const ColorTarget& composed = Display::Current().records[frameIndex].composed;

    if (sceneDrawn) {
        RecordCompositionChain(context, commands, frameIndex, extent, frames.scene, composed.attachmentView);
        ShadowMaps::Render(context, commands, frameIndex, frames.scene);
    } else {
        // A frame without a scene breaks the run of scene frames. Forgetting the history keeps the
        // next scene from blending with a picture from before the gap.
        ShadowMaps::ResetStored();
        PostProcess::ForgetHistory();
    }
    if (movie)
        MoviePass::Record(context, commands, frameIndex, composed.attachmentView, extent, movie);
    // The last argument is true only when neither a scene nor a movie has drawn, which makes the
    // UI pass the first to write the composed image.
    UIPass::Record(context, commands, frameIndex, composed.attachmentView, extent, frames.ui.batches,
                   !sceneDrawn && !movie);

    if (debugUiShown) {
        // The debug geometry goes before ImGui, so the debug windows lie on top of it.
        DebugPass::Record(context, commands, composed.attachmentView,
                          Scene::Gpu().frames[frameIndex].depthView, extent, frameIndex);
        RecordImGuiVulkan(commands, frameIndex, composed.attachmentView, extent);
    }

    bool captured = false;
    if (ScreenshotRequested()) {
        // Taken after the UI and debug passes and before the display step, so the picture includes
        // both but not the gamma ramp. A failed capture only logs a warning, and the frame is
        // still presented.
        captured = ScreenReadback::Capture(slot.readback, context, commands, composed.image,
                                           UnormCounterpart(presentation.surfaceFormat.format), extent);
        if (!captured)
            Log::Warn("Vulkan: F12 could not read the composed image");
    }

    if (copyToSwapchain)
        Display::RecordCopy(commands, frameIndex, image.image);
    else
        Display::RecordDraw(commands, frameIndex, image.image, image.view);
    // The fence is reset as late as possible. Each earlier return leaves it signalled; reset
    // sooner, a skipped or failed frame would leave the slot waiting for a signal that no
    // submission brings.
    if (!CheckResult(table.vkEndCommandBuffer(commands), "end frame commands") ||
        !CheckResult(table.vkResetFences(context.device, 1, &slot.fence), "reset frame fence"))
        return false;

    VkSemaphoreSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = slot.acquireSemaphore;
    // Work before this stage may start while the image is still being acquired. MoveToAttachment's
    // barrier begins at the same stage, so its layout change also waits for the semaphore.
    wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSemaphoreSubmitInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    signal.semaphore = image.presentSemaphore;
    // Presentation waits for all the commands of the frame, whether the last step was a copy or a
    // draw.
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkCommandBufferSubmitInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    buffer.commandBuffer = commands;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.waitSemaphoreInfoCount = 1;
    submit.pWaitSemaphoreInfos = &wait;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signal;
    // The fence signals when these commands finish, which is what the slot's next wait and the
    // screenshot poll look for.
    if (!CheckResult(table.vkQueueSubmit2(context.graphicsQueue, 1, &submit, slot.fence), "submit frame"))
        return false;
    // Counted only once the queue has taken the work, so completedSerial can never reach a frame
    // that was not submitted.
    frames.submittedSerial += 1;
    slot.serial = frames.submittedSerial;
    // Marked after the submission, so a frame that failed earlier does not count as one whose halo
    // queries were issued.
    HaloPass::MarkSubmitted(frameIndex);

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &image.presentSemaphore;
    present.swapchainCount = 1;
    present.pSwapchains = &presentation.swapchain;
    present.pImageIndices = &imageIndex;
    // The result is kept until the slot has advanced: the submission stands whatever the present
    // returns, so the next frame must move on to another slot.
    const VkResult presented = table.vkQueuePresentKHR(context.presentQueue, &present);
    // Wraps from the last slot to 0. Frames skipped earlier do not get here and reuse their slot.
    frames.frameIndex = (frameIndex + 1) % FrameSlotCount;
    return FinishPresent(slot, presented, captured);
}

} // namespace Engine::Render::Vulkan
