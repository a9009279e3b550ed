/*
 * Builds and uses the pipelines that draw the frame's transparent items. CreatePipelines fills a
 * table held in one file-wide state, indexed by per-pixel flag, write class and blend mode, with a
 * depth-only pipeline beside it for each flag. Record then walks a range of the item list, picks a
 * pipeline from that table for each material and draws over the existing colour and depth.
 * CreatePipelines must therefore have succeeded before Record runs, and the GPU must be done with
 * the old pipelines before they are rebuilt or destroyed.
 */
#include "render/vulkan/TransparentPass.h"

#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ScenePrepare.h"

#include <algorithm>
#include <string>

namespace Engine::Render::Vulkan::TransparentPass {
namespace {

State transparentState;

// Indexed by a material's passClass, in the same order as WriteNames. Value 3 lies past the end of
// this table and means depth only.
constexpr VkColorComponentFlags WriteMasks[WriteClasses] = {
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT,
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT,
    VK_COLOR_COMPONENT_A_BIT};
constexpr const char* WriteNames[WriteClasses] = {"RGB", "RGBA", "Alpha"};
constexpr std::uint32_t DepthOnlyClass = 3;

} // namespace

State& Current() {
    return transparentState;
}

// Starts from an empty state, so it can be called again for a new colour format. On failure the
// pipelines made so far stay in the state, and the next Destroy or CreatePipelines frees them.
bool CreatePipelines(DeviceContext& context, VkFormat format) {
    Destroy(context);
    for (int p = 0; p < 2; ++p) {
        const std::string prefix = p ? "TransparentPass/PerPixel/" : "TransparentPass/";
        for (std::uint32_t w = 0; w < WriteClasses; ++w)
            for (std::uint32_t k = 0; k < BlendModes; ++k) {
                VkPipelineColorBlendAttachmentState blend{};
                // Mode 0 has factors 1 and 0, which would just overwrite the target, so blending
                // is switched off for it.
                blend.blendEnable = k != 0 ? VK_TRUE : VK_FALSE;
                blend.srcColorBlendFactor = blend.srcAlphaBlendFactor = BlendFactorFromCode(BlendTable[k].source);
                blend.dstColorBlendFactor = blend.dstAlphaBlendFactor =
                    BlendFactorFromCode(BlendTable[k].destination);
                blend.colorBlendOp = blend.alphaBlendOp = VK_BLEND_OP_ADD;
                blend.colorWriteMask = WriteMasks[w];
                // Gives labels such as TransparentPass/PerPixel/RGBA/5.
                const std::string label = prefix + WriteNames[w] + "/" + std::to_string(k);
                if (!Scene::CreateScenePipeline(context, format, blend, label.c_str(),
                                                transparentState.pipelines[p][w][k], p != 0))
                    return false;
            }
        // A zeroed attachment state has an empty colour write mask, so these pipelines leave the
        // colour target unchanged.
        const VkPipelineColorBlendAttachmentState none{};
        if (!Scene::CreateScenePipeline(context, format, none, (prefix + "MaskedDepth").c_str(),
                                        transparentState.depthOnly[p], p != 0))
            return false;
    }
    return true;
}

void Destroy(DeviceContext& context) {
    for (auto& set : transparentState.pipelines)
        for (auto& row : set)
            for (VkPipeline& pipeline : row)
                if (pipeline && context.device)
                    context.deviceTable.vkDestroyPipeline(context.device, pipeline, nullptr);
    // Null handles are skipped, which lets this run on a partly filled or empty state.
    for (VkPipeline pipeline : transparentState.depthOnly)
        if (pipeline && context.device)
            context.deviceTable.vkDestroyPipeline(context.device, pipeline, nullptr);
    transparentState = State{};
}

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame, std::uint32_t first, std::uint32_t last) {
    // The range is clamped to the list, and an empty one returns before a barrier or rendering
    // scope is recorded.
    last = std::min<std::uint32_t>(last, static_cast<std::uint32_t>(frame.items.size()));
    if (first >= last)
        return;
    // Blending reads the colour target and the depth test reads scene depth, so reads are listed
    // along with writes.
    Scene::BarrierBeforeLoad(context, commands,
                             VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                                 VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                 VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    Scene::BeginSceneRendering(context, commands, slot, color, extent, false);
    Scene::BeginDrawList(context, commands, extent, slot);
    const auto opaqueCount = static_cast<std::uint32_t>(frame.opaqueItems.size());
    VkPipeline bound = VK_NULL_HANDLE;
    // Items are drawn strictly in list order; blended results depend on it, so sorting by pipeline
    // here would change the picture.
    for (std::uint32_t position = first; position < last; ++position) {
        const DrawItem& batch = frame.items[position];
        for (std::uint32_t i = 0; i < batch.materialCount; ++i) {
            const std::uint32_t index = batch.firstMaterial + i;
            const MaterialRecord& item = frame.materials[index];
            const int perPixel = Scene::IsPerPixelTechnique(item.passKind) ? 1 : 0;
            // Outside the depth-only class, passClass must be 0 to 2 and blendIndex below 17, as
            // both index the table directly.
            const VkPipeline pipeline = item.passClass == DepthOnlyClass
                                            ? transparentState.depthOnly[perPixel]
                                            : transparentState.pipelines[perPixel][item.passClass][item.blendIndex];
            Scene::BindIfNew(context, commands, pipeline, bound);
            // Transparent items are numbered after the opaque ones: with 40 opaque items, position
            // 2 is passed as 42.
            Scene::DrawBatchItem(context, commands, slot, batch, opaqueCount + position, item, index,
                                 VK_COMPARE_OP_LESS_OR_EQUAL);
        }
    }
    context.deviceTable.vkCmdEndRendering(commands);
}

} // namespace Engine::Render::Vulkan::TransparentPass
