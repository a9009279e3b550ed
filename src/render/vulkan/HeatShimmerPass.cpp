/*
 * Bends the scene image under heat patches by drawing the scene into a capture target first and
 * then sampling that while drawing to the output. Prepare checks the patches, readies the slot's
 * targets, noise texture and vertices, and fills the patch list last; SceneTarget and Record both
 * act only when that list is not empty. Record copies the capture, then draws the patches over the
 * copy. When the output format differs from its UNORM counterpart, both steps work in a second
 * target of the UNORM format and a third step writes the result to the output. For each slot
 * Prepare comes first, then the scene's drawing, then Record.
 */
#include "render/vulkan/HeatShimmerPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PassSteps.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <cmath>

namespace Engine::Render::Vulkan::HeatShimmer {
namespace {

State state;

// Indexed by step number, like the pipelines these names label.
constexpr const char* StepLabels[StepCount] = {"HeatShimmer/Copy", "HeatShimmer/Distortion",
                                               "HeatShimmer/Present"};

struct HeatParameters {
    float extent[2];
    float distortion;
};
// The shaders read these push constants by offset: the extent at 0 and 4, the distortion at 8.
static_assert(sizeof(HeatParameters) == 12);

// Repeats in both directions, so noise coordinates outside 0 to 1 wrap around instead of sticking
// to the edge.
SamplingOptions NoiseSampling() {
    SamplingOptions options;
    options.repeatU = 1;
    options.repeatV = 1;
    options.linearFilter = 1;
    options.linearMipmaps = 1;
    options.mipmaps = 1;
    options.border = 0;
    return options;
}

// An sRGB format differs from its UNORM counterpart and needs the extra working target; a format
// that is its own counterpart needs only the capture.
std::uint32_t HeatTargetCount() {
    return UnormCounterpart(state.format) == state.format ? 1 : 2;
}

} // namespace

State& Current() {
    return state;
}

// A patch is a grid of 6 by 6 vertices stored row by row; its 25 cells give two triangles each,
// 150 indices in all.
std::array<std::uint16_t, PatchIndices> GridIndices() {
    std::array<std::uint16_t, PatchIndices> indices{};
    std::size_t at = 0;
    for (std::uint16_t row = 0; row < 5; ++row)
        for (std::uint16_t column = 0; column < 5; ++column) {
            // Row 1, column 2 gives 8 and the triangles 8, 14, 15 and 8, 15, 9. Columns end at 4,
            // so no cell wraps into the next row, and the highest index is 35.
            const std::uint16_t i = static_cast<std::uint16_t>(6 * row + column);
            for (const std::uint16_t index :
                 {i, static_cast<std::uint16_t>(i + 6), static_cast<std::uint16_t>(i + 7), i,
                  static_cast<std::uint16_t>(i + 7), static_cast<std::uint16_t>(i + 1)})
                indices[at++] = index;
        }
    return indices;
}

bool Create(VkFormat format, std::uint64_t slotCount) {
    // The pool below needs four descriptors per slot, and 4 * 0x3FFFFFFF is the largest such
    // product that fits 32 bits.
    if (slotCount < 1 || slotCount > 0x3FFFFFFFull)
        return false;
    DeviceContext& context = Context();
    const std::uint32_t count = static_cast<std::uint32_t>(slotCount);
    // Stored first because CreatePipeline and HeatTargetCount read the format from the state. A
    // failure further down leaves what was already made in the state for Destroy to release.
    state.format = format;
    state.slots.resize(count);
    if (!TextureCache::Create(state.textureCache, context))
        return false;
    const std::array<std::uint16_t, PatchIndices> grid = GridIndices();
    if (!Buffer::Upload(state.indices, context, grid.data(), sizeof(grid), VK_BUFFER_USAGE_INDEX_BUFFER_BIT))
        return false;

    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    // Each slot has two sets of two samplers, so 3 slots take 12 descriptors in 6 sets.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4 * count};
    if (!CreateSetLayout(context, {&binding, 1}, "create heat descriptor layout", state.setLayout) ||
        !CreateDescriptorPool(context, {&size, 1}, 2 * count, "create heat descriptor pool", state.pool))
        return false;
    // Set 0 holds the image a step reads, set 1 the noise texture in the texture cache's own
    // layout; DrawStep binds them in this order.
    const VkDescriptorSetLayout setLayouts[2] = {state.setLayout, state.textureCache.descriptorLayout};
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   sizeof(HeatParameters)};
    if (!CreatePipelineLayout(context, setLayouts, &push, "create heat pipeline layout",
                              state.pipelineLayout))
        return false;
    if (!CreateClampSampler(context, VK_FILTER_LINEAR, "create heat sampler", state.sampler))
        return false;
    // The sets are only allocated here; ResizeTargets writes them once there are images to point
    // at.
    for (FrameResources& slot : state.slots)
        for (VkDescriptorSet& set : slot.sets)
            if (!AllocateDescriptorSet(context, state.pool, state.setLayout, "allocate heat descriptors",
                                       set))
                return false;
    // Comes last because each pipeline is built against the pipeline layout made above.
    for (std::uint32_t step = 0; step < StepCount; ++step)
        if (!CreatePipeline(step))
            return false;
    return true;
}

bool CreatePipeline(std::uint32_t step) {
    if (step >= StepCount)
        return false;
    DeviceContext& context = Context();
    const VkFormat linear = UnormCounterpart(state.format);
    // The copies use the glow's copy stage; only the present step encodes for an sRGB target.
    const StageConstants constants(step == StepPresent ? state.format : linear, 1);
    // The stride comes from the vertex struct itself, while the offsets below are written out and
    // have to follow any change to its fields.
    const VkVertexInputBindingDescription binding{0, sizeof(FX::ScreenEffects::HeatShimmerVertex),
                                                  VK_VERTEX_INPUT_RATE_VERTEX};
    // The position takes bytes 0 to 11 and the next attribute starts at 16, so bytes 12 to 15 of
    // each vertex are not read.
    const VkVertexInputAttributeDescription attributes[3] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32_UINT, 16},
                                                             {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 20}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;
    // Source alpha decides how strongly a patch replaces the copied scene beneath it. Alpha itself
    // is masked out, so the target keeps the alpha the copy wrote.
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;

    // Only the distortion step has vertex input and blending; the other two draw a full-screen
    // triangle without a vertex buffer and overwrite the target.
    const bool distortion = step == StepDistortion;
    ColorPipelineDesc desc;
    desc.srgbTarget = constants.data.srgbTarget;
    desc.specialization = distortion ? nullptr : &constants.info;
    desc.vertexInput = distortion ? &vertexInput : nullptr;
    desc.blendAttachment = distortion ? &blend : nullptr;
    // Has to match the view Record passes for the step: the first two write the working image in
    // the UNORM format, the present step the output in its own.
    desc.colorFormat = step == StepPresent ? state.format : linear;
    desc.layout = state.pipelineLayout;
    const ShaderPair shaders{distortion ? Shaders::HeatShimmerVert() : Shaders::FullScreenUvVert(),
                             distortion ? Shaders::HeatShimmerFrag() : Shaders::DeferredEffectsFrag(),
                             "create heat shimmer vertex shader", "create heat shimmer fragment shader"};
    return CreatePipelineFromShaders(context, desc, shaders, StepLabels[step], state.pipelines[step]);
}

// Destroys images and rewrites descriptor sets at once, so the GPU must have finished the slot's
// previous frame.
bool ResizeTargets(DeviceContext& context, FrameResources& slot, VkExtent2D extent) {
    bool remade = false;
    for (std::uint32_t i = 0; i < HeatTargetCount(); ++i) {
        ColorTarget& target = slot.targets[i];
        if (target.image && target.width == extent.width && target.height == extent.height)
            continue;
        ColorTarget::Destroy(target, context);
        if (!ColorTarget::Resize(target, context, i == 0 ? state.format : UnormCounterpart(state.format),
                                 extent, false))
            return false;
        remade = true;
    }
    // With every image kept, the descriptors still name the right views and need no update.
    if (!remade)
        return true;
    for (std::uint32_t i = 0; i < HeatTargetCount(); ++i) {
        // The binding is an array of two samplers; giving both elements the same view leaves
        // neither unwritten.
        const VkDescriptorImageInfo images[2] = {
            {state.sampler, slot.targets[i].sampledView, TargetShaderRead},
            {state.sampler, slot.targets[i].sampledView, TargetShaderRead}};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = slot.sets[i];
        write.dstBinding = 0;
        write.descriptorCount = 2;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = images;
        context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    }
    return true;
}

// Returns an empty string when the list can be drawn, else the reason for the log.
std::string FindHeatFault(const FX::ScreenEffects::HeatShimmerList& heat, VkExtent2D extent) {
    if (extent.width == 0 || extent.height == 0)
        return "the frame has no size";
    if (heat.noise.blockClass != FX::ScreenEffects::NoiseBlockClass)
        return Log::Format("the noise texture is of type %u, not %u", heat.noise.blockClass,
                           FX::ScreenEffects::NoiseBlockClass);
    const std::uint64_t vertexCount = heat.vertices.size();
    for (std::size_t i = 0; i < heat.ranges.size(); ++i) {
        const FX::ScreenEffects::HeatShimmerRange& range = heat.ranges[i];
        // The first test must come first, since the subtraction is unsigned: a start of 120 among
        // 100 vertices would wrap to a huge remainder. The last limit exists because DrawStep
        // passes the start as a signed 32-bit vertex offset.
        if (range.firstVertex > vertexCount || vertexCount - range.firstVertex < PatchVertices ||
            range.firstVertex > 0x7FFFFFFFu)
            return Log::Format("heat patch %zu starts at vertex %u of %llu", i, range.firstVertex,
                               static_cast<unsigned long long>(vertexCount));
        // The strength goes to the shaders unchanged, so an infinity or NaN has to be stopped
        // here.
        if (!std::isfinite(range.strength))
            return Log::Format("heat patch %zu has a distortion that is not finite", i);
    }
    return {};
}

bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex, VkExtent2D extent,
             const FX::ScreenEffects::HeatShimmerList& heat, std::uint64_t serial,
             std::uint64_t completedSerial) {
    if (slotIndex >= state.slots.size())
        return false;
    FrameResources& slot = state.slots[slotIndex];
    // Emptied before anything can fail: after a false return SceneTarget gives null and Record
    // does nothing, instead of reusing the slot's previous patches.
    slot.patches.clear();
    // Runs before the early return, so the texture cache learns of completed frames even when
    // there is no heat to draw.
    TextureCache::Retire(state.textureCache, context, completedSerial);
    if (heat.ranges.empty())
        return true;
    if (const std::string fault = FindHeatFault(heat, extent); !fault.empty()) {
        Log::Error(Log::Format("Vulkan: heat shimmer refused: %s", fault.c_str()));
        return false;
    }
    if (!ResizeTargets(context, slot, extent))
        return false;
    // The upload of a new noise texture goes into this command buffer, ahead of the draws that
    // sample it.
    slot.noiseSet =
        TextureCache::Acquire(state.textureCache, context, commands, heat.noise, serial, NoiseSampling());
    if (!slot.noiseSet) {
        Log::Error("Vulkan: heat shimmer refused: the noise texture could not be uploaded");
        return false;
    }
    // The whole vertex list goes up as one buffer, so each range's first vertex can be used as it
    // stands.
    if (!Buffer::Upload(slot.vertices, context, heat.vertices.data(),
                        heat.vertices.size() * sizeof(FX::ScreenEffects::HeatShimmerVertex),
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT))
        return false;
    for (const FX::ScreenEffects::HeatShimmerRange& range : heat.ranges)
        slot.patches.push_back({range.firstVertex, range.strength});
    // The capture has to be in its attachment layout when the scene is drawn into it; Record later
    // turns it into a shader input.
    ColorTarget::Transition(slot.targets[0], context, commands, TargetAttachment);
    return true;
}

// Null exactly when Record would do nothing, so both agree on whether the scene passes through the
// capture. The pointer leads into the slot list and does not outlive a resize of it or Destroy.
const ColorTarget* SceneTarget(std::uint32_t slot) {
    if (slot >= state.slots.size() || state.slots[slot].patches.empty())
        return nullptr;
    return &state.slots[slot].targets[0];
}

void DrawStep(DeviceContext& context, VkCommandBuffer commands, VkImageView target, VkExtent2D extent,
              std::uint32_t step, VkDescriptorSet set, const FrameResources& slot) {
    const DeviceTable& table = context.deviceTable;
    // The patches are blended over what the copy step left, so that content must be loaded. The
    // other steps cover every pixel and can drop the old content.
    BeginColorStep(context, commands, target, extent,
                   step == StepDistortion ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[step]);
    if (step != StepDistortion) {
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 1,
                                      &set, 0, nullptr);
        table.vkCmdDraw(commands, 3, 1, 0, 0);
    } else {
        const VkDescriptorSet sets[2] = {set, slot.noiseSet};
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 2,
                                      sets, 0, nullptr);
        const VkDeviceSize offset = 0;
        table.vkCmdBindVertexBuffers(commands, 0, 1, &slot.vertices.buffer, &offset);
        table.vkCmdBindIndexBuffer(commands, state.indices.buffer, 0, VK_INDEX_TYPE_UINT16);
        // All patches share the one grid of indices, and the vertex offset moves it: a patch
        // starting at vertex 36 reads vertices 36 to 71.
        for (const Patch& patch : slot.patches) {
            const HeatParameters parameters{
                {static_cast<float>(extent.width), static_cast<float>(extent.height)}, patch.distortion};
            // The stage flags must name both stages, as the layout's push constant range does.
            table.vkCmdPushConstants(commands, state.pipelineLayout,
                                     VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                     sizeof(parameters), &parameters);
            table.vkCmdDrawIndexed(commands, PatchIndices, 1, 0, static_cast<std::int32_t>(patch.firstVertex),
                                   0);
        }
    }
    table.vkCmdEndRendering(commands);
}

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex, VkImageView next) {
    if (slotIndex >= state.slots.size() || state.slots[slotIndex].patches.empty())
        return;
    FrameResources& slot = state.slots[slotIndex];
    const bool srgb = HeatTargetCount() == 2;
    // Without the extra target the first two steps write straight to the output view.
    VkImageView working = next;
    if (srgb) {
        ColorTarget::Transition(slot.targets[1], context, commands, TargetAttachment);
        working = slot.targets[1].attachmentView;
    }
    ColorTarget& capture = slot.targets[0];
    // The size comes from the capture, so the output view has to be at least that large.
    const VkExtent2D extent{capture.width, capture.height};
    // Ends the capture's use as an attachment, so all scene drawing into it must be recorded
    // before this.
    ColorTarget::Transition(capture, context, commands, TargetShaderRead);
    DrawStep(context, commands, working, extent, StepCopy, slot.sets[0], slot);
    // The distortion step loads and blends with the pixels the copy has just written, so those
    // writes must be finished first.
    ColorWriteBarrier(context, commands);
    // The patches sample the capture and not the image they draw to; an image cannot simply be
    // read as a texture while it is the target, and overlapping patches all see the undistorted
    // scene.
    DrawStep(context, commands, working, extent, StepDistortion, slot.sets[0], slot);
    if (srgb) {
        // The working image turns from target into shader input, and set 1, which points at it,
        // feeds the final step.
        ColorTarget::Transition(slot.targets[1], context, commands, TargetShaderRead);
        DrawStep(context, commands, next, extent, StepPresent, slot.sets[1], slot);
    }
}

// Frees everything without waiting, so the device must be idle. The slots' descriptor sets need no
// call of their own because they go with their pool.
void Destroy(DeviceContext& context) {
    if (context.device) {
        for (FrameResources& slot : state.slots) {
            for (ColorTarget& target : slot.targets)
                ColorTarget::Destroy(target, context);
            Buffer::Destroy(slot.vertices, context);
        }
        Buffer::Destroy(state.indices, context);
        DestroyPassObjects(context, state.pipelines, state.pipelineLayout, state.pool, state.setLayout,
                           state.sampler);
        TextureCache::Destroy(state.textureCache, context);
    }
    // With no slots left, Prepare returns false and Record does nothing until Create runs again.
    state = State{};
}

} // namespace Engine::Render::Vulkan::HeatShimmer
