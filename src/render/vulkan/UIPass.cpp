/*
 * Draws the user interface as textured, alpha-blended triangles from one vertex buffer per frame.
 * Create sets up the texture cache, the per-frame records, and a pipeline whose layout is built on
 * the cache's descriptor set layout. Record replays a list of batches, pairing each with the
 * descriptor set at the same index in the frame's record. That record's vertex buffer and sets
 * must therefore be filled before Record is called. All of it lives in one file-wide state, which
 * Destroy empties.
 */
#include "render/vulkan/UIPass.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <cstddef>

namespace Engine::Render::Vulkan::UIPass {
namespace {

State state;

// This size is also the vertex stride: two floats of position, two of texture coordinates and a
// 32-bit colour, 8 + 8 + 4 bytes.
static_assert(sizeof(UIFrame::Vertex) == 20);

} // namespace

State& Current() {
    return state;
}

// The defaults mean linear filtering, linear mipmaps and clamped edges.
SamplingOptions Sampling() {
    return SamplingOptions{};
}

// Returns at the first failure and leaves what was made in the state, where Destroy finds it.
bool Create(VkFormat colorFormat, std::uint32_t frameCount) {
    DeviceContext& context = Context();
    if (!TextureCache::Create(state.textureCache, context))
        return false;
    // Records past the new count are about to be dropped by the resize, so their buffers are
    // destroyed first; the remaining ones keep theirs.
    for (std::size_t i = frameCount; i < state.records.size(); ++i)
        Buffer::Destroy(state.records[i].vertexBuffer, context);
    state.records.resize(frameCount);

    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    // Needs the layout made by TextureCache::Create, so the cache must come first.
    layout.pSetLayouts = &state.textureCache.descriptorLayout;
    if (!CheckResult(context.deviceTable.vkCreatePipelineLayout(context.device, &layout, nullptr,
                                                                &state.pipelineLayout),
                     "create UI pipeline layout"))
        return false;

    const VkVertexInputBindingDescription binding{0, sizeof(UIFrame::Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Each two-float attribute is located by its first member, so y must directly follow x, and v
    // must follow u.
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(UIFrame::Vertex, x)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(UIFrame::Vertex, u)},
        {2, 0, VK_FORMAT_R32_UINT, offsetof(UIFrame::Vertex, colour)}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;

    ColorPipelineDesc desc;
    desc.srgbTarget = IsSrgbFormat(colorFormat) ? VK_TRUE : VK_FALSE;
    desc.vertexInput = &vertexInput;
    desc.alphaBlend = true;
    desc.colorFormat = colorFormat;
    desc.layout = state.pipelineLayout;
    const bool created =
        CreateShaderModule(context, Shaders::UIPassVert(), "create UI vertex shader", desc.vertexShader) &&
        CreateShaderModule(context, Shaders::UIPassFrag(), "create UI fragment shader",
                           desc.fragmentShader) &&
        CreateColorPipeline(context, desc, "UIPass", state.pipeline);
    // Vulkan no longer needs the modules once the pipeline exists. This also runs after a failure,
    // when a module whose creation was not reached is null and is skipped.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            context.deviceTable.vkDestroyShaderModule(context.device, module, nullptr);
    return created;
}

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target,
            VkExtent2D extent, std::span<const UIFrame::Batch> drawCommands, bool clearFirst) {
    // With no batches there is still work if a clear was asked for: the rendering scope is then
    // opened and closed just to clear the target to opaque black.
    if (drawCommands.empty() && !clearFirst)
        return;
    const DeviceTable& table = context.deviceTable;
    // The barrier is needed only when earlier colour output is loaded and drawn over.
    if (!clearFirst)
        ColorAttachmentBarrier(context, commands);
    BeginColorRendering(context, commands, target, extent,
                        clearFirst ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD,
                        {{0.0f, 0.0f, 0.0f, 1.0f}});
    if (!drawCommands.empty()) {
        // frameIndex must be below the count given to Create, and the record needs at least as
        // many sets as there are batches.
        const FrameRecord& record = state.records[frameIndex];
        SetViewportAndScissor(context, commands, extent);
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipeline);
        const VkDeviceSize offset = 0;
        table.vkCmdBindVertexBuffers(commands, 0, 1, &record.vertexBuffer.buffer, &offset);
        // Batches share the buffer bound above and differ only in texture and vertex range. They
        // are drawn in list order, so later ones cover earlier ones.
        for (std::size_t i = 0; i < drawCommands.size(); ++i) {
            table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0,
                                          1, &record.sets[i], 0, nullptr);
            table.vkCmdDraw(commands, drawCommands[i].vertexCount, 1, drawCommands[i].firstVertex, 0);
        }
    }
    table.vkCmdEndRendering(commands);
}

void Destroy(DeviceContext& context) {
    // Without a device nothing can be destroyed, and only the state is reset. Otherwise the GPU
    // must have finished every frame that uses these objects.
    if (context.device) {
        for (FrameRecord& record : state.records)
            Buffer::Destroy(record.vertexBuffer, context);
        if (state.pipeline)
            context.deviceTable.vkDestroyPipeline(context.device, state.pipeline, nullptr);
        if (state.pipelineLayout)
            context.deviceTable.vkDestroyPipelineLayout(context.device, state.pipelineLayout, nullptr);
        TextureCache::Destroy(state.textureCache, context);
    }
    state = State{};
}

} // namespace Engine::Render::Vulkan::UIPass
