/*
 * Turns the frame's quads into vertices on the GPU, with one set of buffers and one descriptor set
 * for each frame slot. Create builds the compute pipeline and the descriptor sets once, Expand
 * then uploads a slot's quads and records the dispatch that fills its vertex buffer, and Destroy
 * releases everything. All of them work on the single module-level state that Current also hands
 * out. Create has to succeed before Expand is called with a non-empty list, because Expand takes
 * the pipeline and the slot's descriptor set as given.
 */
#include "render/vulkan/Billboards.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <algorithm>

namespace Engine::Render::Vulkan::Billboards {
namespace {

State billboardState;

// Number of quads counted for one compute workgroup when Expand works out its dispatch size.
constexpr std::uint32_t GroupSize = 64;
// Smallest vertex allocation: 65536 bytes hold 256 quads at 256 bytes each, so small lists don't
// cause repeated reallocation.
constexpr std::uint64_t MinimumVertexBytes = 65536;
constexpr std::uint64_t MinimumIndexQuads = 1024;

} // namespace

State& Current() {
    return billboardState;
}

// Stops at the first failure and leaves what was already made in the shared state, where Destroy
// finds it. It doesn't release earlier objects, so Destroy comes before a second Create.
bool Create(DeviceContext& context, std::uint32_t slotCount) {
    const DeviceTable& table = context.deviceTable;
    State& s = billboardState;
    // Binding 0 is the uploaded quad list and binding 1 the vertex output; Expand writes its
    // descriptors in the same order.
    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = 2;
    layout.pBindings = bindings;
    if (!CheckResult(table.vkCreateDescriptorSetLayout(context.device, &layout, nullptr, &s.setLayout),
                     "create billboard layout"))
        return false;
    // The only push constant is the 32-bit quad count, which Expand pushes before the dispatch.
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(std::uint32_t)};
    VkPipelineLayoutCreateInfo pipelineLayout{};
    pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayout.setLayoutCount = 1;
    pipelineLayout.pSetLayouts = &s.setLayout;
    pipelineLayout.pushConstantRangeCount = 1;
    pipelineLayout.pPushConstantRanges = &push;
    if (!CheckResult(table.vkCreatePipelineLayout(context.device, &pipelineLayout, nullptr, &s.pipelineLayout),
                     "create billboard pipeline layout"))
        return false;
    VkShaderModule module = VK_NULL_HANDLE;
    if (!CreateShaderModule(context, Shaders::BillboardsComp(), "create billboard compute shader", module))
        return false;
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = s.pipelineLayout;
    const bool created = CheckResult(table.vkCreateComputePipelines(context.device, PipelineCache().pipelineCache, 1,
                                                                    &info, nullptr, &s.pipeline),
                                     "Billboards");
    // The module is needed only while the pipeline is being created, so it goes on success and
    // failure alike.
    table.vkDestroyShaderModule(context.device, module, nullptr);
    if (!created) {
        s.pipeline = VK_NULL_HANDLE;
        return false;
    }
    MarkPipelineCacheChanged();
    // A descriptor pool must have room for at least one set, so zero slots counts as a failure.
    // The pipeline made above stays in the state for Destroy.
    if (slotCount == 0)
        return false;
    // Each set uses two storage buffers, so 3 slots need 6 descriptors.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * slotCount};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = slotCount;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &pool, nullptr, &s.pool),
                     "create billboard descriptor pool"))
        return false;
    s.frames.resize(slotCount);
    for (FrameBuffers& frame : s.frames)
        if (!AllocateDescriptorSet(context, s.pool, s.setLayout, "allocate billboard descriptor", frame.set))
            return false;
    return true;
}

// Returns false before recording anything if the slot is out of range, the list is too long or an
// allocation fails. The slot's buffers are overwritten or replaced right away, so the GPU must
// have finished the slot's previous frame. The command buffer must be outside a render pass,
// because a dispatch isn't allowed inside one.
bool Expand(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const std::vector<Quad>& quads) {
    State& s = billboardState;
    if (quads.empty())
        return true;
    // The limit keeps the later 32-bit casts lossless: at 178,956,970 quads the index capacity
    // grows to at most 268,435,455 quads, whose vertex numbers stay below 2^32.
    if (slot >= s.frames.size() || quads.size() > MaxQuads)
        return false;
    FrameBuffers& frame = s.frames[slot];
    const std::uint64_t count = quads.size();
    const std::uint64_t vertexBytes = count * QuadVertexBytes;
    // Grows to the exact need above the minimum: 100 quads need 25,600 bytes and get 65,536, while
    // 300 quads get 76,800. The old buffer goes first because Create doesn't release it. If Create
    // fails, the capacity stays 0, so the next call comes back here and cleans up.
    if (frame.vertices.capacity < vertexBytes) {
        Buffer::Destroy(frame.vertices, context);
        if (!Buffer::Create(frame.vertices, context, std::max(vertexBytes, MinimumVertexBytes),
                            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                VK_BUFFER_USAGE_TRANSFER_SRC_BIT, // read back by checks
                            MemoryKind::DeviceLocal))
            return false;
    }
    // The indices depend only on a quad's position in the list, so they are rewritten only when
    // the list outgrows them. Half as much again is added to make that rare: 500 quads reserve
    // 1024, and 2000 reserve 3000.
    if (frame.indexCapacity < count) {
        const std::uint64_t capacity = std::max(MinimumIndexQuads, count + count / 2);
        s.indexScratch.resize(capacity * 6);
        for (std::uint64_t q = 0; q < capacity; ++q)
            for (std::uint32_t k = 0; k < 6; ++k) {
                constexpr std::uint32_t pattern[6] = {0, 1, 2, 2, 3, 0};
                // Each quad owns four consecutive vertices, so quad 2 gets 8, 9, 10, 10, 11, 8.
                s.indexScratch[q * 6 + k] = static_cast<std::uint32_t>(4 * q) + pattern[k];
            }
        if (!Buffer::Upload(frame.indices, context, s.indexScratch.data(), capacity * 6 * sizeof(std::uint32_t),
                            VK_BUFFER_USAGE_INDEX_BUFFER_BIT))
            return false;
        // Set only after the upload has succeeded, so a failed one is tried again on the next
        // call.
        frame.indexCapacity = capacity;
    }
    const std::uint64_t quadBytes = count * sizeof(Quad);
    if (!Buffer::Upload(frame.quads, context, quads.data(), quadBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return false;
    // Written on every call, because either buffer may have just been replaced and both ranges
    // follow the current quad count. This has to precede the bind below, since a set may not be
    // updated once it is bound in a command buffer being recorded.
    WriteStorageBufferDescriptor(context, frame.set, 0, frame.quads.buffer, quadBytes);
    WriteStorageBufferDescriptor(context, frame.set, 1, frame.vertices.buffer, vertexBytes);

    const DeviceTable& table = context.deviceTable;
    const auto quadCount = static_cast<std::uint32_t>(count);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, s.pipeline);
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, s.pipelineLayout, 0, 1, &frame.set, 0,
                                  nullptr);
    table.vkCmdPushConstants(commands, s.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof quadCount, &quadCount);
    // Rounds up so that a partly filled last group still runs: 64 quads take 1 group and 65 take
    // 2.
    table.vkCmdDispatch(commands, (quadCount + GroupSize - 1) / GroupSize, 1, 1);
    // Without this barrier the vertex fetch could read the buffer before the compute writes are
    // finished and visible. The index buffer needs none, as the host writes it before the commands
    // are submitted.
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    table.vkCmdPipelineBarrier2(commands, &dependency);
    return true;
}

// The GPU must be done with all slots. With no device the Vulkan calls are skipped and only the
// state is reset, and null handles are passed over, so it also cleans up after a Create that
// failed halfway.
void Destroy(DeviceContext& context) {
    State& s = billboardState;
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        for (FrameBuffers& frame : s.frames)
            for (Buffer* buffer : {&frame.quads, &frame.vertices, &frame.indices})
                Buffer::Destroy(*buffer, context);
        if (s.pipeline)
            table.vkDestroyPipeline(context.device, s.pipeline, nullptr);
        // Destroying the pool also frees the slots' descriptor sets, so they aren't freed one by
        // one.
        if (s.pool)
            table.vkDestroyDescriptorPool(context.device, s.pool, nullptr);
        if (s.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, s.pipelineLayout, nullptr);
        if (s.setLayout)
            table.vkDestroyDescriptorSetLayout(context.device, s.setLayout, nullptr);
    }
    // Clears the stale handles, so a repeated Destroy finds nothing to release and a new Create
    // starts empty.
    s = State{};
}

} // namespace Engine::Render::Vulkan::Billboards
