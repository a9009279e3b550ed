/*
 * Owns the images, descriptor sets and pipelines of the glow and records its draws. Create makes
 * the shared objects and the sets of every slot, but no images; ResizeTargets has to make those
 * and point the sets at them before RecordGlow can use a slot. RecordGlow then samples each target
 * into the next smaller one and combines the first and the last into the caller's view. ClearAlpha
 * is a separate step that needs no slot, only its pipeline.
 */
#include "render/vulkan/DeferredEffects.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PassSteps.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

namespace Engine::Render::Vulkan::DeferredEffects {
namespace {

State state;

// Indexed by stage number, so the order has to follow the Stage enum.
constexpr const char* StageLabels[StageCount] = {"DeferredEffects/ClearMask", "DeferredEffects/Downsample",
                                                 "DeferredEffects/Composite"};

VkExtent2D GlowTargetExtent(std::uint32_t index, VkExtent2D extent) {
    if (index == 0)
        return extent;
    // Each step halves the side: index 1 gives 256 >> 0 = 256, index 2 gives 128 and index 3 gives
    // 64. These sizes do not depend on the window, so only target 0 follows its extent.
    const std::uint32_t size = 256u >> (index - 1);
    return {size, size};
}

void WriteGlowSets(DeviceContext& context, FrameTargets& slot) {
    std::array<std::array<VkDescriptorImageInfo, 2>, TargetCount> images{};
    std::array<VkWriteDescriptorSet, TargetCount> writes{};
    for (std::uint32_t i = 0; i < TargetCount; ++i) {
        // Set 3 is the composite's input and pairs the full-size target 0 with the smallest target
        // 3. Sets 0 to 2 feed one downsample each and carry the same view twice, which fills both
        // elements of the two-image binding.
        const VkImageView first = slot.targets[i == 3 ? 0 : i].sampledView;
        const VkImageView second = slot.targets[i].sampledView;
        images[i] = {VkDescriptorImageInfo{state.sampler, first, TargetShaderRead},
                     VkDescriptorImageInfo{state.sampler, second, TargetShaderRead}};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = slot.sets[i];
        writes[i].dstBinding = 0;
        writes[i].descriptorCount = 2;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // Only a pointer is stored, so the images array has to outlive the update call below.
        writes[i].pImageInfo = images[i].data();
    }
    context.deviceTable.vkUpdateDescriptorSets(context.device, TargetCount, writes.data(), 0, nullptr);
}

} // namespace

State& Current() {
    return state;
}

// Returns at the first failure. The format and layout have to be in the state before the pipeline
// loop at the end, because CreatePipeline reads them from there.
bool Create(VkFormat format, std::uint64_t slotCount) {
    // Each slot needs 4 sets of 2 images, so 8 descriptors. At the upper limit 8 * 0x1FFFFFFF is
    // 0xFFFFFFF8, which still fits 32 bits; one slot more would wrap to 0.
    if (slotCount < 1 || slotCount > 0x1FFFFFFFull)
        return false;
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    const std::uint32_t count = static_cast<std::uint32_t>(slotCount);
    state.format = format;
    state.slots.resize(count);

    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8 * count};
    if (!CreateSetLayout(context, {&binding, 1}, "create FX descriptor layout", state.setLayout) ||
        !CreateDescriptorPool(context, {&size, 1}, 4 * count, "create FX descriptor pool", state.pool) ||
        !CreatePipelineLayout(context, {&state.setLayout, 1}, nullptr, "create FX pipeline layout",
                              state.pipelineLayout))
        return false;
    if (!CreateClampSampler(context, VK_FILTER_LINEAR, "create FX sampler", state.sampler))
        return false;
    for (FrameTargets& slot : state.slots) {
        // Vulkan expects one layout handle per allocated set, so the shared layout is repeated
        // four times.
        std::array<VkDescriptorSetLayout, TargetCount> layouts;
        layouts.fill(state.setLayout);
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = state.pool;
        allocate.descriptorSetCount = TargetCount;
        allocate.pSetLayouts = layouts.data();
        if (!CheckResult(table.vkAllocateDescriptorSets(context.device, &allocate, slot.sets.data()),
                         "allocate FX descriptors"))
            return false;
    }
    for (std::uint32_t stage = 0; stage < StageCount; ++stage)
        if (!CreatePipeline(stage))
            return false;
    return true;
}

// Downsample and composite share a fragment shader and differ through the constants built from the
// stage; the alpha clear has a shader of its own.
bool CreatePipeline(std::uint32_t stage) {
    if (stage >= StageCount)
        return false;
    DeviceContext& context = Context();
    // The description points into this object and at the attachment below, so both must live until
    // the pipeline has been created.
    const StageConstants constants(state.format, stage);
    VkPipelineColorBlendAttachmentState attachment{};
    // Writing only alpha is what leaves the picture intact during the clear. Blending stays off in
    // the zeroed struct, so the shader's alpha replaces the old value instead of mixing with it.
    attachment.colorWriteMask = stage == StageClearMask
                                    ? VK_COLOR_COMPONENT_A_BIT
                                    : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                          VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    ColorPipelineDesc desc;
    desc.srgbTarget = constants.data.srgbTarget;
    desc.specialization = &constants.info;
    desc.blendAttachment = &attachment;
    desc.colorFormat = state.format;
    desc.layout = state.pipelineLayout;
    const ShaderPair shaders{
        Shaders::FullScreenUvVert(),
        stage == StageClearMask ? Shaders::DeferredEffectsClearFrag() : Shaders::DeferredEffectsFrag(),
        "create deferredeffects vertex shader", "create deferredeffects fragment shader"};
    return CreatePipelineFromShaders(context, desc, shaders, StageLabels[stage], state.pipelines[stage]);
}

// Compares each target with its wanted size. A change from 1920x1080 to 1280x720 remakes only
// target 0, as the squares still match. A failure returns before the sets are rewritten, so the
// slot must not be drawn until a later call succeeds.
bool ResizeTargets(DeviceContext& context, FrameTargets& slot, VkExtent2D extent) {
    bool remade = false;
    for (std::uint32_t i = 0; i < TargetCount; ++i) {
        ColorTarget& target = slot.targets[i];
        const VkExtent2D wanted = GlowTargetExtent(i, extent);
        if (target.image && target.width == wanted.width && target.height == wanted.height)
            continue;
        ColorTarget::Destroy(target, context);
        if (!ColorTarget::Resize(target, context, state.format, wanted, false))
            return false;
        remade = true;
    }
    if (remade)
        WriteGlowSets(context, slot);
    return true;
}

void DrawStage(DeviceContext& context, VkCommandBuffer commands, VkImageView target, VkExtent2D extent,
               std::uint32_t stage, VkDescriptorSet set) {
    const DeviceTable& table = context.deviceTable;
    // The clear has to load the picture because it changes only alpha. The other stages cover the
    // whole area and write all channels, so the old contents may be discarded.
    BeginColorStep(context, commands, target, extent,
                   stage == StageClearMask ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[stage]);
    // The alpha clear samples nothing and passes a null set.
    if (set)
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 1,
                                      &set, 0, nullptr);
    // Three vertices without a vertex buffer: the vertex shader makes the full-screen triangle
    // itself.
    table.vkCmdDraw(commands, 3, 1, 0, 0);
    table.vkCmdEndRendering(commands);
}

void ClearAlpha(DeviceContext& context, VkCommandBuffer commands, VkImageView view, VkExtent2D extent) {
    // The clear works on an attachment that earlier draws have just written, so it must be ordered
    // after them. DrawStage opens its own rendering scope, so the caller must have ended its own.
    ColorWriteBarrier(context, commands);
    DrawStage(context, commands, view, extent, StageClearMask, VK_NULL_HANDLE);
}

// Set i - 1 is the source for target i: target 1 reads 0, target 2 reads 1 and target 3 reads 2.
// Each target goes back to the sampling layout before the next step reads it.
void RecordGlow(DeviceContext& context, VkCommandBuffer commands, FrameTargets& slot, VkImageView next) {
    ColorTarget::Transition(slot.targets[0], context, commands, TargetShaderRead);
    for (std::uint32_t i = 1; i < TargetCount; ++i) {
        ColorTarget& target = slot.targets[i];
        ColorTarget::Transition(target, context, commands, TargetAttachment);
        DrawStage(context, commands, target.attachmentView, {target.width, target.height}, StageDownsample,
                  slot.sets[i - 1]);
        ColorTarget::Transition(target, context, commands, TargetShaderRead);
    }
    // The composite covers an area of target 0's size, so the next view must be at least that
    // large. Its earlier contents are not kept.
    DrawStage(context, commands, next, {slot.targets[0].width, slot.targets[0].height}, StageComposite,
              slot.sets[3]);
}

void Destroy(DeviceContext& context) {
    if (context.device) {
        for (FrameTargets& slot : state.slots)
            for (ColorTarget& target : slot.targets)
                ColorTarget::Destroy(target, context);
        // Destroying the pool also frees the descriptor sets, so they are not released one by one.
        DestroyPassObjects(context, state.pipelines, state.pipelineLayout, state.pool, state.setLayout,
                           state.sampler);
    }
    state = State{};
}

} // namespace Engine::Render::Vulkan::DeferredEffects
