/*
 * Records scene batches into a command buffer while tracking what is already bound in the slot's
 * FrameResources, so that repeated state costs nothing. BeginDrawList must open every list,
 * because it resets that tracking and binds the sets the draws rely on; DrawBatchItem then
 * resolves buffers, sets dynamic state, pushes constants, binds textures and geometry and draws.
 * The colour modulation lives in the scene-wide GpuState instead and carries from draw to draw, so
 * the order of draws affects the result.
 */
#include "render/vulkan/SceneDraw.h"

#include "render/vulkan/Billboards.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ScenePrepare.h"
#include "render/vulkan/ShadowMaps.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::Vulkan::Scene {
namespace {

// These turn a bias in depth units into the constant factor of vkCmdSetDepthBias, which counts
// smallest depth steps. For a float depth between 0.5 and 1 that step is 2^-24, hence 2^24 here. A
// bias of 0.0001 becomes about 1677.7 for D32 and about 6.55 for D16.
constexpr float D32BiasScale = 16777216.0f;
constexpr float UnormBiasScale = 65535.0f;

// Kinds 2 to 5 take the modulation factors as their material parameters and a second texture
// sampled according to the modulation mode. UploadFrame tests the same range when it fills the
// secondary sets, so the two ranges must change together.
bool CombinedReflectionTechnique(std::uint32_t technique) {
    return technique >= 2 && technique <= 5;
}

VkCullModeFlags CullModeOf(std::uint32_t code) {
    return code == 0 ? VK_CULL_MODE_NONE : code == 1 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_FRONT_BIT;
}

// With the depth bias control extension the float representation takes the bias directly in depth
// units, so it goes in unscaled. Without it the bias is scaled for the scene's depth format. The
// slope factor is zero on both paths.
void SetDepthBias(DeviceContext& context, VkCommandBuffer commands, float bias) {
    if (context.depthBiasControl.depthBiasControl) {
        VkDepthBiasRepresentationInfoEXT representation{};
        representation.sType = VK_STRUCTURE_TYPE_DEPTH_BIAS_REPRESENTATION_INFO_EXT;
        representation.depthBiasRepresentation = VK_DEPTH_BIAS_REPRESENTATION_FLOAT_EXT;
        // Exact bias is requested just when the device has the feature enabled, since asking for
        // it otherwise is invalid.
        representation.depthBiasExact = context.depthBiasControl.depthBiasExact;
        VkDepthBiasInfoEXT info{};
        info.sType = VK_STRUCTURE_TYPE_DEPTH_BIAS_INFO_EXT;
        info.pNext = &representation;
        info.depthBiasConstantFactor = bias;
        context.deviceTable.vkCmdSetDepthBias2EXT(commands, &info);
        return;
    }
    const float scale = Gpu().depthFormat == VK_FORMAT_D32_SFLOAT ? D32BiasScale : UnormBiasScale;
    context.deviceTable.vkCmdSetDepthBias(commands, bias * scale, 0.0f, 0.0f);
}

} // namespace

// The mode on entry is the one the previous draw left. With no receiver and no kind from 8 to 11,
// 0 or 1 gives 1, 2 or 3 gives 3, and 4 or 5 gives 4. So after a shadowed receiver (5) plain draws
// stay at 4 until a kind from 8 to 11 restarts at 2, which becomes 3 in the same call.
void ApplyColorModulation(const MaterialRecord& item, bool shadowsActive, std::uint32_t& mode, float (&factors)[3]) {
    if (item.passKind >= 8 && item.passKind <= 11)
        mode = 2;
    if (item.playerShadowReceiver && shadowsActive) {
        mode = 5;
        factors[0] = factors[1] = factors[2] = 1.0f;
    } else {
        mode = mode >= 4 ? 4 : mode >= 2 ? 3 : 1;
    }
    // Runs last, so this colour also replaces the ones set for a shadow receiver. The lowest byte
    // goes to factor 0: 0x0080FF gives 1.0, about 0.502 and 0. Records that match neither case
    // leave the factors of an earlier draw in place.
    if ((item.passKind == 2 || item.passKind == 4) && item.combineFlag == 0)
        for (int c = 0; c < 3; ++c)
            factors[c] = static_cast<float>((item.secondColour >> (8 * c)) & 0xFFu) / 255.0f;
}

// The meaning of the three material parameters depends on the technique: the modulation factors
// for kinds 2 to 5, otherwise scale, alpha override and shell offset. The modulation passed in
// must already include this record's own change.
Draw BuildDrawConstants(const DrawItem& batch, std::uint32_t drawIndex, const MaterialRecord& item,
                        const float (&modulationFactors)[3]) {
    Draw draw;
    std::memcpy(draw.objectToClip, batch.objectToClip, sizeof draw.objectToClip);
    draw.alphaReference = item.alpha;
    draw.alphaTest = item.alphaTestKind;
    draw.drawIndex = drawIndex;
    draw.colorSource = item.colourMode;
    std::memcpy(draw.uvBasis, item.uvMatrix, sizeof draw.uvBasis);
    draw.uvOffset[0] = item.uvMatrix[4];
    draw.uvOffset[1] = item.uvMatrix[5];
    draw.color = item.constantColour;
    draw.technique = item.passKind;
    if (CombinedReflectionTechnique(item.passKind)) {
        std::memcpy(draw.materialParameters, modulationFactors, sizeof draw.materialParameters);
    } else {
        draw.materialParameters[0] = item.colourScale;
        draw.materialParameters[1] = item.alphaOverride;
        draw.materialParameters[2] = item.shellOffset;
        if (item.passKind == PerPixelSpecularTechnique)
            std::memcpy(&draw.materialParameters[2], &item.specularColour, sizeof(float));
    }
    const bool receives = item.playerShadowReceiver && (item.shadowToAlpha || item.passClass <= 1);
    // Light fields sit above the flags: first light in bits 4 and 5, light count in bits 6 and 7,
    // specular level in bits 8 to 10. First light 2, count 1 and level 5 add 0x20 + 0x40 + 0x500 =
    // 0x560. The masks stop a large value from spilling into the next field.
    draw.features = (item.litFlag ? FeatureLighting : 0u) | (item.nativeBlend ? FeatureFog : 0u) |
                    (receives ? FeatureReceivesShadows : 0u) | (item.shadowToAlpha ? FeatureShadowToAlpha : 0u) |
                    (item.firstLight & 3u) << 4 | (item.lightCount & 3u) << 6 | (item.specularLevel & 7u) << 8;
    return draw;
}


// Dynamic rendering changes no image layouts, so both images must already be in the attachment
// layouts named here. The slot's depth view must exist, which UploadFrame sees to. Both
// attachments are stored, so that a later pass can load them with clear set to false. Ending the
// rendering is left to the caller.
void BeginSceneRendering(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
                         VkExtent2D extent, bool clear) {
    VkRenderingAttachmentInfo colorAttachment{};
    colorAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colorAttachment.imageView = color;
    colorAttachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colorAttachment.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    colorAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingAttachmentInfo depthAttachment{};
    depthAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depthAttachment.imageView = Gpu().frames[slot].depthView;
    depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depthAttachment.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depthAttachment.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colorAttachment;
    rendering.pDepthAttachment = &depthAttachment;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
}

// The caller owns the remembered handle and must start it at null for a new command buffer, since
// bindings do not carry over from one to the next.
void BindIfNew(DeviceContext& context, VkCommandBuffer commands, VkPipeline pipeline, VkPipeline& bound) {
    if (pipeline == bound)
        return;
    context.deviceTable.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    bound = pipeline;
}

void BarrierBeforeLoad(DeviceContext& context, VkCommandBuffer commands, VkAccessFlags2 destinationAccess) {
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    // Depth is loaded in the early tests and colour at attachment output, while depth may be
    // written in either test stage, so all three stand on both sides. The barrier covers memory
    // only and moves no image to another layout.
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = destinationAccess;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

namespace {

// A source is one of two special codes or an index into the frame's resolved geometries. Both
// pointers are set together or both stay null, which is why callers test just the vertex pointer
// before using the two.
void ForwardBuffers(std::uint32_t slot, std::int32_t source, const Buffer*& vertices, const Buffer*& indices) {
    vertices = indices = nullptr;
    FrameResources& frame = Gpu().frames[slot];
    if (source == FrameQuads && slot < Billboards::Current().frames.size()) {
        vertices = &Billboards::Current().frames[slot].vertices;
        indices = &Billboards::Current().frames[slot].indices;
    } else if (source == FrameTriangles) {
        vertices = &frame.vertexBuffer;
        indices = &frame.indexBuffer;
    } else if (source >= 0 && static_cast<std::size_t>(source) < FrameGeometry().size()) {
        const GpuGeometry* geometry = FrameGeometry()[static_cast<std::size_t>(source)];
        vertices = &geometry->vertices;
        indices = &geometry->indices;
    }
}

} // namespace

bool BindGeometry(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, std::int32_t source) {
    const Buffer* vertices = nullptr;
    const Buffer* indices = nullptr;
    ForwardBuffers(slot, source, vertices, indices);
    if (!vertices || !vertices->buffer || !indices->buffer)
        return false;
    FrameResources& frame = Gpu().frames[slot];
    // The address of the vertex Buffer object stands for the whole vertex and index pair, so any
    // path that binds other buffers has to update this field too.
    if (frame.boundGeometry != vertices) {
        const VkDeviceSize offset = 0;
        context.deviceTable.vkCmdBindVertexBuffers(commands, 0, 1, &vertices->buffer, &offset);
        context.deviceTable.vkCmdBindIndexBuffer(commands, indices->buffer, 0, VK_INDEX_TYPE_UINT32);
        frame.boundGeometry = vertices;
    }
    return true;
}

void BeginDrawList(DeviceContext& context, VkCommandBuffer commands, VkExtent2D extent, std::uint32_t slot) {
    GpuState& gpu = Gpu();
    FrameResources& frame = gpu.frames[slot];
    SetViewportAndScissor(context, commands, extent);
    // Forces the first draw to issue cull mode, depth write, depth compare and depth bias,
    // whatever an earlier list left in the fields.
    frame.stateValid = false;
    frame.boundSet0 = VK_NULL_HANDLE;
    frame.boundGeometry = nullptr;
    // Set 1 begins with the first material's main texture, and draws that need no second texture
    // keep whatever is bound there. Set 0 is left to the first draw, which finds it null and binds
    // it. Sets 2 and 3 are bound here alone and serve the whole list.
    frame.boundSet1 = frame.textureSets.empty() ? VK_NULL_HANDLE : frame.textureSets.front().first;
    const VkDescriptorSet sets[3] = {frame.boundSet1, frame.lightingSet, ShadowMaps::Current().receivers[slot].set};
    context.deviceTable.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu.pipelineLayout, 1, 3,
                                                sets, 0, nullptr);
}

// The item index must be the record's position in the scene frame's materials, because UploadFrame
// fills the texture sets in that order. A draw that returns early touches neither the tracked
// state nor the colour modulation.
void DrawBatchItem(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const DrawItem& batch,
                   std::uint32_t drawIndex, const MaterialRecord& item, std::uint32_t itemIndex,
                   VkCompareOp compareOp) {
    GpuState& gpu = Gpu();
    FrameResources& frame = gpu.frames[slot];
    const DeviceTable& table = context.deviceTable;

    // Geometry first: a draw whose buffers are missing records nothing.
    const bool perPixel = IsPerPixelTechnique(item.passKind);
    const Buffer* vertices = nullptr;
    const Buffer* skin = nullptr;
    const Buffer* indices = nullptr;
    std::uint32_t firstIndex = batch.firstIndex;
    std::uint32_t indexCount = batch.indexCount;
    // Per-pixel draws have an index range and numbering of their own. With a table of -1, 0, 1,
    // batch 2 is pushed as draw 1, and batch 0 has no per-pixel entry and is skipped.
    if (perPixel) {
        firstIndex = batch.tangentFirstIndex;
        indexCount = batch.tangentIndexCount;
        const std::vector<std::int32_t>& perPixelIndex = Records().perPixelDrawIndex;
        if (drawIndex >= perPixelIndex.size() || perPixelIndex[drawIndex] < 0)
            return;
        drawIndex = static_cast<std::uint32_t>(perPixelIndex[drawIndex]);
        if (batch.tangentGeometry == FrameTriangles) {
            vertices = &frame.perPixelVertexBuffer;
            skin = &frame.perPixelSkinBuffer;
            indices = &frame.perPixelIndexBuffer;
        } else if (batch.tangentGeometry >= 0 &&
                   static_cast<std::size_t>(batch.tangentGeometry) < FrameGeometry().size()) {
            const GpuGeometry* geometry = FrameGeometry()[static_cast<std::size_t>(batch.tangentGeometry)];
            // The per-pixel streams of a cached mesh share its index buffer with the forward path.
            // Their vertex buffer has a different address, so switching between the paths still
            // rebinds.
            vertices = &geometry->perPixelVertices;
            skin = &geometry->perPixelSkin;
            indices = &geometry->indices;
        }
    } else {
        ForwardBuffers(slot, batch.geometry, vertices, indices);
    }
    if (!vertices || !vertices->buffer || !indices->buffer || (skin && !skin->buffer) || indexCount == 0)
        return;

    const std::uint32_t cull = CullModeOf(batch.cullMode);
    // No depth test switch is set here: a record without the test compares as "always" and writes
    // no depth.
    const std::uint32_t depthWrite = item.depthTest && item.depthWrite ? 1u : 0u;
    const std::uint32_t compare = item.depthTest ? compareOp : VK_COMPARE_OP_ALWAYS;
    if (!frame.stateValid || frame.cullMode != cull)
        table.vkCmdSetCullMode(commands, cull);
    if (!frame.stateValid || frame.depthWriteEnable != depthWrite)
        table.vkCmdSetDepthWriteEnable(commands, depthWrite);
    if (!frame.stateValid || frame.depthCompareOp != compare)
        table.vkCmdSetDepthCompareOp(commands, static_cast<VkCompareOp>(compare));
    if (!frame.stateValid || frame.depthBias != item.depthBias)
        SetDepthBias(context, commands, item.depthBias);
    frame.cullMode = cull;
    frame.depthWriteEnable = depthWrite;
    frame.depthCompareOp = compare;
    frame.depthBias = item.depthBias;
    frame.stateValid = true;

    // Has to come before the constants and the choice of set 1, since both use the mode or factors
    // it leaves behind.
    ApplyColorModulation(item, gpu.shadowsActive, gpu.modulationMode, gpu.modulationFactors);
    const Draw draw = BuildDrawConstants(batch, drawIndex, item, gpu.modulationFactors);
    table.vkCmdPushConstants(commands, gpu.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                             0, sizeof draw, &draw);

    const VkDescriptorSet set0 = frame.textureSets[itemIndex].first;
    VkDescriptorSet set1 = frame.boundSet1;
    if (CombinedReflectionTechnique(item.passKind))
        set1 = frame.secondarySets[itemIndex][std::min<std::uint32_t>(gpu.modulationMode, 5)];
    else if (IsPerPixelTechnique(item.passKind))
        set1 = frame.textureSets[itemIndex].second;
    // Rebinds the smallest run of sets: both from 0 when both changed, otherwise the changed one
    // alone. If just set 1 differs, first is 1 and the count is 1.
    if (set0 != frame.boundSet0 || set1 != frame.boundSet1) {
        const bool both = set0 != frame.boundSet0 && set1 != frame.boundSet1;
        const VkDescriptorSet sets[2] = {set0, set1};
        const std::uint32_t first = set0 != frame.boundSet0 ? 0 : 1;
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu.pipelineLayout, first,
                                      both ? 2 : 1, &sets[first], 0, nullptr);
        frame.boundSet0 = set0;
        frame.boundSet1 = set1;
    }

    if (frame.boundGeometry != vertices) {
        const VkDeviceSize offsets[2] = {0, 0};
        const VkBuffer streams[2] = {vertices->buffer, skin ? skin->buffer : VK_NULL_HANDLE};
        table.vkCmdBindVertexBuffers(commands, 0, skin ? 2 : 1, streams, offsets);
        table.vkCmdBindIndexBuffer(commands, indices->buffer, 0, VK_INDEX_TYPE_UINT32);
        frame.boundGeometry = vertices;
    }
    // The vertex offset is zero, so indices count from the start of the bound vertex buffer.
    table.vkCmdDrawIndexed(commands, indexCount, 1, firstIndex, 0, 0);
}

} // namespace Engine::Render::Vulkan::Scene
