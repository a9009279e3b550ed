/*
 * Runs the chain of screen effects from one module-wide state: pipelines, samplers and a history
 * image shared by the frames, and a record per frame index with its own targets, descriptor sets
 * and buffers. Create comes first. Then, for each frame, Prepare turns the effects into steps and
 * readies the resources they name, the scene is drawn into the image SceneTarget returns, and
 * Record replays the steps by the same positions. A replaced history image waits in a retired list
 * until the serials passed to Prepare show that its last frame has completed.
 */
#include "render/vulkan/PostProcess.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PassSteps.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::Vulkan::PostProcess {
namespace {

State state;

// The pulse image when the effect names none: one opaque white texel.
constexpr std::uint8_t WhiteTexel[4] = {0xFF, 0xFF, 0xFF, 0xFF};

TextureSource WhitePulseSource() {
    TextureSource source;
    source.data = WhiteTexel;
    source.size = sizeof(WhiteTexel);
    source.width = 1;
    source.height = 1;
    source.mipCount = 1;
    source.blockClass = PixelB8G8R8A8;
    source.version = 1;
    return source;
}

SamplingOptions PulseSampling() {
    SamplingOptions options;
    options.repeatU = 0;
    options.repeatV = 0;
    options.linearFilter = 1;
    options.linearMipmaps = 1;
    options.mipmaps = 1;
    options.border = 0;
    return options;
}

bool IsMeshStage(std::uint32_t stage) {
    return stage == StagePinch || stage == StagePinchWireframe;
}

// Maps a step's index to its image: the shared history or a target of this record. WriteSlot and
// Record use the result without a null test, so every source of a step must name one of these
// images.
ColorTarget* TargetOf(FrameRecord& record, std::uint32_t index) {
    if (index == HistoryTarget)
        return &state.history;
    return index < TargetCount ? &record.targets[index] : nullptr;
}

// Clears the remembered handles but not the sets, so the next WriteSlot for a position writes its
// set again. This is needed once images are destroyed or replaced: Vulkan may give a new view the
// handle value of a destroyed one, and the comparison in WriteSlot would then keep a descriptor of
// the old image.
void ForgetSlotContents(FrameRecord& record) {
    for (DescriptorSlot& slot : record.slots) {
        slot.views.fill(VK_NULL_HANDLE);
        slot.samplers.fill(VK_NULL_HANDLE);
        slot.lookup = VK_NULL_HANDLE;
    }
}

bool CreateLayouts(DeviceContext& context, std::uint32_t count) {
    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, SourceCount, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    // Each frame has room for 64 sets, and 64 x 5 sources gives the 320 samplers. At the largest
    // frame count, 13421772 x 320 = 4294967040 still fits in 32 bits; one frame more would wrap.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 320 * count},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 64 * count}};
    if (!CreateSetLayout(context, bindings, "create postprocess descriptor layout", state.setLayout) ||
        !CreateDescriptorPool(context, sizes, 64 * count, "create postprocess descriptor pool", state.pool))
        return false;
    // Set 1 uses the texture cache's layout, so the cache has to be created before this runs.
    const VkDescriptorSetLayout setLayouts[2] = {state.setLayout, state.textureCache.descriptorLayout};
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   sizeof(Parameters)};
    return CreatePipelineLayout(context, setLayouts, &push, "create postprocess pipeline layout",
                                state.pipelineLayout) &&
           CreateClampSampler(context, VK_FILTER_LINEAR, "create postprocess sampler", state.sampler) &&
           CreateClampSampler(context, VK_FILTER_NEAREST, "create postprocess sampler", state.nearestSampler);
}

// Allocates a set for every step position instead of one for the frame, because rewriting a set
// between two steps would invalidate the commands already recorded with it.
bool CreateRecord(DeviceContext& context, FrameRecord& record) {
    std::array<VkDescriptorSetLayout, MaxSteps> layouts;
    layouts.fill(state.setLayout);
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = state.pool;
    allocate.descriptorSetCount = static_cast<std::uint32_t>(MaxSteps);
    allocate.pSetLayouts = layouts.data();
    std::array<VkDescriptorSet, MaxSteps> sets{};
    if (!CheckResult(context.deviceTable.vkAllocateDescriptorSets(context.device, &allocate, sets.data()),
                     "allocate postprocess descriptors"))
        return false;
    for (std::size_t i = 0; i < MaxSteps; ++i)
        record.slots[i].set = sets[i];
    // Made even if no colour lookup is ever on, since WriteSlot puts this buffer into binding 1 of
    // each step's set.
    if (!Buffer::Create(record.lookup, context, LookupBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                        MemoryKind::HostMapped))
        return false;
    record.steps.reserve(MaxSteps);
    return true;
}

void DestroyRecord(DeviceContext& context, FrameRecord& record) {
    for (ColorTarget& target : record.targets)
        ColorTarget::Destroy(target, context);
    Buffer::Destroy(record.pinchVertices, context);
    Buffer::Destroy(record.pinchIndices, context);
    Buffer::Destroy(record.lookup, context);
}

// Uploads the colour table only when its change counter differs from the one this record last
// took. Each record owns a buffer, so with three records a changed table is uploaded three times,
// once as each record's turn comes.
bool UploadLookup(DeviceContext& context, FrameRecord& record,
                  const FX::ScreenEffects::MonochromeBlock& block) {
    if (record.lookupVersion == block.changeCounter)
        return true;
    static_assert(sizeof(block.table) == LookupBytes);
    if (!Buffer::Upload(record.lookup, context, block.table, LookupBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return false;
    // Set only after a successful upload, so a failed one is tried again on the next call.
    record.lookupVersion = block.changeCounter;
    return true;
}

// Points step position i's set at its five sources and the lookup buffer when they changed.
void WriteSlot(DeviceContext& context, FrameRecord& record, std::size_t position, const Step& step) {
    DescriptorSlot& slot = record.slots[position];
    std::array<VkDescriptorImageInfo, SourceCount> images{};
    std::array<VkImageView, SourceCount> views{};
    std::array<VkSampler, SourceCount> samplers{};
    for (std::uint32_t s = 0; s < SourceCount; ++s) {
        const ColorTarget& source = *TargetOf(record, step.sources[s]);
        views[s] = source.sampledView;
        samplers[s] = ReadsTexelCentres(step, s, {source.width, source.height}) ? state.nearestSampler
                                                                                : state.sampler;
        images[s] = {samplers[s], views[s], TargetShaderRead};
    }
    // Samplers are compared too, since the same image can be read with nearest filtering by one
    // stage and with linear by another. A frame whose chain and images match the record's last one
    // writes no descriptors.
    if (views == slot.views && samplers == slot.samplers && slot.lookup == record.lookup.buffer)
        return;
    const VkDescriptorBufferInfo lookup{record.lookup.buffer, 0, LookupBytes};
    VkWriteDescriptorSet writes[2]{};
    writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[0].dstSet = slot.set;
    writes[0].dstBinding = 0;
    writes[0].descriptorCount = SourceCount;
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[0].pImageInfo = images.data();
    writes[1].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[1].dstSet = slot.set;
    writes[1].dstBinding = 1;
    writes[1].descriptorCount = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[1].pBufferInfo = &lookup;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 2, writes, 0, nullptr);
    slot.views = views;
    slot.samplers = samplers;
    slot.lookup = record.lookup.buffer;
}

} // namespace

State& Current() {
    return state;
}

bool Create(VkFormat format, std::uint64_t frameCount) {
    if (frameCount < 1 || frameCount > MaxFrameCount)
        return false;
    DeviceContext& context = Context();
    const std::uint32_t count = static_cast<std::uint32_t>(frameCount);
    state.format = format;
    while (state.records.size() > count) {
        DestroyRecord(context, state.records.back());
        state.records.pop_back();
    }
    state.records.resize(count);
    // The order matters: the pipeline layout takes the cache's descriptor layout, the records'
    // sets come from the pool, and the pipelines need the finished pipeline layout.
    if (!TextureCache::Create(state.textureCache, context) || !CreateLayouts(context, count))
        return false;
    for (FrameRecord& record : state.records)
        if (!CreateRecord(context, record))
            return false;
    for (std::uint32_t stage = 0; stage < StageCount; ++stage)
        if (!CreatePipeline(stage))
            return false;
    return true;
}

// All stages share one fragment shader, which learns the stage and the target format from
// specialization constants. Only the mesh stages switch to another vertex shader and read vertex
// buffers, so Record must bind those for exactly these stages.
bool CreatePipeline(std::uint32_t stage) {
    if (stage >= StageCount)
        return false;
    DeviceContext& context = Context();
    const StageConstants constants(state.format, stage);

    const bool mesh = IsMeshStage(stage);
    const VkVertexInputBindingDescription binding{0, sizeof(FX::ScreenEffects::PinchVertex),
                                                  VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32_SFLOAT, 8}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 2;
    vertexInput.pVertexAttributeDescriptions = attributes;

    ColorPipelineDesc desc;
    desc.srgbTarget = constants.data.srgbTarget;
    desc.specialization = &constants.info;
    desc.vertexInput = mesh ? &vertexInput : nullptr;
    desc.topology =
        stage == StagePinchWireframe ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.colorFormat = state.format;
    desc.layout = state.pipelineLayout;
    const ShaderPair shaders{mesh ? Shaders::PostProcessMeshVert() : Shaders::PostProcessVert(),
                             Shaders::PostProcessFrag(), "create postprocess vertex shader",
                             "create postprocess fragment shader"};
    return CreatePipelineFromShaders(context, desc, shaders, StageLabel(stage), state.pipelines[stage]);
}

// Old targets are destroyed at once, without the retired list, so the GPU must be done with this
// record's earlier frame. EnsureTarget makes the new ones later, just for the indices a chain
// uses.
void ResizeTargets(FrameRecord& record, VkExtent2D extent) {
    if (record.extent.width == extent.width && record.extent.height == extent.height)
        return;
    DeviceContext& context = Context();
    for (ColorTarget& target : record.targets)
        ColorTarget::Destroy(target, context);
    ForgetSlotContents(record);
    record.extent = extent;
}

bool EnsureTarget(FrameRecord& record, std::uint32_t index) {
    if (index >= TargetCount)
        return false;
    ColorTarget& target = record.targets[index];
    if (target.image)
        return true;
    return ColorTarget::Resize(target, Context(), state.format, TargetExtent(index, record.extent), false);
}

bool ResizeSharedTargets(VkExtent2D extent) {
    ColorTarget& history = state.history;
    if (history.image && history.width == extent.width && history.height == extent.height)
        return true;
    // Other frames may still be using the shared image, so it cannot be destroyed here. With its
    // last use at serial 7, it stays in the list until Prepare gets a completedSerial of 7 or
    // more.
    if (history.image)
        state.retired.push_back({history, state.historySerial});
    history = ColorTarget{};
    state.historySerial = 0;
    state.historyValid = false;
    // Each record may have cached the old history view, not just the current one.
    for (FrameRecord& record : state.records)
        ForgetSlotContents(record);
    return ColorTarget::Resize(history, Context(), state.format, extent, false);
}

bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent,
             const FX::ScreenEffects::FrameState& effects, std::uint64_t serial,
             std::uint64_t completedSerial) {
    if (frameIndex >= state.records.size())
        return false;
    DeviceContext& context = Context();
    FrameRecord& record = state.records[frameIndex];
    record.enabled = Enabled(effects, extent);

    std::erase_if(state.retired, [&](RetiredTarget& retired) {
        if (retired.serial > completedSerial)
            return false;
        ColorTarget::Destroy(retired.target, context);
        return true;
    });

    if (!record.enabled) {
        // No step will copy this frame's picture to the history, so the stored one falls behind.
        state.historyValid = false;
        record.steps.clear();
        TextureCache::Retire(state.textureCache, context, completedSerial);
        return true;
    }

    ResizeTargets(record, extent);
    const bool historyUsed = UsesHistory(effects);
    // Comes before BuildChain because a new history image clears historyValid. With the earlier
    // value, the chain would blend in an image that has no contents yet.
    if (historyUsed && !ResizeSharedTargets(extent))
        return false;

    BuildChain(record.steps, effects, extent, state.historyValid);
    FoldPresent(record.steps, extent);
    // Checked after folding, so the limit applies to the steps that will be recorded, and before
    // the uploads and WriteSlot, which need the index count and the step positions to be in range.
    if (const std::string fault = FindChainFault(record.steps, effects); !fault.empty()) {
        Log::Error(Log::Format("Vulkan: post-process chain refused: %s", fault.c_str()));
        record.enabled = false;
        record.steps.clear();
        return false;
    }

    // Marks the targets this chain touches, so that no others are created for it. Brightness alone
    // folds to one step from target 0 to the output, and only target 0 is needed.
    std::array<bool, TargetCount> used{};
    used[0] = true;
    for (const Step& step : record.steps) {
        if (step.destination < TargetCount)
            used[step.destination] = true;
        for (const std::uint32_t source : step.sources)
            if (source < TargetCount)
                used[source] = true;
    }
    for (std::uint32_t i = 0; i < TargetCount; ++i)
        if (used[i] && !EnsureTarget(record, i))
            return false;

    record.pinchIndexCount = static_cast<std::uint32_t>(effects.pinchIndices.size());
    // With no indices the old mesh buffers stay as they are; BuildChain adds no pinch step then,
    // so nothing draws from them.
    if (record.pinchIndexCount != 0 &&
        (!Buffer::Upload(record.pinchVertices, context, effects.pinchVertices.data(),
                         effects.pinchVertices.size() * sizeof(FX::ScreenEffects::PinchVertex),
                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
         !Buffer::Upload(record.pinchIndices, context, effects.pinchIndices.data(),
                         effects.pinchIndices.size() * sizeof(std::uint32_t),
                         VK_BUFFER_USAGE_INDEX_BUFFER_BIT)))
        return false;

    if (effects.monochromePresent && !UploadLookup(context, record, effects.monochrome))
        return false;

    static const TextureSource white = WhitePulseSource();
    const TextureSource& pulse = effects.pulseLayout.data ? effects.pulseLayout : white;
    // Acquired on every enabled frame, pulses or not, because Record binds this set beside the
    // step's own for each draw.
    record.pulseSet =
        TextureCache::Acquire(state.textureCache, context, commands, pulse, serial, PulseSampling());
    if (!record.pulseSet) {
        Log::Error("Vulkan: post-process chain refused: the pulse texture could not be uploaded");
        return false;
    }
    TextureCache::Retire(state.textureCache, context, completedSerial);

    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        Step& step = record.steps[i];
        const ColorTarget& source = *TargetOf(record, step.sources[0]);
        // Half a texel of the first source, taken from the actual image size: 0.000625 for a width
        // of 800. The other region and target elements are left alone, since the chain keeps its
        // scale and the letterbox height there.
        step.parameters.region[2] = 0.5f / static_cast<float>(source.width);
        step.parameters.region[3] = 0.5f / static_cast<float>(source.height);
        step.parameters.target[0] = static_cast<float>(step.extent.width);
        step.parameters.target[1] = static_cast<float>(step.extent.height);
        const bool history = step.destination == HistoryTarget ||
                             std::find(std::begin(step.sources), std::end(step.sources), HistoryTarget) !=
                                 std::end(step.sources);
        // Reading and writing both count as use, as either keeps the image busy until this frame
        // completes.
        if (history)
            state.historySerial = serial;
        WriteSlot(context, record, i, step);
    }

    ColorTarget::Transition(record.targets[0], context, commands, TargetAttachment);
    // Without history effects the image is not refreshed, and a later blend would mix in an old
    // picture.
    if (!historyUsed)
        state.historyValid = false;
    return true;
}

// The pointer leads into the records, so it must not be kept past a Create or Destroy.
const ColorTarget* SceneTarget(std::uint32_t frameIndex) {
    if (frameIndex >= state.records.size() || !state.records[frameIndex].enabled)
        return nullptr;
    return &state.records[frameIndex].targets[0];
}

void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView output) {
    if (frameIndex >= state.records.size())
        return;
    FrameRecord& record = state.records[frameIndex];
    if (!record.enabled || record.steps.empty())
        return;
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    VkPipeline bound = VK_NULL_HANDLE;
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const Step& step = record.steps[i];
        // Layout changes have to come before BeginColorStep, since they are not allowed once
        // rendering has begun.
        for (const std::uint32_t source : step.sources)
            ColorTarget::Transition(*TargetOf(record, source), context, commands, TargetShaderRead);
        VkImageView view = output;
        if (step.destination != ChainOutput) {
            ColorTarget& destination = *TargetOf(record, step.destination);
            ColorTarget::Transition(destination, context, commands, TargetAttachment);
            view = destination.attachmentView;
        }
        const bool mesh = IsMeshStage(step.stage);
        // A mesh step loads the copy that the step before it drew into the same target. The others
        // rely on their draw to overwrite every pixel, as DONT_CARE leaves the old contents
        // undefined.
        BeginColorStep(context, commands, view, step.extent,
                       mesh ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
        // The pipelines share one layout, so a repeated bind can be skipped, as within the four
        // radial blur passes, without disturbing the bound sets.
        if (state.pipelines[step.stage] != bound) {
            bound = state.pipelines[step.stage];
            table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, bound);
        }
        const VkDescriptorSet sets[2] = {record.slots[i].set, record.pulseSet};
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 2,
                                      sets, 0, nullptr);
        table.vkCmdPushConstants(commands, state.pipelineLayout,
                                 VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                 sizeof(Parameters), &step.parameters);
        if (mesh) {
            const VkDeviceSize offset = 0;
            table.vkCmdBindVertexBuffers(commands, 0, 1, &record.pinchVertices.buffer, &offset);
            table.vkCmdBindIndexBuffer(commands, record.pinchIndices.buffer, 0, VK_INDEX_TYPE_UINT32);
            table.vkCmdDrawIndexed(commands, record.pinchIndexCount, 1, 0, 0, 0);
        } else {
            table.vkCmdDraw(commands, 3, 1, 0, 0);
        }
        table.vkCmdEndRendering(commands);
        // From here on a later Prepare may blend with the history. The first frame that copies
        // into it therefore only fills the image, and the next one can read it.
        if (step.destination == HistoryTarget)
            state.historyValid = true;
    }
}

// The image is kept; blends are left out until Record has copied a picture into it again.
void ForgetHistory() {
    state.historyValid = false;
}

// Needs an idle device, since nothing here waits for running frames. The state is reset even
// without a device, so a later Create starts from empty records and null handles.
void Destroy() {
    DeviceContext& context = Context();
    if (context.device) {
        for (FrameRecord& record : state.records)
            DestroyRecord(context, record);
        ColorTarget::Destroy(state.history, context);
        for (RetiredTarget& retired : state.retired)
            ColorTarget::Destroy(retired.target, context);
        TextureCache::Destroy(state.textureCache, context);
        DestroyPassObjects(context, state.pipelines, state.pipelineLayout, state.pool, state.setLayout,
                           state.sampler);
        if (state.nearestSampler)
            context.deviceTable.vkDestroySampler(context.device, state.nearestSampler, nullptr);
    }
    state = State{};
}

} // namespace Engine::Render::Vulkan::PostProcess
