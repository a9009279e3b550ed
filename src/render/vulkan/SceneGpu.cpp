/*
 * Owns the Vulkan objects behind the scene draws in one global GpuState: layouts, pool, shader
 * modules, pipelines, the shared specular table and a set of buffers, descriptor sets and depth
 * image for each frame slot. CreateGpu makes what does not depend on the colour format,
 * CreateScenePipelines adds the pipelines for one format and can be repeated, and UploadFrame
 * refills a slot before its draws are recorded. UploadFrame rewrites descriptors and may replace
 * the depth image, so the GPU must have finished the slot's previous frame. Failed steps leave
 * partial state that DestroyGpu can release.
 */
#include "render/vulkan/SceneGpu.h"

#include "core/Log.h"
#include "render/dx9/resources/BuiltinTextures.h"
#include "render/vulkan/Billboards.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/ShaderWords.h"
#include "render/vulkan/ShadowMaps.h"

#include <cstring>

namespace Engine::Render::Vulkan::Scene {
namespace {

// The colour modulation in here outlives a frame: the first draw of a frame continues from the
// last draw of the one before.
GpuState gpuState;

constexpr VkShaderStageFlags VertexAndFragment = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr std::uint32_t LightingBindings = 5;
// Stands in for any texture source without data, so every material still gets a set that can be
// bound.
constexpr std::uint8_t WhiteTexel[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// The secondary texture's sampling by colour modulation mode (repeat U, repeat V, linear filter, linear
// mipmaps, mipmaps, border): repeat or clamp nearest without mipmaps, repeat or clamp linear with linear
// mipmaps, clamp linear without mipmaps, opaque white border linear without mipmaps.
constexpr std::array<SamplingOptions, 6> SecondaryVariants = {{
    {1, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 0},
    {0, 0, 1, 1, 1, 0},
    {0, 0, 1, 0, 0, 0},
    {0, 0, 1, 0, 0, 2},
}};

// Uploads the bytes (zeros when null) and points the binding at them (the palette also in its own set).
bool UploadStorage(DeviceContext& context, FrameResources& frame, Buffer& buffer, std::uint32_t binding,
                   const void* bytes, std::uint64_t length) {
    // A null source reads from this array, so its length must not exceed the size of one LightSet.
    static const std::uint8_t zeros[sizeof(LightSet)] = {};
    if (!Buffer::Upload(buffer, context, bytes ? bytes : zeros, length, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return false;
    // The descriptor covers just the bytes uploaded now, so it is rewritten on each upload to
    // follow the new length.
    WriteStorageBufferDescriptor(context, frame.lightingSet, binding, buffer.buffer, length);
    // The palette is recognised by the address of its buffer. Its second set has a single binding
    // and uses the shadow maps' layout, so both sets must be updated together.
    if (&buffer == &frame.skinPaletteBuffer)
        WriteStorageBufferDescriptor(context, frame.skinPaletteSet, 0, buffer.buffer, length);
    return true;
}

// Tries the formats in order of preference. SetDepthBias knows a scale for just these two, so
// adding a format here means adding its scale there.
VkFormat ChooseDepthFormat(DeviceContext& context) {
    for (const VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D16_UNORM}) {
        VkFormatProperties properties{};
        Entry().vkGetPhysicalDeviceFormatProperties(context.physicalDevice, format, &properties);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            return format;
    }
    return VK_FORMAT_UNDEFINED;
}

// A border overrides the record's filter choices: with switch3 set and linearFilter at 0, the
// result is still linear filtering and linear mipmaps, with border 1. The repeat flags come from
// the record either way, and mipmaps are on in both cases.
SamplingOptions MainSampling(const MaterialRecord& m) {
    SamplingOptions options;
    const bool border = m.switch3 != 0;
    options.repeatU = m.renderSwitch1 ? 1 : 0;
    options.repeatV = m.renderSwitch2 ? 1 : 0;
    options.linearFilter = border || m.linearFilter ? 1 : 0;
    options.mipmaps = 1;
    options.linearMipmaps = border || m.mipFlag ? 1 : 0;
    options.border = border ? 1 : 0;
    return options;
}

} // namespace

GpuState& Gpu() {
    return gpuState;
}

// Needs the texture cache and the shadow maps to exist, as it uses their set layouts. A failure
// returns at once and leaves what was made for DestroyGpu.
bool CreateGpu(DeviceContext& context) {
    const DeviceTable& table = context.deviceTable;
    GpuState& s = gpuState;
    // Modulation starts from mode 0, which the first ordinary draw turns into 1.
    s.modulationMode = 0;
    std::memset(s.modulationFactors, 0, sizeof s.modulationFactors);
    s.depthFormat = ChooseDepthFormat(context);
    if (s.depthFormat == VK_FORMAT_UNDEFINED) {
        Log::Error("Vulkan: no scene depth format can be a depth attachment");
        return false;
    }

    // By binding: 0 draw data, 1 specular responses, 2 projection inputs, 3 skin palette, 4 light
    // sets. The palette and projections are visible to the vertex stage alone and the responses to
    // the fragment stage alone, so a shader change that reads them elsewhere must widen the stages
    // here.
    VkDescriptorSetLayoutBinding bindings[LightingBindings]{};
    const VkShaderStageFlags stages[LightingBindings] = {VertexAndFragment, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                         VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_VERTEX_BIT,
                                                         VertexAndFragment};
    for (std::uint32_t i = 0; i < LightingBindings; ++i)
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, stages[i], nullptr};
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = LightingBindings;
    layout.pBindings = bindings;
    if (!CheckResult(table.vkCreateDescriptorSetLayout(context.device, &layout, nullptr, &s.lightingLayout),
                     "create scene lighting layout"))
        return false;

    // Each slot takes two sets: the lighting set with five buffers and the palette set with one,
    // hence six descriptors per slot. A new binding in either layout has to raise this count.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 6 * SceneFrameSlots};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = 2 * SceneFrameSlots;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &pool, nullptr, &s.lightingPool),
                     "create scene lighting pool"))
        return false;

    // Widens the curves to one 32-bit word per entry, laid out row after row: row 2, column 10
    // lands at word 2 * 256 + 10 = 522. The table takes 8192 bytes.
    std::uint32_t responses[8 * 256];
    const DX9::PowerCurveTable& curves = DX9::PowerCurves();
    for (std::size_t row = 0; row < 8; ++row)
        for (std::size_t c = 0; c < 256; ++c)
            responses[row * 256 + c] = curves[row][c];
    if (!Buffer::Upload(s.specularResponses, context, responses, sizeof responses, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return false;
    for (FrameResources& frame : s.frames) {
        if (!AllocateDescriptorSet(context, s.lightingPool, s.lightingLayout, "allocate scene lighting descriptor",
                                   frame.lightingSet) ||
            !AllocateDescriptorSet(context, s.lightingPool, ShadowMaps::Current().skinPaletteLayout,
                                   "allocate skin palette descriptor", frame.skinPaletteSet))
            return false;
        // The table never changes after this, so all slots point at the same buffer.
        WriteStorageBufferDescriptor(context, frame.lightingSet, 1, s.specularResponses.buffer, sizeof responses);
        // Gives projections, palette and light sets small zeroed buffers, so that these bindings
        // are valid in a frame that brings no projections or skin rows of its own.
        if (
            !UploadStorage(context, frame, frame.projectionBuffer, 2, nullptr, 16) ||
            !UploadStorage(context, frame, frame.skinPaletteBuffer, 3, nullptr, 16) ||
            !UploadStorage(context, frame, frame.lightSetBuffer, 4, nullptr, sizeof(LightSet)))
            return false;
    }

    // The order fixes the set numbers: 0 main texture, 1 second texture, 2 lighting, 3 shadow
    // receiver. BeginDrawList binds sets 1 to 3 and DrawBatchItem sets 0 and 1 by these numbers.
    const VkDescriptorSetLayout setLayouts[4] = {Textures().descriptorLayout, Textures().descriptorLayout,
                                                 s.lightingLayout, ShadowMaps::Current().receiverLayout};
    // One range serves both stages, so each push has to name both, as DrawBatchItem does.
    const VkPushConstantRange push{VertexAndFragment, 0, sizeof(Draw)};
    VkPipelineLayoutCreateInfo pipelineLayout{};
    pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayout.setLayoutCount = 4;
    pipelineLayout.pSetLayouts = setLayouts;
    pipelineLayout.pushConstantRangeCount = 1;
    pipelineLayout.pPushConstantRanges = &push;
    // The shader modules are kept after creation because CreateScenePipelines needs them again
    // whenever the pipelines are rebuilt.
    return CheckResult(table.vkCreatePipelineLayout(context.device, &pipelineLayout, nullptr, &s.pipelineLayout),
                       "create scene pipeline layout") &&
           CreateShaderModule(context, Shaders::SceneForwardVert(), "create forward vertex shader",
                              s.forwardVertex) &&
           CreateShaderModule(context, Shaders::SceneForwardFrag(), "create forward fragment shader",
                              s.forwardFragment) &&
           CreateShaderModule(context, Shaders::SceneTangentVert(), "create tangent lighting vertex shader",
                              s.tangentVertex) &&
           CreateShaderModule(context, Shaders::SceneTangentFrag(), "create tangent lighting fragment shader",
                              s.tangentFragment);
}

// The two variants differ in vertex input and shaders but share the pipeline layout, so descriptor
// sets stay bound when a list switches between them. The blend state is read during the call only.
bool CreateScenePipeline(DeviceContext& context, VkFormat format, const VkPipelineColorBlendAttachmentState& blend,
                         const char* label, VkPipeline& pipeline, bool perPixel) {
    const GpuState& s = gpuState;
    const VkVertexInputBindingDescription forwardBinding{0, sizeof(SceneVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Offsets are bytes into SceneVertex and must follow its field order. The last attribute
    // starts at 52 and takes 12 bytes, so the attributes end at 64.
    const VkVertexInputAttributeDescription forwardAttributes[8] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},  {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
        {2, 0, VK_FORMAT_R32_UINT, 20},         {3, 0, VK_FORMAT_R32G32B32_SFLOAT, 24},
        {4, 0, VK_FORMAT_R32_UINT, 36},         {5, 0, VK_FORMAT_R32_UINT, 40},
        {6, 0, VK_FORMAT_R16G16B16A16_UINT, 44}, {7, 0, VK_FORMAT_R32G32B32_SFLOAT, 52},
    };
    const VkVertexInputBindingDescription perPixelBindings[2] = {
        {0, sizeof(TangentVertex), VK_VERTEX_INPUT_RATE_VERTEX}, {1, sizeof(SkinInfluences), VK_VERTEX_INPUT_RATE_VERTEX}};
    // Locations 0 to 3 come from the tangent vertex stream and end at byte 44; locations 4 and 5
    // come from the skin stream and end at byte 20. DrawBatchItem binds the two buffers as
    // bindings 0 and 1 in that order.
    const VkVertexInputAttributeDescription perPixelAttributes[6] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},   {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, 24},     {3, 0, VK_FORMAT_R32G32B32_SFLOAT, 32},
        {4, 1, VK_FORMAT_R16G16B16A16_UINT, 0},  {5, 1, VK_FORMAT_R32G32B32_SFLOAT, 8},
    };
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = perPixel ? 2 : 1;
    input.pVertexBindingDescriptions = perPixel ? perPixelBindings : &forwardBinding;
    input.vertexAttributeDescriptionCount = perPixel ? 6 : 8;
    input.pVertexAttributeDescriptions = perPixel ? perPixelAttributes : forwardAttributes;
    ColorPipelineDesc desc;
    desc.vertexShader = perPixel ? s.tangentVertex : s.forwardVertex;
    desc.fragmentShader = perPixel ? s.tangentFragment : s.forwardFragment;
    // Tells the shaders whether the target encodes to sRGB when written, so the pipelines depend
    // on the format in this way as well as through the attachment.
    desc.srgbTarget = IsSrgbFormat(format) ? VK_TRUE : VK_FALSE;
    desc.vertexInput = &input;
    desc.colorFormat = format;
    desc.layout = s.pipelineLayout;
    desc.depthFormat = s.depthFormat;
    desc.blendAttachment = &blend;
    return CreateColorPipeline(context, desc, label, pipeline);
}

bool CreateScenePipelines(DeviceContext& context, VkFormat format) {
    // Drops the old pipelines first, so the function can be called again for another format. They
    // must no longer be in use by the GPU. If one creation fails, the rest stay null and the
    // finished ones are freed by the next destroy.
    DestroyScenePipelines(context);
    GpuState& s = gpuState;
    constexpr VkColorComponentFlags Rgb =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    VkPipelineColorBlendAttachmentState opaque[2]{};
    // The first state leaves the target's alpha untouched and the second writes it too.
    opaque[0].colorWriteMask = Rgb;
    opaque[1].colorWriteMask = Rgb | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendAttachmentState lightmap{};
    lightmap.blendEnable = VK_TRUE;
    // The blend factors come from the engine's own codes through BlendFactorFromCode. Alpha gets
    // the same factors but is masked out, so the target keeps its alpha.
    lightmap.srcColorBlendFactor = lightmap.srcAlphaBlendFactor = BlendFactorFromCode(0);
    lightmap.dstColorBlendFactor = lightmap.dstAlphaBlendFactor = BlendFactorFromCode(7);
    lightmap.colorBlendOp = lightmap.alphaBlendOp = VK_BLEND_OP_ADD;
    lightmap.colorWriteMask = Rgb;
    // In the opaque array the low bit of the index selects alpha writes and the next bit selects
    // per-pixel lighting: index 3 is per-pixel with alpha.
    return CreateScenePipeline(context, format, opaque[0], "OpaquePass/RGB", s.opaque[0], false) &&
           CreateScenePipeline(context, format, opaque[1], "OpaquePass/RGBA", s.opaque[1], false) &&
           CreateScenePipeline(context, format, opaque[0], "OpaquePass/PerPixel/RGB", s.opaque[2], true) &&
           CreateScenePipeline(context, format, opaque[1], "OpaquePass/PerPixel/RGBA", s.opaque[3], true) &&
           CreateScenePipeline(context, format, lightmap, "LightmapPass", s.lightmap, false);
}

void DestroyScenePipelines(DeviceContext& context) {
    GpuState& s = gpuState;
    for (VkPipeline* pipeline : {&s.opaque[0], &s.opaque[1], &s.opaque[2], &s.opaque[3], &s.lightmap}) {
        if (*pipeline && context.device)
            context.deviceTable.vkDestroyPipeline(context.device, *pipeline, nullptr);
        *pipeline = VK_NULL_HANDLE;
    }
}

// Keeps the image while the size is unchanged. Otherwise the old one is destroyed at once rather
// than retired, so no pending work may still use it.
bool ResizeDepth(DeviceContext& context, FrameResources& frame, VkExtent2D extent) {
    if (frame.depthView && frame.depthExtent.width == extent.width && frame.depthExtent.height == extent.height)
        return true;
    const DeviceTable& table = context.deviceTable;
    if (frame.depthView)
        table.vkDestroyImageView(context.device, frame.depthView, nullptr);
    if (frame.depthImage)
        table.vkDestroyImage(context.device, frame.depthImage, nullptr);
    FreeMemory(context, frame.depthMemory);
    // With the view null, a failure further down is not mistaken for a finished image: the next
    // call misses the early return, frees any partial image and tries again.
    frame.depthView = VK_NULL_HANDLE;
    frame.depthImage = VK_NULL_HANDLE;
    frame.depthExtent = {};

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = gpuState.depthFormat;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The image can be used as an attachment only; sampling it in a shader would need another
    // usage bit here.
    info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!CheckResult(table.vkCreateImage(context.device, &info, nullptr, &frame.depthImage), "create scene depth") ||
        !BindImageMemory(context, frame.depthImage, true, frame.depthMemory))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = frame.depthImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = gpuState.depthFormat;
    // Just the depth aspect, as neither format that ChooseDepthFormat returns has stencil.
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    if (!CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &frame.depthView),
                     "create scene depth view"))
        return false;
    frame.depthExtent = extent;
    return true;
}

// Expects BuildSceneRecords to have filled the records for this same scene. The texture sets are
// rebuilt from nothing each frame, in the order of the materials, which makes a material's index
// valid for both lists. A false return can leave them partly filled, so the slot must not be drawn
// then.
bool UploadFrame(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& scene,
                 std::uint64_t serial) {
    FrameResources& frame = gpuState.frames[slot];
    frame.textureSets.clear();
    frame.secondarySets.clear();
    TextureSource white;
    white.data = WhiteTexel;
    white.size = sizeof WhiteTexel;
    white.width = white.height = 1;
    // Texture uploads are recorded into the frame's commands, so this has to happen before the
    // draws that sample them.
    const auto acquire = [&](const TextureSource& source, const SamplingOptions& options) {
        return TextureCache::Acquire(Textures(), context, commands, source.data ? source : white, serial, options);
    };
    for (const MaterialRecord& m : scene.materials) {
        const VkDescriptorSet set = acquire(m.texture, MainSampling(m));
        if (set == VK_NULL_HANDLE)
            return false;
        std::array<VkDescriptorSet, 6>& secondary = frame.secondarySets.emplace_back();
        secondary.fill(VK_NULL_HANDLE);
        // All six variants are acquired because the modulation mode depends on the draws that come
        // before and is known only while drawing. Other kinds keep null entries, which
        // DrawBatchItem does not read for them.
        if (m.passKind >= 2 && m.passKind <= 5)
            for (std::size_t v = 0; v < SecondaryVariants.size(); ++v)
                if ((secondary[v] = acquire(m.secondTexture, SecondaryVariants[v])) == VK_NULL_HANDLE)
                    return false;
        // Unless the technique is per-pixel, the second set is just the main one again, and the
        // pair never holds a null set.
        VkDescriptorSet second = set;
        if (IsPerPixelTechnique(m.passKind) &&
            (second = acquire(m.projectorTexture, SamplingOptions{1, 1, 1, 1, 1, 0})) == VK_NULL_HANDLE)
            return false;
        frame.textureSets.emplace_back(set, second);
    }
    const PreparedRecords& records = Records();
    if (!records.drawData.empty() &&
        !UploadStorage(context, frame, frame.drawDataBuffer, 0, records.drawData.data(),
                       records.drawData.size() * sizeof(DrawData)))
        return false;
    // Projections and skin rows are skipped when empty, so their bindings keep pointing at the
    // last buffer written, at first the zeroed one from CreateGpu.
    if (!UploadStorage(context, frame, frame.lightSetBuffer, 4, records.lightSets.data(),
                       records.lightSets.size() * sizeof(LightSet)) ||
        (!scene.projectionInputs.empty() &&
         !UploadStorage(context, frame, frame.projectionBuffer, 2, scene.projectionInputs.data(),
                        scene.projectionInputs.size() * sizeof(Row4))) ||
        (!scene.skinRows.empty() && !UploadStorage(context, frame, frame.skinPaletteBuffer, 3, scene.skinRows.data(),
                                                   scene.skinRows.size() * sizeof(Row4))))
        return false;
    // The depth image follows the scene's own size, so the extent given to BeginSceneRendering
    // must fit within it. Evaluation stops at the first failure.
    return Billboards::Expand(context, commands, slot, scene.quads) &&
           ResizeDepth(context, frame, {scene.width, scene.height}) &&
           Buffer::Upload(frame.vertexBuffer, context, scene.vertices.data(),
                          scene.vertices.size() * sizeof(SceneVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) &&
           Buffer::Upload(frame.indexBuffer, context, scene.indices.data(),
                          scene.indices.size() * sizeof(std::uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT) &&
           (scene.tangentIndices.empty() ||
            (Buffer::Upload(frame.perPixelVertexBuffer, context, scene.tangentVertices.data(),
                            scene.tangentVertices.size() * sizeof(TangentVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) &&
             Buffer::Upload(frame.perPixelSkinBuffer, context, scene.tangentSkin.data(),
                            scene.tangentSkin.size() * sizeof(SkinInfluences), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) &&
             Buffer::Upload(frame.perPixelIndexBuffer, context, scene.tangentIndices.data(),
                            scene.tangentIndices.size() * sizeof(std::uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT)));
}

// The GPU must be idle, since everything is destroyed immediately. The pipelines go first through
// their own function, and destroying the pool also frees the lighting and palette sets of each
// slot.
void DestroyGpu(DeviceContext& context) {
    GpuState& s = gpuState;
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        DestroyScenePipelines(context);
        for (FrameResources& frame : s.frames) {
            for (Buffer* buffer : {&frame.vertexBuffer, &frame.indexBuffer, &frame.perPixelVertexBuffer,
                                   &frame.perPixelSkinBuffer, &frame.perPixelIndexBuffer, &frame.drawDataBuffer,
                                   &frame.lightSetBuffer, &frame.projectionBuffer, &frame.skinPaletteBuffer})
                Buffer::Destroy(*buffer, context);
            if (frame.depthView)
                table.vkDestroyImageView(context.device, frame.depthView, nullptr);
            if (frame.depthImage)
                table.vkDestroyImage(context.device, frame.depthImage, nullptr);
            FreeMemory(context, frame.depthMemory);
        }
        Buffer::Destroy(s.specularResponses, context);
        for (VkShaderModule module : {s.forwardVertex, s.forwardFragment, s.tangentVertex, s.tangentFragment})
            if (module)
                table.vkDestroyShaderModule(context.device, module, nullptr);
        if (s.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, s.pipelineLayout, nullptr);
        if (s.lightingPool)
            table.vkDestroyDescriptorPool(context.device, s.lightingPool, nullptr);
        if (s.lightingLayout)
            table.vkDestroyDescriptorSetLayout(context.device, s.lightingLayout, nullptr);
    }
    // Clears the handles, the tracked state and the modulation, so a second call finds nothing to
    // free and CreateGpu can start again.
    s = GpuState{};
}

} // namespace Engine::Render::Vulkan::Scene
