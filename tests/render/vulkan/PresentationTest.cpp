// The swapchain's surface format and the rebuild test.
#include "FakeBackendFixture.h"

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Presentation.h"

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

// Two colour spaces are enough for the table: the preferred format counts only together with Srgb,
// and Extended marks entries that must not win by their format alone.
constexpr VkColorSpaceKHR Srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
constexpr VkColorSpaceKHR Extended = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;

// Vulkan's C structs have no comparison of their own, so both fields are compared here; a right
// format in the wrong colour space must not pass as equal.
bool Same(VkSurfaceFormatKHR a, VkSurfaceFormatKHR b) {
    return a.format == b.format && a.colorSpace == b.colorSpace;
}

TEST(SurfaceFormatTest, PrefersB8G8R8A8UnormInSrgbElseTheFirst) {
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR chosen;
    };
    // A lone undefined entry leaves the format open, so only its format is replaced and its colour
    // space, here Extended, is kept. When no entry matches in both fields the first is taken, as
    // in the fourth row, where the UNORM entry at index 1 loses to entry 0.
    const Case cases[] = {
        {"undefined only", {{VK_FORMAT_UNDEFINED, Extended}}, {VK_FORMAT_B8G8R8A8_UNORM, Extended}},
        {"sRGB first, UNORM second",
         {{VK_FORMAT_R8G8B8A8_SRGB, Srgb}, {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
        {"B8G8R8A8 sRGB only", {{VK_FORMAT_B8G8R8A8_SRGB, Srgb}}, {VK_FORMAT_B8G8R8A8_SRGB, Srgb}},
        {"UNORM in another colour space is not preferred",
         {{VK_FORMAT_R8G8B8A8_UNORM, Srgb}, {VK_FORMAT_B8G8R8A8_UNORM, Extended}},
         {VK_FORMAT_R8G8B8A8_UNORM, Srgb}},
        {"the first of two preferred entries",
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, Srgb},
          {VK_FORMAT_B8G8R8A8_UNORM, Srgb},
          {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Same(vk::PickSurfaceFormat(c.offered), c.chosen));
    }
}

using ChooseSurfaceFormatTest = FakeBackendTest;

TEST_F(ChooseSurfaceFormatTest, QueriesTheSurfaceAndReportsFailures) {
    kit.adapters[0].surfaceFormats = {{VK_FORMAT_R8G8B8A8_SRGB, Srgb}, {VK_FORMAT_B8G8R8A8_UNORM, Srgb}};
    ASSERT_TRUE(BringUp());
    VkSurfaceFormatKHR chosen{};
    EXPECT_EQ(vk::ChooseSurfaceFormat(vk::CurrentPresentation(), vk::Context(), chosen), VK_SUCCESS);
    EXPECT_TRUE(Same(chosen, {VK_FORMAT_B8G8R8A8_UNORM, Srgb}));

    // The failure is limited to one call, so the next query succeeds again and gets as far as the
    // list.
    kit.Fail("vkGetPhysicalDeviceSurfaceFormatsKHR", VK_ERROR_SURFACE_LOST_KHR, 0, 1);
    EXPECT_EQ(vk::ChooseSurfaceFormat(vk::CurrentPresentation(), vk::Context(), chosen),
              VK_ERROR_SURFACE_LOST_KHR);
    // Here the query itself succeeds with no entries. There is no first entry to fall back on, so
    // the choice has to report an error of its own.
    kit.adapters[0].surfaceFormats.clear();
    EXPECT_EQ(vk::ChooseSurfaceFormat(vk::CurrentPresentation(), vk::Context(), chosen),
              VK_ERROR_FORMAT_NOT_SUPPORTED);
}

// Each row starts from a visible window whose size and vsync equal what was built, the one
// combination of a usable window that needs no rebuild.
TEST(SwapchainRebuildTest, RebuildDecisionTable) {
    const vk::WindowState shown{
        .exists = true, .minimized = false, .sizeKnown = true, .width = 800, .height = 600};
    const vk::RebuildState built{.needsRebuild = false,
                                 .surfaceLost = false,
                                 .builtWidth = 800,
                                 .builtHeight = 600,
                                 .builtVsync = true};
    struct Case {
        const char* name;
        vk::WindowState window;
        vk::RebuildState state;
        bool vsync;
        bool rebuild;
    };
    // Works on a copy, so a change made for one row can't leak into the next.
    auto window = [&](auto change) {
        vk::WindowState w = shown;
        change(w);
        return w;
    };
    auto state = [&](auto change) {
        vk::RebuildState s = built;
        change(s);
        return s;
    };
    // The window is judged before the flags: in the last four rows a rebuild is asked for and
    // still refused, because there is no usable size to build with. Width 0 also differs from the
    // built 800, yet must not count as a resize, since Vulkan allows no swapchain of zero extent.
    const Case cases[] = {
        {"as built", shown, built, true, false},
        {"only vsync changed", shown, built, false, true},
        {"wider", window([](auto& w) { w.width = 801; }), built, true, true},
        {"taller", window([](auto& w) { w.height = 601; }), built, true, true},
        {"rebuild asked for", shown, state([](auto& s) { s.needsRebuild = true; }), true, true},
        {"surface lost", shown, state([](auto& s) { s.surfaceLost = true; }), true, true},
        {"minimised, whatever the flags", window([](auto& w) { w.minimized = true; }),
         state([](auto& s) { s.needsRebuild = s.surfaceLost = true; }), false, false},
        {"no window", vk::WindowState{}, state([](auto& s) { s.needsRebuild = true; }), true, false},
        {"size unreadable", window([](auto& w) { w.sizeKnown = false; }),
         state([](auto& s) { s.needsRebuild = true; }), true, false},
        {"zero width", window([](auto& w) { w.width = 0; }), state([](auto& s) { s.needsRebuild = true; }),
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vk::RebuildNeeded(c.window, c.state, c.vsync), c.rebuild);
    }
}

} // namespace
