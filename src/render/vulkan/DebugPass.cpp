/*
 * Keeps debug geometry in one set of vertex buffers per frame slot and draws it with two pipelines
 * that differ only in topology. Create has to come first, because it sizes the slot list that
 * Fill, ClearSlot and Record check their index against. Within a frame, Fill stores vertices,
 * matrix and counts in a slot, and Record reads the same slot back; its counts alone decide
 * whether there is anything to draw. Everything lives in one shared state, which Destroy resets to
 * its empty form so that later calls find no slots.
 */
#include "render/vulkan/DebugPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <cstddef>

namespace Engine::Render::Vulkan::DebugPass {
namespace {

State debugState;

constexpr std::uint32_t TransformBytes = 64;
// The matrix is pushed as raw bytes, so its size has to equal the push constant range exactly.
static_assert(sizeof(Math::Matrix4) == TransformBytes);
static_assert(offsetof(DebugVertex, colour) == 12);

} // namespace

State& Current() {
    return debugState;
}

// Checks the size before the grouping and reports only the first fault found. Empty lists pass,
// since 0 is a multiple of both 3 and 2; 7 triangle vertices fail because 7 % 3 is 1.
const char* GeometryFault(std::uint64_t triangleVertices, std::uint64_t lineVertices) {
    // With 16-byte vertices, 64 GiB divided by 16 gives 2^32. The comparison uses >=, so the
    // largest accepted count is 2^32 - 1, the highest value the 32-bit draw counts can hold.
    const std::uint64_t maxVertices = MaxListBytes / sizeof(DebugVertex);
    if (triangleVertices >= maxVertices || lineVertices >= maxVertices)
        return "a list of 64 GiB or more";
    if (triangleVertices % 3 != 0)
        return "triangle vertices not a multiple of 3";
    if (lineVertices % 2 != 0)
        return "an odd number of line vertices";
    return nullptr;
}

// Builds the layout first, then the shader modules, then the two pipelines, each step only if the
// one before succeeded. The slots start without geometry and get theirs through Fill.
bool Create(VkFormat colorFormat, VkFormat depthFormat, std::uint32_t frameCount) {
    if (frameCount == 0 || depthFormat == VK_FORMAT_UNDEFINED)
        return false;
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    // Shrinking the vector would drop the buffer handles of the surplus slots, so their buffers
    // are destroyed first. Going from 3 slots to 2 destroys those of slot 2; when growing, the
    // loop does not run.
    for (std::size_t i = frameCount; i < debugState.slots.size(); ++i) {
        Buffer::Destroy(debugState.slots[i].triangles, context);
        Buffer::Destroy(debugState.slots[i].lines, context);
    }
    debugState.slots.resize(frameCount);

    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, TransformBytes};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &range;
    if (!CheckResult(
            table.vkCreatePipelineLayout(context.device, &layout, nullptr, &debugState.pipelineLayout),
            "create debug pipeline layout"))
        return false;

    const VkVertexInputBindingDescription binding{0, sizeof(DebugVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // The colour goes to the shader as one raw 32-bit integer, not as four normalised channels, so
    // unpacking it is the shader's job. The locations 0 and 1 have to match the vertex shader's
    // inputs.
    const VkVertexInputAttributeDescription attributes[2] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(DebugVertex, position)},
        {1, 0, VK_FORMAT_R32_UINT, offsetof(DebugVertex, colour)}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 2;
    vertexInput.pVertexAttributeDescriptions = attributes;

    // One description serves both pipelines; only the topology changes between the two creation
    // calls. It holds pointers to locals such as vertexInput, so those must stay alive until the
    // second call returns.
    ColorPipelineDesc desc;
    desc.vertexInput = &vertexInput;
    desc.alphaBlend = true;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.depthTestOnly = true;
    desc.layout = debugState.pipelineLayout;
    bool created = CreateShaderModule(context, Shaders::DebugPassVert(), "create debug vertex shader",
                                      desc.vertexShader) &&
                   CreateShaderModule(context, Shaders::DebugPassFrag(), "create debug fragment shader",
                                      desc.fragmentShader);
    if (created) {
        desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        created = CreateColorPipeline(context, desc, "DebugPass triangles", debugState.triangles);
    }
    if (created) {
        desc.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        created = CreateColorPipeline(context, desc, "DebugPass lines", debugState.lines);
    }
    // Vulkan needs the modules only while pipelines are being created. The loop also runs after a
    // failure, when one or both may be null, so a half-finished Create does not leave modules
    // behind.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            table.vkDestroyShaderModule(context.device, module, nullptr);
    return created;
}

void ClearSlot(std::uint32_t slot) {
    if (slot >= debugState.slots.size())
        return;
    // Zero counts are enough to make Record skip the slot. The buffers stay allocated for the next
    // Fill.
    debugState.slots[slot].triangleVertexCount = 0;
    debugState.slots[slot].lineVertexCount = 0;
}

bool Fill(DeviceContext& context, std::uint32_t slot, std::span<const DebugVertex> triangles,
          std::span<const DebugVertex> lines, const Math::Matrix4& worldToClip) {
    if (slot >= debugState.slots.size())
        return false;
    // Clearing before any check means that a refused list or a failed upload leaves the slot
    // empty, rather than drawing the counts of an earlier frame against partly replaced buffers.
    ClearSlot(slot);
    if (const char* fault = GeometryFault(triangles.size(), lines.size())) {
        Log::Error(Log::Format("Vulkan: debug geometry of %llu triangle and %llu line vertices refused: %s",
                               static_cast<unsigned long long>(triangles.size()),
                               static_cast<unsigned long long>(lines.size()), fault));
        return false;
    }
    FrameGeometry& geometry = debugState.slots[slot];
    if (!Buffer::Upload(geometry.triangles, context, triangles.data(), triangles.size_bytes(),
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
        !Buffer::Upload(geometry.lines, context, lines.data(), lines.size_bytes(),
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT))
        return false;
    // The counts are set only after both uploads have succeeded. The casts lose nothing, because
    // GeometryFault has already limited both sizes to below 2^32.
    geometry.worldToClip = worldToClip;
    geometry.triangleVertexCount = static_cast<std::uint32_t>(triangles.size());
    geometry.lineVertexCount = static_cast<std::uint32_t>(lines.size());
    return true;
}

// Opens its own rendering scope, so it must be called outside any other. Both attachments have to
// be in the layouts named below already, since no layout transition is recorded here.
void Record(DeviceContext& context, VkCommandBuffer commands, VkImageView color, VkImageView depth,
            VkExtent2D extent, std::uint32_t slot) {
    if (slot >= debugState.slots.size() || !depth)
        return;
    const FrameGeometry& geometry = debugState.slots[slot];
    if (geometry.triangleVertexCount == 0 && geometry.lineVertexCount == 0)
        return;
    const DeviceTable& table = context.deviceTable;
    // The scene's colour and depth were written by earlier commands. Loading and blending read
    // that colour and the depth test reads that depth, so the earlier writes must be made visible
    // before this pass begins.
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask =
        VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                            VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    table.vkCmdPipelineBarrier2(commands, &dependency);

    VkRenderingAttachmentInfo colorAttachment{};
    colorAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colorAttachment.imageView = color;
    colorAttachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Loading keeps the finished picture; clearing here would leave only the debug shapes.
    colorAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colorAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingAttachmentInfo depthAttachment{};
    depthAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depthAttachment.imageView = depth;
    depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colorAttachment;
    rendering.pDepthAttachment = &depthAttachment;
    table.vkCmdBeginRendering(commands, &rendering);
    SetViewportAndScissor(context, commands, extent);
    // Both pipelines were created with the same layout, so one push before the first bind stays
    // valid for both draws.
    table.vkCmdPushConstants(commands, debugState.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                             TransformBytes, &geometry.worldToClip);
    const VkDeviceSize offset = 0;
    if (geometry.triangleVertexCount > 0) {
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, debugState.triangles);
        table.vkCmdBindVertexBuffers(commands, 0, 1, &geometry.triangles.buffer, &offset);
        table.vkCmdDraw(commands, geometry.triangleVertexCount, 1, 0, 0);
    }
    // Lines are drawn after triangles, so they blend over them where both pass the depth test.
    if (geometry.lineVertexCount > 0) {
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, debugState.lines);
        table.vkCmdBindVertexBuffers(commands, 0, 1, &geometry.lines.buffer, &offset);
        table.vkCmdDraw(commands, geometry.lineVertexCount, 1, 0, 0);
    }
    table.vkCmdEndRendering(commands);
}

// The GPU must have finished with these objects before they are destroyed. Null handles are
// skipped, which lets this also clean up after a Create that stopped halfway.
void Destroy(DeviceContext& context) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        for (FrameGeometry& geometry : debugState.slots) {
            Buffer::Destroy(geometry.triangles, context);
            Buffer::Destroy(geometry.lines, context);
        }
        if (debugState.triangles)
            table.vkDestroyPipeline(context.device, debugState.triangles, nullptr);
        if (debugState.lines)
            table.vkDestroyPipeline(context.device, debugState.lines, nullptr);
        if (debugState.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, debugState.pipelineLayout, nullptr);
    }
    // Runs even without a device, so the state never keeps old handles or slots.
    debugState = State{};
}

} // namespace Engine::Render::Vulkan::DebugPass
