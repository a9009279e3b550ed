// Bring-up on the fake kit: the loader checks, adapter choice, queue families, optional features, the
// result check, and failures that leave nothing behind.
#include "FakeBackendFixture.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/DebugPass.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/TransparentPass.h"

#include <set>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

using BringUpTest = FakeBackendTest;

// Has to follow the fake's own handle numbering: the adapter at index 1 is expected as 0x101. The
// value is compared and never dereferenced.
VkPhysicalDevice AdapterHandle(std::uintptr_t index) {
    return reinterpret_cast<VkPhysicalDevice>(0x100 + index);
}

TEST_F(BringUpTest, CapableAdapterComesUpWithItsDeviceQueuesAndLogLine) {
    // Both features are offered, but the checks below expect just the first to be enabled on the
    // device.
    kit.adapters[0].features.textureCompressionBC = VK_TRUE;
    kit.adapters[0].features.geometryShader = VK_TRUE;
    ASSERT_TRUE(BringUp());
    const vk::DeviceContext& context = vk::Context();
    EXPECT_TRUE(context.loaderLoaded);
    EXPECT_TRUE(context.volkInitialized);
    EXPECT_NE(context.device, nullptr);
    EXPECT_NE(context.deviceTable.vkCreateBuffer, nullptr);
    EXPECT_TRUE(context.bcTextures);
    EXPECT_FALSE(context.occlusionQueryPrecise);
    EXPECT_EQ(context.nonCoherentAtomSize, 64u);
    EXPECT_EQ(kit.instanceApiVersion, VK_API_VERSION_1_3);
    EXPECT_EQ(kit.enabledInstanceExtensions, kit.windowExtensions);
    EXPECT_EQ(kit.device.extensions, std::vector<std::string>{"VK_KHR_swapchain"});
    EXPECT_TRUE(kit.device.features13.dynamicRendering && kit.device.features13.synchronization2 &&
                kit.device.features13.shaderDemoteToHelperInvocation && kit.device.features13.maintenance4);
    EXPECT_FALSE(kit.device.features13.robustImageAccess);
    // Only the features the backend asks for are enabled, whatever else the adapter offers.
    EXPECT_TRUE(kit.device.features.textureCompressionBC);
    EXPECT_FALSE(kit.device.features.geometryShader);
    EXPECT_TRUE(vk::SwapchainRebuild().needsRebuild);
    // Start-up ends with the pass pipelines built and the pipeline cache saved.
    EXPECT_EQ(TakeLines("[info]"),
              (std::vector<std::string>{"Vulkan: selected Fake Adapter, device API 1.3.250; renderer API 1.3",
                                        "Vulkan: saved 32 bytes of pipeline cache"}));

    // Shut down here and not left to the fixture, so that the cleared context and entry table can
    // be examined afterwards.
    vk::Shutdown();
    EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    EXPECT_EQ(kit.libraryUnloads, 1);
    EXPECT_EQ(vk::Context().device, nullptr);
    EXPECT_FALSE(vk::Context().loaderLoaded);
    EXPECT_EQ(vk::Entry().vkCreateInstance, nullptr);
    vk::Shutdown(); // a second shutdown finds nothing to do
    EXPECT_EQ(kit.libraryUnloads, 1);
}

TEST_F(BringUpTest, ASecondBringUpShutsTheFirstBackendDownBeforeItsOwn) {
    ASSERT_TRUE(BringUp());
    // Copied by value, because the second bring-up overwrites the context that holds it.
    const VkDevice first = vk::Context().device;
    // The second bring-up destroys every object of the first (the fake fails any destruction of an object
    // it does not hold) and leaves only its own alive.
    ASSERT_TRUE(BringUp());
    // This one unload belongs to the first backend. The explicit shutdown below accounts for the
    // second.
    EXPECT_EQ(kit.libraryUnloads, 1);
    EXPECT_NE(vk::Context().device, nullptr);
    EXPECT_NE(vk::Context().device, first);
    vk::Shutdown();
    EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    EXPECT_EQ(kit.libraryUnloads, 2);
}

// A backend that is already up when a kit starts (the GPU tests' lavapipe backend) keeps its pass
// pipelines: the kit sets them aside, so the kit's bring-up destroys none of them through the fake, and
// puts them back afterwards.
TEST(FakeVulkanKitTest, PassPipelinesOfABackendAlreadyUpAreSetAsideAndPutBack) {
    // Made-up handles that exist in no backend. They are only compared, so passing one to a Vulkan
    // call would be an error, which is what the kit's setting aside has to prevent.
    const auto handle = [](std::uintptr_t n) { return reinterpret_cast<VkPipeline>(0xB000 + n); };
    vk::DebugPass::State& debug = vk::DebugPass::Current();
    vk::TransparentPass::State& transparent = vk::TransparentPass::Current();
    vk::Scene::GpuState& scene = vk::Scene::Gpu();
    // The process may hold real pipelines in these three places. They are kept here and written
    // back at the end, so that later tests find them unchanged.
    const auto savedDebug = debug.triangles;
    const auto savedTransparent = transparent.depthOnly[0];
    const auto savedScene = scene.lightmap;
    debug.triangles = handle(1);
    transparent.depthOnly[0] = handle(2);
    scene.lightmap = handle(3);
    {
        // The folder is declared before the kit, so it is destroyed after it, and the inner scope
        // ends the kit's life before the handles are checked again below.
        const TempFolder folder; // the log and the pipeline cache
        FakeVulkan kit;
        // The places are already empty here, before bring-up, so setting aside happens when the
        // kit is constructed.
        EXPECT_EQ(vk::DebugPass::Current().triangles, VK_NULL_HANDLE);
        EXPECT_EQ(vk::TransparentPass::Current().depthOnly[0], VK_NULL_HANDLE);
        EXPECT_EQ(vk::Scene::Gpu().lightmap, VK_NULL_HANDLE);
        // This test has no fixture, so it opens and closes the log itself and calls Initialize
        // directly.
        ASSERT_TRUE(Engine::Log::Open());
        EXPECT_TRUE(vk::Initialize(kit.Window())); // the fake fails any destruction of an object it does not hold
        vk::Shutdown();
        Engine::Log::Close();
    }
    EXPECT_EQ(vk::DebugPass::Current().triangles, handle(1));
    EXPECT_EQ(vk::TransparentPass::Current().depthOnly[0], handle(2));
    EXPECT_EQ(vk::Scene::Gpu().lightmap, handle(3));
    debug.triangles = savedDebug;
    transparent.depthOnly[0] = savedTransparent;
    scene.lightmap = savedScene;
}

// Scores: discrete 100, integrated 50, others 0; a later adapter wins only with a strictly higher score.
TEST_F(BringUpTest, AdapterChoiceByScoreAndEnumerationOrder) {
    // Two discrete adapters score 100 each, and the second is not strictly higher, so index 0
    // stays. A CPU followed by an integrated adapter goes from 0 to 50, so index 1 wins. Two CPU
    // adapters still yield index 0, which means a score of 0 must not be mistaken for having found
    // no adapter.
    struct Case {
        const char* name;
        std::vector<VkPhysicalDeviceType> types;
        std::uintptr_t chosen;
    };
    const Case cases[] = {
        {"equal scores: the first",
         {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
         0},
        {"discrete after integrated",
         {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
         1},
        {"integrated after discrete",
         {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU},
         0},
        {"a CPU adapter qualifies at 0", {VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
        {"integrated after a CPU", {VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kit lives through the whole loop, so the previous case's adapters have to go before
        // new ones are added; otherwise the expected indices would be shifted.
        kit.adapters.clear();
        for (VkPhysicalDeviceType type : c.types)
            kit.adapters.push_back(FakeAdapter::Capable("Adapter", type));
        ASSERT_TRUE(BringUp());
        EXPECT_EQ(vk::Context().physicalDevice, AdapterHandle(c.chosen));
        // Checks the choice a second time from the fake's side: the logical device must have been
        // created on the same adapter that the context names.
        EXPECT_EQ(kit.device.adapter, c.chosen);
        vk::Shutdown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
}

// An adapter that fails one test is skipped silently; a better one behind it can still win.
TEST_F(BringUpTest, AdaptersFailingATestAreSkipped) {
    struct Case {
        const char* name;
        void (*spoil)(FakeAdapter&);
    };
    // Each entry breaks one property of an otherwise capable adapter, so a failure points at a
    // single test. A queue family is written as its flags, its number of queues and whether it can
    // present.
    const Case cases[] = {
        {"Vulkan 1.2", [](FakeAdapter& a) { a.properties.apiVersion = VK_API_VERSION_1_2; }},
        {"no dynamic rendering", [](FakeAdapter& a) { a.dynamicRendering = false; }},
        {"no synchronization2", [](FakeAdapter& a) { a.synchronization2 = false; }},
        {"no demotion", [](FakeAdapter& a) { a.demoteToHelperInvocation = false; }},
        {"no swapchain", [](FakeAdapter& a) { a.extensions = {"VK_KHR_maintenance4"}; }},
        {"no graphics family",
         [](FakeAdapter& a) {
             // The family can present and compute, so the missing graphics bit is the sole reason
             // for refusal.
             a.families = {{VK_QUEUE_COMPUTE_BIT, 1, true}};
         }},
        {"no present family",
         [](FakeAdapter& a) {
             a.families = {{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1, false}};
         }},
        {"present family without queues",
         [](FakeAdapter& a) {
             // The second family claims it can present but has zero queues, so it can't be used
             // for presenting and the adapter still fails.
             a.families = {{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1, false}, {0, 0, true}};
         }},
        {"no surface format", [](FakeAdapter& a) { a.surfaceFormats.clear(); }},
        {"no present mode", [](FakeAdapter& a) { a.presentModes.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spoilt adapter is discrete and would score 100 against the fallback's 0. Index 1 can
        // therefore be chosen only if the spoilt one was ruled out before scores were compared.
        kit.adapters = {FakeAdapter::Capable("Spoilt", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
                        FakeAdapter::Capable("Fallback", VK_PHYSICAL_DEVICE_TYPE_CPU)};
        c.spoil(kit.adapters[0]);
        ASSERT_TRUE(BringUp());
        EXPECT_EQ(kit.device.adapter, 1u);
        vk::Shutdown();

        // With the fallback removed, the same spoilt adapter stands alone and bring-up has to
        // fail. The single error line names no adapter and no particular test, so it is the same
        // for each case.
        kit.adapters.pop_back();
        EXPECT_FALSE(BringUp());
        EXPECT_EQ(TakeLines("[error]"),
                  std::vector<std::string>{"Vulkan: no adapter supports Vulkan 1.3, dynamic rendering, "
                                           "synchronization2, shader demotion and window presentation"});
        // A failed bring-up doesn't clean up after itself completely; what it had made by then is
        // released by this call, and the count below relies on it.
        vk::Shutdown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
}

TEST_F(BringUpTest, QueueFamiliesSplitOrShared) {
    constexpr VkQueueFlags both = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    struct Case {
        const char* name;
        std::vector<FakeQueueFamily> families;
        std::uint32_t graphics;
        std::uint32_t present;
    };
    // A family that does both is preferred even when a split pair was found earlier: in the fourth
    // case families 0 and 1 would do, yet 2 is taken for both roles. In the last case family 0 can
    // draw and present but lacks compute, so graphics goes to family 1 and family 0 serves for
    // presenting alone.
    const Case cases[] = {
        {"one family does both", {{both, 1, true}}, 0, 0},
        {"graphics cannot present", {{both, 1, false}, {VK_QUEUE_TRANSFER_BIT, 1, true}}, 0, 1},
        {"present first, then graphics", {{VK_QUEUE_TRANSFER_BIT, 1, true}, {both, 1, false}}, 1, 0},
        {"a later family that does both wins",
         {{both, 1, false}, {VK_QUEUE_TRANSFER_BIT, 1, true}, {both, 1, true}},
         2,
         2},
        {"graphics without compute is not enough",
         {{VK_QUEUE_GRAPHICS_BIT, 1, true}, {both, 1, false}},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.adapters[0].families = c.families;
        ASSERT_TRUE(BringUp());
        const vk::DeviceContext& context = vk::Context();
        EXPECT_EQ(context.graphicsFamily, c.graphics);
        EXPECT_EQ(context.presentFamily, c.present);
        // Vulkan wants each queue family requested once at device creation, so a shared family
        // must appear a single time and yield one queue for both roles. A split pair is requested
        // with the graphics family first.
        if (c.graphics == c.present) {
            EXPECT_EQ(kit.device.queueFamilies, std::vector<std::uint32_t>{c.graphics});
            EXPECT_EQ(context.graphicsQueue, context.presentQueue);
        } else {
            EXPECT_EQ(kit.device.queueFamilies, (std::vector<std::uint32_t>{c.graphics, c.present}));
            EXPECT_NE(context.graphicsQueue, context.presentQueue);
        }
        vk::Shutdown();
    }
}

TEST_F(BringUpTest, DepthBiasControlOnlyWithFloatRepresentation) {
    struct Case {
        const char* name;
        bool listed;
        VkBool32 control;
        VkBool32 floats;
        bool enabled;
    };
    // Three things have to hold together: the extension is listed, the control feature is on and
    // the float representation is on. Each of the last three cases takes away one of them and
    // expects the whole feature to stay off.
    const Case cases[] = {
        {"full support", true, VK_TRUE, VK_TRUE, true},
        {"without float representation", true, VK_TRUE, VK_FALSE, false},
        {"features without the extension", false, VK_TRUE, VK_TRUE, false},
        {"extension without the feature", true, VK_FALSE, VK_TRUE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAdapter& adapter = kit.adapters[0];
        // The adapter is shared between cases, so its list is written anew; an extension added by
        // an earlier case would otherwise remain.
        adapter.extensions = {"VK_KHR_swapchain"};
        if (c.listed)
            adapter.extensions.push_back("VK_EXT_depth_bias_control");
        adapter.depthBias.depthBiasControl = c.control;
        adapter.depthBias.floatRepresentation = c.floats;
        // Offered in each case, yet expected off both in the context and on the device, because
        // the backend doesn't take over this one feature from the adapter.
        adapter.depthBias.leastRepresentableValueForceUnormRepresentation = VK_TRUE;
        adapter.depthBias.depthBiasExact = VK_TRUE;
        ASSERT_TRUE(BringUp());
        const VkPhysicalDeviceDepthBiasControlFeaturesEXT& used = vk::Context().depthBiasControl;
        // The structure type has to be set even when the features are off, so the context's
        // structure stays valid to inspect or chain.
        EXPECT_EQ(used.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT);
        EXPECT_EQ(used.leastRepresentableValueForceUnormRepresentation, VK_FALSE);
        // The feature structure may be chained to device creation only when its extension is
        // enabled with it, so both follow the same condition.
        EXPECT_EQ(kit.device.depthBiasChained, c.enabled);
        if (c.enabled) {
            EXPECT_TRUE(used.depthBiasControl && used.floatRepresentation && used.depthBiasExact);
            EXPECT_EQ(kit.device.extensions,
                      (std::vector<std::string>{"VK_KHR_swapchain", "VK_EXT_depth_bias_control"}));
            EXPECT_EQ(kit.device.depthBias.leastRepresentableValueForceUnormRepresentation, VK_FALSE);
        } else {
            // Switching off clears the other fields too: with the control feature on but no float
            // representation, the context must not report half of the support.
            EXPECT_FALSE(used.depthBiasControl || used.floatRepresentation || used.depthBiasExact);
            EXPECT_EQ(kit.device.extensions, std::vector<std::string>{"VK_KHR_swapchain"});
        }
        vk::Shutdown();
    }
}

// Loader and window-system failures: one error line, and teardown undoes exactly what was made.
TEST_F(BringUpTest, LoaderFailuresGiveOneErrorAndLeaveNothing) {
    // The last field says whether the library had been loaded by the time of the failure. It
    // decides both the flag seen after bring-up and the number of unloads, 1 or 0, that shutdown
    // has to perform.
    struct Case {
        const char* name;
        void (*spoil)(FakeVulkan&);
        std::string error;
        bool loaded;
    };
    const Case cases[] = {
        {"no loader", [](FakeVulkan& k) { k.loaderPresent = false; },
         "Vulkan: cannot load SDL Vulkan driver: refused by the fake window system", false},
        {"no procedure address", [](FakeVulkan& k) { k.procAddressPresent = false; },
         "Vulkan: cannot query SDL Vulkan loader: refused by the fake window system", true},
        {"loader below 1.3", [](FakeVulkan& k) { k.loaderVersion = VK_API_VERSION_1_2; },
         "Vulkan: the loader does not support Vulkan 1.3", true},
        {"loader without a version query", [](FakeVulkan& k) { k.enumerateVersionPresent = false; },
         "Vulkan: the loader does not support Vulkan 1.3", true},
        {"missing instance extension", [](FakeVulkan& k) { k.instanceExtensions = {"VK_KHR_surface"}; },
         "Vulkan: missing instance extension VK_KHR_xlib_surface", true},
        {"window not made for Vulkan", [](FakeVulkan& k) { k.windowSupportsVulkan = false; },
         "Vulkan: cannot create SDL presentation window: the main window was not created for Vulkan", true},
        {"surface refused", [](FakeVulkan& k) { k.surfaceCreates = false; },
         "Vulkan: cannot create SDL surface: refused by the fake window system", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVulkan& k = kit;
        // Each case changes one setting and leaves it changed, so the kit is put back to a working
        // state before the next one is spoilt. Without this, an earlier failure would hide the
        // later ones.
        k.loaderPresent = k.procAddressPresent = k.enumerateVersionPresent = k.windowSupportsVulkan =
            k.surfaceCreates = true;
        k.loaderVersion = VK_API_VERSION_1_3;
        k.instanceExtensions = k.windowExtensions;
        c.spoil(k);
        // The unload counter runs on through all cases, so each case looks at the difference.
        const int unloadsBefore = k.libraryUnloads;
        EXPECT_FALSE(BringUp());
        // Has to be read before the shutdown, which clears the flag.
        EXPECT_EQ(vk::Context().loaderLoaded, c.loaded);
        vk::Shutdown();
        EXPECT_EQ(k.libraryUnloads - unloadsBefore, c.loaded ? 1 : 0);
        EXPECT_EQ(k.LiveObjects(), 0u) << k.DescribeLiveObjects();
        // Read after the shutdown, so an error line written while tearing down a half-made backend
        // would fail the case as well.
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{c.error});
    }
}

// Every call that returns a result, failing with a lost device: bring-up fails with one error line,
// and the teardown afterwards leaves no object and no memory range behind.
TEST_F(BringUpTest, LostDeviceFromAnyCallFailsBringUpCleanly) {
    ASSERT_TRUE(BringUp());
    // The names come from a bring-up that succeeded, so a newly used call is covered without a
    // list to maintain. They are copied before the shutdown, which keeps teardown calls out, and
    // the set reduces repeated calls to one run each.
    const std::set<std::string> functions(kit.calls.begin(), kit.calls.end());
    vk::Shutdown();
    // An empty recording would let the loop below pass without testing anything; this lower bound
    // rules that out.
    ASSERT_GE(functions.size(), 10u);
    // Drops earlier error lines, so that the counts in the loop start from nothing.
    TakeLines("[error]");
    for (const std::string& function : functions) {
        SCOPED_TRACE(function);
        // Saving the pipeline cache after the pipelines are built only warns when it fails.
        if (function == "vkGetPipelineCacheData")
            continue;
        // The failure stays in force until it is reset to success at the end of the loop body;
        // without that reset, later rounds would stop at this function too.
        kit.Fail(function, VK_ERROR_DEVICE_LOST);
        EXPECT_FALSE(BringUp());
        // A failed version query is reported with its label and as the version it could not confirm.
        EXPECT_EQ(TakeLines("[error]").size(), function == "vkEnumerateInstanceVersion" ? 2u : 1u);
        vk::Shutdown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
        // The renderer's own count of memory ranges, checked apart from the fake's objects because
        // a range inside a larger allocation is no object of its own.
        EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
        kit.Fail(function, VK_SUCCESS);
    }
}

// Suboptimal and timeout are positive codes, which Vulkan doesn't class as errors, but they are
// refused and logged as well. A caller that can live with one of them has to look at the result
// before passing it here.
TEST(CheckResultTest, OnlySuccessPasses) {
    TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    EXPECT_TRUE(vk::CheckResult(VK_SUCCESS, "create device"));
    EXPECT_FALSE(vk::CheckResult(VK_SUBOPTIMAL_KHR, "present frame"));
    EXPECT_FALSE(vk::CheckResult(VK_TIMEOUT, "wait for frame"));
    EXPECT_FALSE(vk::CheckResult(VK_ERROR_DEVICE_LOST, "submit frame"));
    // The log is closed before it is read back, so that the written lines are in the file. Success
    // has left no line there.
    Engine::Log::Close();
    EXPECT_EQ(ReadLog(), "[error] Vulkan: present frame failed (1000001003)\n"
                         "[error] Vulkan: wait for frame failed (2)\n"
                         "[error] Vulkan: submit frame failed (-4)\n");
}

} // namespace
