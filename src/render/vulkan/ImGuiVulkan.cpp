/*
 * Creates, owns and tears down the Vulkan objects that draw Dear ImGui, all held in one static
 * State shared with the drawing code. InitImGuiVulkan fills the init record, binds the state to
 * the ImGui context and has CreateDeviceObjects build sampler, set layouts, pool, pipeline layout,
 * pipeline and font image in that order, since the later ones use the earlier. Failures travel as
 * exceptions from CheckImGuiResult, and each handle is stored in the state as it is made, so
 * ShutdownImGuiVulkan can release a half-built renderer. The font pixels only reach the GPU when
 * the first drawn frame records their copy.
 */
#include "render/vulkan/ImGuiVulkan.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/ImGuiVulkanState.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <imgui.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace Engine::Render::Vulkan {
namespace ImGuiVulkanRenderer {

// The function-local static is built on the first call and keeps its address from then on.
// InitImGuiVulkan stores that address in the ImGui context, and the shutdown compares against it
// to tell whether the bound renderer is this one.
State& Current() {
    static State state;
    return state;
}

} // namespace ImGuiVulkanRenderer

namespace {

using ImGuiVulkanRenderer::State;

// Sampled-image descriptors in the pool, one set each. The font atlas takes one of them, which
// leaves seven for other textures.
constexpr std::uint32_t ImGuiDescriptorPoolSize = 8;
constexpr char RendererName[] = "karnwick_vulkan";
constexpr char ImGuiLabel[] = "ImGui Vulkan backend";
constexpr char ImGuiFailure[] = "ImGui Vulkan operation failed";

// Makes a layout with a single descriptor at binding 0, visible to the fragment stage. Images and
// the sampler get separate layouts so that the image set can change between draws while the
// sampler set stays bound.
VkDescriptorSetLayout MakeSetLayout(const DeviceContext& context, VkDescriptorType type) {
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = type;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    CheckImGuiResult(
        context.deviceTable.vkCreateDescriptorSetLayout(context.device, &info, nullptr, &layout));
    return layout;
}

// The set belongs to the pool and is never freed by itself; it ends when DestroyDeviceObjects
// destroys the pool.
VkDescriptorSet AllocateSet(const DeviceContext& context, VkDescriptorPool pool,
                            VkDescriptorSetLayout layout) {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckImGuiResult(context.deviceTable.vkAllocateDescriptorSets(context.device, &info, &set));
    return set;
}

// The one pipeline, on the shared cache through the looked-up creation function: ImGui's vertices
// (position, texture coordinates, four colour bytes), colour blended with source alpha, alpha added over
// one minus source alpha.
void CreatePipeline(DeviceContext& context, State& state) {
    const VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    // Locations 0, 1 and 2 must match the vertex shader's inputs. The offsets come from ImDrawVert
    // itself, so a reordered vertex struct still reads correctly, and UNORM turns each colour byte
    // 0..255 into 0..1.
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(ImDrawVert, pos)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(ImDrawVert, uv)},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(ImDrawVert, col)}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;
    // Example: a source of colour 1.0 and alpha 0.25 over a target of colour 0.2 and alpha 0.5
    // gives colour 1.0 x 0.25 + 0.2 x 0.75 = 0.4 and alpha 0.25 + 0.5 x 0.75 = 0.625.
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT;

    ColorPipelineDesc desc;
    desc.vertexInput = &vertexInput;
    desc.blendAttachment = &blend;
    desc.colorFormat = state.init.colorFormat;
    desc.layout = state.pipelineLayout;
    // The creation function InitImGuiVulkan looked up; it must be set before this runs.
    desc.create = state.createGraphicsPipelines;
    const bool created =
        CreateShaderModule(context, state.init.vertexShader, ImGuiLabel, desc.vertexShader) &&
        CreateShaderModule(context, state.init.fragmentShader, ImGuiLabel, desc.fragmentShader) &&
        CreateColorPipeline(context, desc, ImGuiLabel, state.pipeline);
    // Shader modules are needed only while the pipeline is being created, so they are destroyed on
    // success and on failure alike, and ahead of the throw, which would otherwise leak them: the
    // state holds no handle to them.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            context.deviceTable.vkDestroyShaderModule(context.device, module, nullptr);
    if (!created)
        throw std::runtime_error(ImGuiFailure);
}

// The font atlas as an R8G8B8A8 image with its view and set 0; its pixels wait in a staging buffer for
// the first frame that draws.
void CreateFontImage(DeviceContext& context, State& state) {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Widened before multiplying: a 32768 x 32768 atlas takes 4,294,967,296 bytes, one more than
    // 32 bits can hold.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    // An atlas without pixels ends the creation here, because an error result makes
    // CheckImGuiResult throw. The other checks in this function rely on the same, so no code after
    // a failed step runs.
    if (!pixels || bytes == 0)
        CheckImGuiResult(VK_ERROR_INITIALIZATION_FAILED);
    const DeviceTable& table = context.deviceTable;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckImGuiResult(table.vkCreateImage(context.device, &image, nullptr, &state.fontImage));
    // Memory has to be bound before the view is made; Vulkan does not allow a view of an image
    // without memory.
    if (!BindImageMemory(context, state.fontImage, false, state.fontMemory))
        CheckImGuiResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    state.fontExtent = {image.extent.width, image.extent.height};
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = state.fontImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckImGuiResult(table.vkCreateImageView(context.device, &view, nullptr, &state.fontView));
    if (!Buffer::Upload(state.fontStaging, context, pixels, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT))
        CheckImGuiResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // Read by RecordImGuiVulkan, which records the copy and the layout changes into the first
    // frame that has something to draw.
    state.fontUploadPending = true;

    state.fontSet = AllocateSet(context, state.pool, state.imageLayout);
    // The image is still in the undefined layout at this point. The descriptor names the layout it
    // will have when sampled, which UploadFont establishes before the first draw.
    const VkDescriptorImageInfo imageInfo{VK_NULL_HANDLE, state.fontView,
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = state.fontSet;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = &imageInfo;
    table.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    // The texture id is the descriptor set handle itself; the draw loop casts it back and binds it
    // as set 0.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(state.fontSet));
}

// Everything the renderer draws with; the first failure throws and leaves what was made for the
// shutdown.
void CreateDeviceObjects(DeviceContext& context, State& state) {
    const DeviceTable& table = context.deviceTable;
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler.minLod = -1000.0f;
    sampler.maxLod = 1000.0f;
    sampler.maxAnisotropy = 1.0f;
    CheckImGuiResult(table.vkCreateSampler(context.device, &sampler, nullptr, &state.sampler));
    state.imageLayout = MakeSetLayout(context, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    state.samplerLayout = MakeSetLayout(context, VK_DESCRIPTOR_TYPE_SAMPLER);

    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, state.init.descriptorPoolSize},
                                           {VK_DESCRIPTOR_TYPE_SAMPLER, 1}};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // One set per image descriptor plus one for the sampler: 8 + 1 = 9 sets.
    pool.maxSets = state.init.descriptorPoolSize + 1;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    CheckImGuiResult(table.vkCreateDescriptorPool(context.device, &pool, nullptr, &state.pool));
    state.samplerSet = AllocateSet(context, state.pool, state.samplerLayout);
    // A sampler descriptor uses neither view nor layout, so both stay empty.
    const VkDescriptorImageInfo samplerInfo{state.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = state.samplerSet;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    write.pImageInfo = &samplerInfo;
    table.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);

    // The array order fixes the set numbers: the image is set 0 and the sampler set 1. The shaders
    // and the bind calls in the drawing code depend on it.
    const VkDescriptorSetLayout setLayouts[2] = {state.imageLayout, state.samplerLayout};
    // Sixteen bytes for the vertex stage: scale x and y, then translation x and y, pushed by
    // SetUpRenderState.
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 4 * sizeof(float)};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 2;
    layout.pSetLayouts = setLayouts;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &range;
    CheckImGuiResult(table.vkCreatePipelineLayout(context.device, &layout, nullptr, &state.pipelineLayout));
    CreatePipeline(context, state);
    CreateFontImage(context, state);
    // Sized last. While the vector is empty RecordImGuiVulkan turns away every slot index, so a
    // creation that threw earlier draws nothing.
    state.slots.resize(state.init.imageCount);
}

// Releases whatever exists, which may be only part of the objects after a failed creation; hence
// the null tests. Without a device there is nothing to release and only the state is reset.
void DestroyDeviceObjects(DeviceContext& context, State& state) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        // Submitted frames may still read the slot buffers, the font image and the pipeline, so
        // the device has to be idle before the first of them goes.
        table.vkDeviceWaitIdle(context.device);
        for (ImGuiVulkanRenderer::SlotBuffers& slot : state.slots) {
            Buffer::Destroy(slot.vertices, context);
            Buffer::Destroy(slot.indices, context);
        }
        Buffer::Destroy(state.fontStaging, context);
        // The view goes before its image, and the memory is freed only after the image bound to it
        // is gone.
        if (state.fontView)
            table.vkDestroyImageView(context.device, state.fontView, nullptr);
        if (state.fontImage)
            table.vkDestroyImage(context.device, state.fontImage, nullptr);
        FreeMemory(context, state.fontMemory);
        if (state.pipeline)
            table.vkDestroyPipeline(context.device, state.pipeline, nullptr);
        if (state.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, state.pipelineLayout, nullptr);
        // Destroying the pool also frees the font and sampler sets, so neither is released
        // separately.
        if (state.pool)
            table.vkDestroyDescriptorPool(context.device, state.pool, nullptr);
        for (VkDescriptorSetLayout layout : {state.imageLayout, state.samplerLayout})
            if (layout)
                table.vkDestroyDescriptorSetLayout(context.device, layout, nullptr);
        if (state.sampler)
            table.vkDestroySampler(context.device, state.sampler, nullptr);
    }
    // The init record outlives the reset because ImGuiVulkanInitRecord still hands it out after a
    // shutdown. Its pointer to the colour format stays good, since the record returns to the same
    // address.
    const ImGuiVulkanInitInfo init = state.init;
    state = State{};
    state.init = init;
}

} // namespace

bool ImGuiVulkanReady() {
    return ImGuiVulkanRenderer::Current().ready;
}

// Refers to the live state, so the contents change with the next initialisation. After a shutdown
// the handles are those of the last initialisation and may be out of date.
const ImGuiVulkanInitInfo& ImGuiVulkanInitRecord() {
    return ImGuiVulkanRenderer::Current().init;
}

void CheckImGuiResult(VkResult result) {
    if (!CheckResult(result, ImGuiLabel))
        throw std::runtime_error(ImGuiFailure);
}

PFN_vkVoidFunction LoadImGuiVulkanFunction(const char* name, void* userData) {
    // The pointer arrives untyped and must really be a DeviceContext. A null context or name gives
    // null, which InitImGuiVulkan treats as a failed load.
    const auto* context = static_cast<const DeviceContext*>(userData);
    if (!context || !name)
        return nullptr;
    if (std::strcmp(name, "vkCreateGraphicsPipelines") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(context->deviceTable.vkCreateGraphicsPipelines);
    if (!Entry().vkGetInstanceProcAddr)
        return nullptr;
    return Entry().vkGetInstanceProcAddr(context->instance, name);
}

bool InitImGuiVulkan(VkFormat colorFormat, std::uint32_t frameCount) {
    // The context is tested first because GetIO needs one. A renderer already bound also stops a
    // second initialisation from overwriting live handles in the state.
    if (!ImGui::GetCurrentContext() || ImGui::GetIO().BackendRendererUserData || frameCount < 2)
        return false;
    DeviceContext& context = Context();
    State& state = ImGuiVulkanRenderer::Current();
    state.createGraphicsPipelines = reinterpret_cast<PFN_vkCreateGraphicsPipelines>(
        LoadImGuiVulkanFunction("vkCreateGraphicsPipelines", &context));
    if (!state.createGraphicsPipelines)
        return false;

    // Filled from scratch, so nothing of an earlier initialisation remains. A false return further
    // down leaves the record changed, but no object made and nothing bound to ImGui.
    ImGuiVulkanInitInfo& init = state.init;
    init = ImGuiVulkanInitInfo{};
    init.apiVersion = RequiredApiVersion;
    init.instance = context.instance;
    init.physicalDevice = context.physicalDevice;
    init.device = context.device;
    init.queueFamily = context.graphicsFamily;
    init.queue = context.graphicsQueue;
    init.descriptorPoolSize = ImGuiDescriptorPoolSize;
    init.minImageCount = init.imageCount = frameCount;
    init.colorFormat = colorFormat;
    init.rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    init.rendering.colorAttachmentCount = 1;
    // Points into the record itself, which works because the state is static and never moves. A
    // copy of the record still points at the state's colour format, not its own.
    init.rendering.pColorAttachmentFormats = &init.colorFormat;
    init.checkResult = CheckImGuiResult;
    init.vertexShader = Shaders::ImGuiVulkanVert();
    init.fragmentShader = Shaders::ImGuiVulkanFrag();

    const VkPipelineCache cache = PipelineCache().pipelineCache;
    if (!cache)
        return false;
    MarkPipelineCacheChanged();
    const std::function<bool(VkPipelineCache)> initialise = [&](VkPipelineCache handed) {
        init.pipelineCache = handed;
        // Set before any object exists. If CreateDeviceObjects throws, ShutdownImGuiVulkan still
        // sees a ready renderer and releases what was made.
        state.ready = true;
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererUserData = &state;
        io.BackendRendererName = RendererName;
        // Tells ImGui that draw commands may carry a vertex offset, so that lists with more than
        // 65,536 vertices work with 16-bit indices. The draw loop adds that offset to every draw.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        CreateDeviceObjects(context, state);
        return true;
    };
    return initialise(cache);
}

void ShutdownImGuiVulkan() {
    State& state = ImGuiVulkanRenderer::Current();
    if (!state.ready)
        return;
    DestroyDeviceObjects(Context(), state);
    // The renderer's unbinding must not reach the platform backend's data: keep it aside meanwhile.
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        void* const platformData = io.BackendPlatformUserData;
        const char* const platformName = io.BackendPlatformName;
        // Only the flags owned by the platform backend are remembered; they are put back with an
        // OR, so the cleared renderer flag stays cleared.
        const ImGuiBackendFlags platformFlags =
            io.BackendFlags & (ImGuiBackendFlags_HasGamepad | ImGuiBackendFlags_HasMouseCursors |
                               ImGuiBackendFlags_HasSetMousePos);
        io.BackendPlatformUserData = nullptr;
        // A context that is bound to another renderer by now is left alone.
        if (io.BackendRendererUserData == &state) {
            io.BackendRendererUserData = nullptr;
            io.BackendRendererName = nullptr;
            io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
            // The id was the font's descriptor set, which went with the pool; clearing it keeps
            // ImGui from handing out a dead handle.
            io.Fonts->SetTexID(nullptr);
        }
        io.BackendPlatformUserData = platformData;
        io.BackendPlatformName = platformName;
        io.BackendFlags |= platformFlags;
    }
    state.ready = false;
}

} // namespace Engine::Render::Vulkan
