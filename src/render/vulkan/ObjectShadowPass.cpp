/*
 * Draws object shadows projector by projector: the casters go into a square capture target, then
 * the receivers are drawn into the scene with that capture bound as a texture. Create makes the
 * shared objects, one record per frame and the capture pipelines; CreateReceiverPipelines has to
 * add the receiver pair for the scene's colour format before Record can draw. Each frame, Prepare
 * flattens the part into draw lists and uploads its buffers and textures, and Record replays the
 * lists group by group through one capture target. A refused part ends up with no groups, which
 * Record takes as nothing to draw.
 */
#include "render/vulkan/ObjectShadowPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShaderWords.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Engine::Render::Vulkan::ObjectShadowPass {
namespace {

State objectShadowState;

constexpr std::uint64_t Max32 = std::numeric_limits<std::uint32_t>::max();
// A capture is first drawn to and then sampled through a linear sampler, so its format must
// support all three uses.
constexpr VkFormatFeatureFlags CaptureFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                                 VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                                 VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
// Uploaded for materials that have no texture data, so that their draws still have a valid set to
// bind.
constexpr std::uint8_t WhitePixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Draws on the pool, the sampler and the texture cache's layout, which Create must have made
// first. On failure the parts already made stay in the target for Destroy to free.
bool CreateCaptureTarget(DeviceContext& context, CaptureTarget& target, std::uint32_t size) {
    State& s = objectShadowState;
    const DeviceTable& table = context.deviceTable;
    if (!ColorTarget::Resize(target.color, context, s.captureFormat, {size, size}, false))
        return false;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = s.captureDepthFormat;
    info.extent = {size, size, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Passing true accepts dedicated memory when the driver prefers it and the image takes at
    // least 1 MiB. A 1024 x 1024 D16 image has 2 MiB of texels and can qualify; at 512 x 512 it
    // has 512 KiB.
    if (!CheckResult(table.vkCreateImage(context.device, &info, nullptr, &target.depthImage),
                     "create object shadow depth") ||
        !BindImageMemory(context, target.depthImage, true, target.depthMemory))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = target.depthImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = s.captureDepthFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    if (!CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &target.depthView),
                     "create object shadow depth view") ||
        !AllocateDescriptorSet(context, s.pool, s.textures.descriptorLayout, "allocate object shadow sampler",
                               target.set))
        return false;
    // One write is enough, because the target keeps this size and view until it is destroyed.
    WriteSampledImage(context, target.set, s.sampler, target.color.sampledView);
    return true;
}

// Destroys the view before the image and the image before its memory. The descriptor set is only
// forgotten here; it is freed with the pool.
void DestroyCaptureTarget(DeviceContext& context, CaptureTarget& target) {
    if (context.device) {
        if (target.depthView)
            context.deviceTable.vkDestroyImageView(context.device, target.depthView, nullptr);
        if (target.depthImage)
            context.deviceTable.vkDestroyImage(context.device, target.depthImage, nullptr);
    }
    FreeMemory(context, target.depthMemory);
    ColorTarget::Destroy(target.color, context);
    target = CaptureTarget{};
}

// Nulling each handle makes a repeated call harmless, which CreateReceiverPipelines relies on when
// it clears the pair before building it.
void DestroyPipelinePair(DeviceContext& context, VkPipeline (&pipelines)[2]) {
    for (VkPipeline& pipeline : pipelines) {
        if (pipeline && context.device)
            context.deviceTable.vkDestroyPipeline(context.device, pipeline, nullptr);
        pipeline = VK_NULL_HANDLE;
    }
}

// Appends one entry per draw to objects, draws and textures alike, so a single position indexes
// all three. Returns null on success or the reason for refusal; entries added before a fault stay
// in the lists, and the caller has to make sure they are not drawn.
const char* AppendDraws(const Shadows::ShadowMapPart& part, Geometries geometries, std::uint64_t maxObjects,
                        const std::vector<Shadows::ShadowMapDraw>& list, const Shadows::ShadowMap& projector,
                        PreparedLists& out) {
    for (const Shadows::ShadowMapDraw& d : list) {
        const std::uint32_t geometry = ShadowGeometryNumber(d.geometry);
        if (!ShadowRangeValid(geometries, part.indices.size(), geometry, d.firstIndex, d.indexCount))
            return "An object shadow draw's index range lies outside its geometry";
        if (d.material >= part.materials.size())
            return "An object shadow draw names no texture entry";
        // A static vertex is 20 bytes and lacks the two further attributes of the 64-byte scene
        // vertex, so skinning or a side test would have no data. A firstSkinBone of 0xFFFFFFFF
        // marks an unskinned draw.
        if (geometry == ShadowStaticGeometry && (d.firstSkinBone != 0xFFFFFFFFu || d.camera[3] != 0.0f))
            return "An object shadow draw of static geometry is skinned or side-tested";
        // Tested before the entry is added, so the list never grows past what one storage buffer
        // descriptor can cover.
        if (out.objects.size() >= maxObjects)
            return "The object shadows hold more draws than the device's storage buffers take";
        const Shadows::ShadowMaterial& texture = part.materials[d.material];
        ObjectData& data = out.objects.emplace_back();
        std::memcpy(data.objectToClip, d.objectToClip, sizeof data.objectToClip);
        std::memcpy(data.objectToShadow, d.objectToShadow, sizeof data.objectToShadow);
        data.parameters[0] = texture.alphaReference;
        // Encodes the texture use as 0 for none, 1 for a plain texture and 2 for an alpha-tested
        // one. Missing data wins: such an entry gives 0 even with alphaTest set.
        data.parameters[1] = texture.texture.data == nullptr ? 0.0f : texture.alphaTest ? 2.0f : 1.0f;
        data.parameters[2] = projector.nearPlane;
        // The reciprocal turns a distance past the near plane into a fraction of the range: near
        // 10 and far 60 give 0.02, so depth 35 lies at 25 x 0.02 = 0.5. BuildLists has already
        // refused ranges where far is not above near.
        data.parameters[3] = 1.0f / (projector.farPlane - projector.nearPlane);
        std::memcpy(data.camera, d.camera, sizeof data.camera);
        std::memcpy(data.projector, d.projector, sizeof data.projector);
        ShadowDrawRecord& record = out.draws.emplace_back();
        record.geometry = geometry;
        record.firstIndex = d.firstIndex;
        record.indexCount = d.indexCount;
        record.firstSkinBone = d.firstSkinBone;
        record.depthTest = d.flags[0];
        record.twoSided = d.flags[1];
        record.cullFront = d.flags[2];
        // Keeps the material index rather than a descriptor set, because the sets are not acquired
        // until Prepare has accepted the whole list.
        out.textures.push_back(d.material);
    }
    return nullptr;
}

// Groups share the depth image, so each capture must wait for the depth writes of the one before
// it. The first use starts from UNDEFINED, with nothing to wait for. The flag changes while
// recording, so command buffers must be submitted in the order they were recorded.
void MoveDepthToAttachment(DeviceContext& context, VkCommandBuffer commands, CaptureTarget& target) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = barrier.dstStageMask =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    barrier.srcAccessMask = target.depthLaidOut ? VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT : VK_ACCESS_2_NONE;
    barrier.dstAccessMask =
        VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.oldLayout =
        target.depthLaidOut ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target.depthImage;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
    target.depthLaidOut = true;
}

// Both attachments must already be in their attachment layouts. Clearing to 1 leaves texels that
// no caster covers at full value. Depth only sorts casters within this capture and is not sampled,
// so its contents need not be stored.
void BeginCapture(DeviceContext& context, VkCommandBuffer commands, const CaptureTarget& target, std::uint32_t size) {
    VkRenderingAttachmentInfo color{};
    color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    color.imageView = target.color.attachmentView;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.clearValue.color = {{1.0f, 1.0f, 1.0f, 1.0f}};
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = target.depthView;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, {size, size}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &color;
    rendering.pDepthAttachment = &depth;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
}

} // namespace

State& Current() {
    return objectShadowState;
}

bool Create(std::uint32_t frameCount, VkFormat sceneDepthFormat) {
    State& s = objectShadowState;
    DeviceContext& context = Context();
    // The upper limit keeps the descriptor set count of 4 x frameCount below within 32 bits: 4 x
    // 1073741823 = 4294967292.
    if (frameCount == 0 || frameCount > 1073741823u || !TextureCache::Create(s.textures, context))
        return false;
    s.sceneDepthFormat = sceneDepthFormat;
    // Candidates are listed in order of preference, the single-channel format before the
    // four-channel one. UNDEFINED means that none has the features, and is refused below.
    s.captureFormat = FirstFormatWith({VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT}, CaptureFeatures);
    s.captureDepthFormat =
        FirstFormatWith({VK_FORMAT_D16_UNORM, VK_FORMAT_D32_SFLOAT}, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
    if (s.captureFormat == VK_FORMAT_UNDEFINED || s.captureDepthFormat == VK_FORMAT_UNDEFINED ||
        sceneDepthFormat == VK_FORMAT_UNDEFINED) {
        Log::Error("Vulkan: no object shadow capture format can be sampled, filtered and drawn");
        return false;
    }
    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    s.maxStorageBufferRange = properties.limits.maxStorageBufferRange;

    // Each frame takes one storage buffer set and one sampler set per capture target from this
    // pool. For two frames that is 2 buffer and 4 sampler descriptors, within the 2 and 6
    // provided.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, frameCount},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3 * frameCount}};
    if (!CreateClampSampler(context, VK_FILTER_LINEAR, "create object shadow sampler", s.sampler) ||
        !CreateOneBindingLayout(context, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                "create object shadow constants layout", s.objectsLayout) ||
        !CreateDescriptorPool(context, sizes, 4 * frameCount, "create object shadow descriptors", s.pool))
        return false;
    // Both capture sizes are made for every frame up front, so a part can switch between 512 and
    // 1024 without creating anything while drawing.
    s.records.resize(frameCount);
    for (FrameRecord& record : s.records) {
        if (!AllocateDescriptorSet(context, s.pool, s.objectsLayout, "allocate object shadow constants",
                                   record.objectsSet))
            return false;
        for (int i = 0; i < 2; ++i)
            if (!CreateCaptureTarget(context, record.targets[i], CaptureSizes[i]))
                return false;
    }
    if (!CreateSkinPaletteLayout(context, s.skinPaletteLayout))
        return false;
    // The order is the set numbering that Record binds by: 0 the draw's texture, 1 the capture, 2
    // the object data, 3 the skin palette. The capture's set was allocated with the texture
    // cache's layout, so sets 0 and 1 share it.
    const VkDescriptorSetLayout layouts[4] = {s.textures.descriptorLayout, s.textures.descriptorLayout,
                                              s.objectsLayout, s.skinPaletteLayout};
    // Pipelines come last because they use the layout and all three modules. The modules stay in
    // the state afterwards, since CreateReceiverPipelines needs them again for each new colour
    // format.
    return CreateShadowPipelineLayout(context, layouts, "create object shadow pipeline layout", s.pipelineLayout) &&
           CreateShaderModule(context, Shaders::ObjectShadowVert(), "create object shadow vertex shader",
                              s.vertexShader) &&
           CreateShaderModule(context, Shaders::ObjectShadowSkinnedVert(), "create skinned object shadow vertex shader",
                              s.skinnedVertexShader) &&
           CreateShaderModule(context, Shaders::ObjectShadowFrag(), "create object shadow fragment shader",
                              s.fragmentShader) &&
           CreatePipeline(0, s.captureFormat, 0, s.capture[0]) && CreatePipeline(0, s.captureFormat, 1, s.capture[1]);
}

// Kind 1 builds a receiver pipeline and any other value a capture one; variant 1 takes scene
// geometry and any other value the part's static geometry. Create must have filled in the layout,
// modules and formats.
bool CreatePipeline(std::uint32_t kind, VkFormat colorFormat, std::uint32_t variant, VkPipeline& pipeline) {
    State& s = objectShadowState;
    const bool receiver = kind == 1;
    const bool scene = variant == 1;
    // The static vertex uses the first two entries and ends at 12 + 8 = 20 bytes. The scene vertex
    // uses all four: 8 bytes at 44 lead to 52, and 12 more end at the stride of 64.
    const VkVertexInputAttributeDescription attributes[4] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
        {2, 0, VK_FORMAT_R16G16B16A16_UINT, 44},
        {3, 0, VK_FORMAT_R32G32B32_SFLOAT, 52},
    };
    // One fragment shader serves both kinds and is switched by specialization constant 0. Boolean
    // constants are passed as a four-byte VkBool32, so a C++ bool would have the wrong size.
    const VkBool32 receiverConstant = receiver ? VK_TRUE : VK_FALSE;
    const VkSpecializationMapEntry entry{0, 0, sizeof(VkBool32)};
    VkSpecializationInfo specialization{};
    specialization.mapEntryCount = 1;
    specialization.pMapEntries = &entry;
    specialization.dataSize = sizeof(VkBool32);
    specialization.pData = &receiverConstant;

    ShadowPipelineDesc desc;
    desc.vertexShader = scene ? s.skinnedVertexShader : s.vertexShader;
    desc.fragmentShader = s.fragmentShader;
    desc.specialization = &specialization;
    desc.vertexStride = scene ? 64 : 20;
    desc.attributes = {attributes, scene ? 4u : 2u};
    desc.colorFormat = colorFormat;
    // The format must match the depth attachment in use: the scene's for receivers, the capture's
    // own for casters. Receivers test against scene depth without writing it, so they leave it as
    // they found it.
    desc.depthFormat = receiver ? s.sceneDepthFormat : s.captureDepthFormat;
    desc.depthTest = true;
    desc.depthWrite = !receiver;
    desc.layout = s.pipelineLayout;
    // A capture writes red alone, the one channel that both candidate capture formats have.
    if (receiver)
        desc.blend = ShadowReceiverBlend(VK_BLEND_FACTOR_SRC_COLOR);
    else
        desc.blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    static constexpr const char* Labels[2][2] = {
        {"ObjectShadowPass/Capture", "ObjectShadowPass/Capture/SceneGeometry"},
        {"ObjectShadowPass/Receiver", "ObjectShadowPass/Receiver/SceneGeometry"}};
    return CreateShadowPipeline(Context(), desc, Labels[receiver ? 1 : 0][scene ? 1 : 0], pipeline);
}

// Destroys the old pair first, since creation overwrites the handles; the GPU must therefore be
// done with them. If the second pipeline fails, the first stays until the pair is next destroyed.
bool CreateReceiverPipelines(VkFormat format) {
    DestroyReceiverPipelines();
    State& s = objectShadowState;
    return CreatePipeline(1, format, 0, s.receiver[0]) && CreatePipeline(1, format, 1, s.receiver[1]);
}

void DestroyReceiverPipelines() {
    DestroyPipelinePair(Context(), objectShadowState.receiver);
}

// Makes no GPU calls and rebuilds the lists from nothing, reusing the vectors' capacity. Null with
// empty groups means there is nothing to draw; a text means refusal, and the lists may then be
// half built.
const char* BuildLists(const Shadows::ShadowMapPart& part, Geometries geometries, std::uint64_t maxStorageBufferRange,
                       PreparedLists& out) {
    out.draws.clear();
    out.textures.clear();
    out.objects.clear();
    out.groups.clear();
    out.target = 0;
    // Comes before the size check, so a part without projectors is accepted whatever its size
    // field holds.
    if (part.maps.empty())
        return nullptr;
    if (part.size != 512 && part.size != 1024)
        return "The object shadow capture size is neither 512 nor 1024";
    if (part.vertices.size() > Max32 || part.indices.size() > Max32)
        return "The object shadows' static geometry holds more than 32-bit counts";
    out.target = part.size == 1024 ? 1 : 0;
    // Rounds down, so a full object list still fits the range that one descriptor may cover.
    const std::uint64_t maxObjects = maxStorageBufferRange / sizeof(ObjectData);
    for (const Shadows::ShadowMap& projector : part.maps) {
        // Checked before the skip below, so a bad range refuses the part even for a projector
        // without draws. AppendDraws divides by the difference and depends on this test.
        if (!std::isfinite(projector.nearPlane) || !std::isfinite(projector.farPlane) ||
            !(projector.farPlane > projector.nearPlane))
            return "An object shadow projector's fade range is not finite or empty";
        // Without casters the capture would stay blank, and without receivers nothing would sample
        // it, so such a projector costs no passes.
        if (projector.casters.empty() || projector.receivers.empty())
            continue;
        Group group;
        // Ranges are positions in the shared lists. With 3 casters and 2 receivers the first group
        // captures 0 to 2 and receives 3 to 4, and the next group starts at 5.
        group.firstCapture = static_cast<std::uint32_t>(out.draws.size());
        if (const char* fault = AppendDraws(part, geometries, maxObjects, projector.casters, projector, out))
            return fault;
        group.captureCount = static_cast<std::uint32_t>(out.draws.size()) - group.firstCapture;
        group.firstReceiver = static_cast<std::uint32_t>(out.draws.size());
        if (const char* fault = AppendDraws(part, geometries, maxObjects, projector.receivers, projector, out))
            return fault;
        group.receiverCount = static_cast<std::uint32_t>(out.draws.size()) - group.firstReceiver;
        out.groups.push_back(group);
    }
    if (out.groups.empty())
        return nullptr;
    for (const ShadowDrawRecord& draw : out.draws)
        if (draw.geometry == ShadowStaticGeometry && (part.vertices.empty() || part.indices.empty()))
            return "An object shadow draw uses static geometry the part does not have";
    // Checks the whole array, including indices that no draw reaches, so static draws cannot fetch
    // a vertex beyond the buffer.
    for (const std::uint32_t index : part.indices)
        if (index >= part.vertices.size())
            return "An object shadow static index names no vertex";
    return nullptr;
}

// Has to run before Record for the same frame index, and once the GPU has finished that index's
// previous frame, because the record's buffers and object set are written again. It belongs
// outside rendering, as Acquire is given the command buffer for its uploads.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D, const Shadows::ShadowMapPart& part,
             Geometries geometries, std::uint64_t frameSerial, std::uint64_t completedSerial) {
    State& s = objectShadowState;
    DeviceContext& context = Context();
    if (frameIndex >= s.records.size())
        return false;
    FrameRecord& record = s.records[frameIndex];
    record.textureSets.clear();
    TextureCache::Retire(s.textures, context, completedSerial);
    if (const char* fault = BuildLists(part, geometries, s.maxStorageBufferRange, record.lists)) {
        // The lists may be half built at this point; without groups Record returns before reading
        // them.
        record.lists.groups.clear();
        Log::Error(Log::Format("Vulkan: object shadows refused: %s", fault));
        return false;
    }
    // Nothing to draw counts as success and skips the uploads. The previous frame's buffers stay
    // as they were, unread.
    if (record.lists.groups.empty())
        return true;
    const auto fail = [&record] {
        record.lists.groups.clear();
        return false;
    };
    // When every draw uses scene geometry the static arrays may be empty, and the first two
    // uploads then have a size of 0. The object list has at least two entries, as a group needs a
    // caster and a receiver.
    if (!Buffer::Upload(record.vertices, context, part.vertices.data(),
                        part.vertices.size() * sizeof(Shadows::ShadowVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
        !Buffer::Upload(record.indices, context, part.indices.data(), part.indices.size() * sizeof(std::uint32_t),
                        VK_BUFFER_USAGE_INDEX_BUFFER_BIT) ||
        !Buffer::Upload(record.objects, context, record.lists.objects.data(),
                        record.lists.objects.size() * sizeof(ObjectData), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return fail();
    // Acquires a set for every material, used or not, so that a set's position equals the material
    // index stored in the lists. Skipping an entry would shift all those after it.
    for (const Shadows::ShadowMaterial& entry : part.materials) {
        TextureSource source = entry.texture;
        // Starts from a default source, so no size or mip count of the empty entry is left to
        // contradict the single four-byte pixel.
        if (!source.data) {
            source = TextureSource{};
            source.data = WhitePixel;
            source.size = sizeof WhitePixel;
            source.width = source.height = 1;
            source.mipCount = 1;
        }
        const SamplingOptions options{entry.switchA, entry.switchB, 1, 1, 1, 0};
        const VkDescriptorSet set = TextureCache::Acquire(s.textures, context, commands, source, frameSerial, options);
        if (!set) {
            Log::Error("Vulkan: object shadows refused: A texture entry could not be uploaded");
            return fail();
        }
        record.textureSets.push_back(set);
    }
    // Follows the upload so that it names the buffer now holding the data, and covers just this
    // frame's objects.
    WriteStorageBufferDescriptor(context, record.objectsSet, 0, record.objects.buffer,
                                 record.lists.objects.size() * sizeof(ObjectData));
    return true;
}

// Begins and ends its own rendering scopes, so it must be called outside one. After a failed or
// empty Prepare it records nothing.
void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target, VkExtent2D extent) {
    State& s = objectShadowState;
    DeviceContext& context = Context();
    if (frameIndex >= s.records.size())
        return;
    FrameRecord& record = s.records[frameIndex];
    const PreparedLists& lists = record.lists;
    if (lists.groups.empty())
        return;
    const DeviceTable& table = context.deviceTable;
    CaptureTarget& capture = record.targets[lists.target];
    const std::uint32_t size = CaptureSizes[lists.target];
    // Fetched at record time from the scene's own frame records, which must exist for the same
    // frame index.
    const VkDescriptorSet palette = Scene::Gpu().frames[frameIndex].skinPaletteSet;
    const auto draw = [&](bool receiver, std::uint32_t first, std::uint32_t count) {
        ShadowRangeDraw how;
        // Slot 0 is the pipeline for static vertices and slot 1 the one for scene geometry,
        // matching the variants of CreatePipeline.
        how.pipelines[0] = receiver ? s.receiver[0] : s.capture[0];
        how.pipelines[1] = receiver ? s.receiver[1] : s.capture[1];
        how.layout = s.pipelineLayout;
        how.staticVertices = record.vertices.buffer;
        how.staticIndices = record.indices.buffer;
        how.receiver = receiver;
        // The palette is the same for the whole range, so it is bound once. The per-draw binding
        // of sets 0 to 2 uses the same pipeline layout and leaves it in place.
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 3, 1, &palette, 0,
                                      nullptr);
        // The callback's position has to count from the start of the lists, not from first,
        // because it looks up the material of that entry.
        DrawShadowRange(context, commands, frameIndex, how, lists.draws, first, count, [&](std::uint32_t position) {
            const VkDescriptorSet texture = record.textureSets[lists.textures[position]];
            // During a capture the capture image is the colour attachment and may not be sampled,
            // so set 1 gets the draw's own texture, which has the same layout.
            const VkDescriptorSet sets[3] = {texture, receiver ? capture.set : texture, record.objectsSet};
            table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 3, sets, 0,
                                          nullptr);
        });
    };
    // All groups share one capture target, so a group's receivers must be drawn before the next
    // group clears it. Collecting the captures first would leave only the last one for every
    // receiver.
    for (const Group& group : lists.groups) {
        ColorTarget::Transition(capture.color, context, commands, TargetAttachment);
        MoveDepthToAttachment(context, commands, capture);
        BeginCapture(context, commands, capture, size);
        SetBorderedViewport(context, commands, size);
        draw(false, group.firstCapture, group.captureCount);
        table.vkCmdEndRendering(commands);
        // The receivers sample what was just drawn, so the image must leave the attachment layout
        // first; a layout change like this is only allowed between rendering scopes.
        ColorTarget::Transition(capture.color, context, commands, TargetShaderRead);
        ShadowBarrier(context, commands);
        BeginShadowReceivers(context, commands, frameIndex, target, extent);
        draw(true, group.firstReceiver, group.receiverCount);
        table.vkCmdEndRendering(commands);
    }
}

// Copes with a partly finished Create by testing the handles it destroys. The device must be idle.
// Destroying the pool also frees the object and capture sets.
void Destroy() {
    State& s = objectShadowState;
    DeviceContext& context = Context();
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        DestroyPipelinePair(context, s.capture);
        DestroyPipelinePair(context, s.receiver);
        for (VkShaderModule module : {s.vertexShader, s.skinnedVertexShader, s.fragmentShader})
            if (module)
                table.vkDestroyShaderModule(context.device, module, nullptr);
        if (s.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, s.pipelineLayout, nullptr);
        if (s.pool)
            table.vkDestroyDescriptorPool(context.device, s.pool, nullptr);
        for (FrameRecord& record : s.records) {
            Buffer::Destroy(record.vertices, context);
            Buffer::Destroy(record.indices, context);
            Buffer::Destroy(record.objects, context);
            for (CaptureTarget& target : record.targets)
                DestroyCaptureTarget(context, target);
        }
        // The texture layout is left out because it belongs to the texture cache, which is torn
        // down separately below.
        for (VkDescriptorSetLayout layout : {s.objectsLayout, s.skinPaletteLayout})
            if (layout)
                table.vkDestroyDescriptorSetLayout(context.device, layout, nullptr);
        if (s.sampler)
            table.vkDestroySampler(context.device, s.sampler, nullptr);
        TextureCache::Destroy(s.textures, context);
    }
    s = State{};
}

} // namespace Engine::Render::Vulkan::ObjectShadowPass
