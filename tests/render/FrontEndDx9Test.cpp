// F2 to Vulkan (on the fake Vulkan kit) and back to our own Direct3D 9 device, read from the device's
// call trace: the device is made once, its display is handed over with the identity ramp and taken back
// with the settings' ramp, and nothing is re-applied that did not change.
#include "FrontEndFixture.h"

#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Trace.h"
#include "support/FakeVulkan.h"

namespace {

using namespace Karnwick::Testing;
namespace render = Engine::Render;

TEST(FrontEndDx9Test, SwitchingToVulkanAndBackKeepsOneDevice) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture environment(options);
    FakeVulkan kit;
    FrontEndState state;
    Engine::Config::CurrentSettings().video.gamma = 70;
    ASSERT_TRUE(render::StartRenderer(render::BackendDirect3D9));
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    ASSERT_NE(context, nullptr);
    IDirect3DDevice9* device = context->device;

    render::RequestOtherRenderer();
    render::ApplyRendererSwitch();
    ASSERT_EQ(render::ActiveBackend(), render::BackendVulkan);
    EXPECT_EQ(render::DX9::DebugUiDevice(), nullptr) << "the debug UI left the device";
    render::RequestOtherRenderer();
    render::ApplyRendererSwitch();
    ASSERT_EQ(render::ActiveBackend(), render::BackendDirect3D9);
    EXPECT_EQ(vur::render::ActiveRenderContext(), context);
    EXPECT_EQ(context->device, device);
    EXPECT_EQ(render::DX9::DebugUiDevice(), device);

    const auto trace = environment.Layer().Trace();
    EXPECT_EQ(Only(trace, {Method::CreateDevice}).size(), 1u) << Describe(trace);
    EXPECT_TRUE(Only(trace, {Method::Reset}).empty()) << "no display setting changed";
    EXPECT_GE(Only(trace, {Method::SetGammaRamp}).size(), 2u) << "the release's identity, the restore's ramp";
    D3DGAMMARAMP ramp{};
    device->GetGammaRamp(0, &ramp);
    const render::GammaRamp& current = render::CurrentGammaRamp();
    EXPECT_NE(current.levels, render::GammaRamp::Identity().levels);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ramp.red[i], current.levels[i]) << i;
        EXPECT_EQ(ramp.blue[i], current.levels[i]) << i;
    }
    const std::string log = environment.LogText();
    EXPECT_NE(log.find("[info] renderer: selected Vulkan 1.3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[info] renderer: selected Direct3D 9\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

} // namespace
