// The SPIR-V of the passes' shaders (shaders/*.vert, *.frag, *.comp), compiled at build time: `<Name>Words` for
// shaders/<Name>.<stage>, with its word count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Render::Vulkan::Shaders {

// Token pasting makes three names from one: FullScreenVert gives FullScreenVertWords,
// FullScreenVertWordsCount and the accessor FullScreenVert(). The array is declared without a
// bound, so its length has to come from the separate count. That count is in 32-bit words, while
// Vulkan's codeSize is in bytes, four times as many. The definitions must sit in this namespace
// and have external linkage, which a const object lacks unless it is declared extern.
#define KARNWICK_SHADER(name)                                                                                \
    extern const std::uint32_t name##Words[];                                                                \
    extern const std::size_t name##WordsCount;                                                               \
    inline std::span<const std::uint32_t> name() {                                                           \
        return {name##Words, name##WordsCount};                                                              \
    }

// An entry only declares its symbols, so a name with no matching generated definition compiles
// here and fails at link time once its accessor is used. Keep the suffix in step with the shader's
// stage: Vert, Frag or Comp.
KARNWICK_SHADER(FullScreenVert)
KARNWICK_SHADER(DisplayFrag)
KARNWICK_SHADER(UIPassVert)
KARNWICK_SHADER(UIPassFrag)
KARNWICK_SHADER(MoviePassVert)
KARNWICK_SHADER(MoviePassFrag)
KARNWICK_SHADER(SceneForwardVert)
KARNWICK_SHADER(SceneForwardFrag)
KARNWICK_SHADER(SceneTangentVert)
KARNWICK_SHADER(SceneTangentFrag)
KARNWICK_SHADER(BillboardsComp)
KARNWICK_SHADER(ShadowCasterVert)
KARNWICK_SHADER(ShadowCasterFrag)
KARNWICK_SHADER(ObjectShadowVert)
KARNWICK_SHADER(ObjectShadowSkinnedVert)
KARNWICK_SHADER(ObjectShadowFrag)
KARNWICK_SHADER(ShadowMaskVert)
KARNWICK_SHADER(ShadowMaskSkinnedVert)
KARNWICK_SHADER(ShadowMaskCaptureFrag)
KARNWICK_SHADER(ShadowMaskReceiverFrag)
KARNWICK_SHADER(DebugPassVert)
KARNWICK_SHADER(DebugPassFrag)
KARNWICK_SHADER(ImGuiVulkanVert)
KARNWICK_SHADER(ImGuiVulkanFrag)
KARNWICK_SHADER(PostProcessVert)
KARNWICK_SHADER(PostProcessMeshVert)
KARNWICK_SHADER(PostProcessFrag)
KARNWICK_SHADER(FullScreenUvVert)
KARNWICK_SHADER(DeferredEffectsFrag)
KARNWICK_SHADER(DeferredEffectsClearFrag)
KARNWICK_SHADER(WaterCoverageVert)
KARNWICK_SHADER(WaterCoverageFrag)
KARNWICK_SHADER(WaterSceneCopyFrag)
KARNWICK_SHADER(WaterRefractionVert)
KARNWICK_SHADER(WaterRefractionFrag)
KARNWICK_SHADER(HeatShimmerVert)
KARNWICK_SHADER(HeatShimmerFrag)
KARNWICK_SHADER(RiftDustComp)
KARNWICK_SHADER(RiftColumnVert)
KARNWICK_SHADER(RiftStormFrag)
KARNWICK_SHADER(RiftTunnelFrag)
KARNWICK_SHADER(RiftMotesVert)
KARNWICK_SHADER(RiftMotesFrag)
KARNWICK_SHADER(RiftSwirlFrag)

#undef KARNWICK_SHADER

} // namespace Engine::Render::Vulkan::Shaders
