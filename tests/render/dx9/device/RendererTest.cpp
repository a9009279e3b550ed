/*
 * Checks how the renderer comes up, goes down and adapts to settings and adapter. Most tests shape
 * an adapter profile, a setting or an injected failure, call Activate on a fixture and then
 * compare the context, the device's states and the log. The order matters: profile changes go in
 * before the fixture is built, while settings and injected failures are set between its
 * construction and Activate. Settings and the forced-windowed flag are process-wide, so the test
 * that runs without a fixture puts them back itself. The draw-record pool is tested on its own,
 * without a device.
 */
#include "core/config/Settings.h"
#include "core/config/VideoSettings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceCreation.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/TextureCache.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

TEST(RendererTest, ActivationBringsTheDeviceUpOnTheConfiguredDisplay) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The state cache, both texture caches and the debug UI hold the device separately. They must
    // agree with the context, and the teardown test below checks that they let go of it again.
    EXPECT_EQ(vur::render::BufferOwnerContext(), context);
    EXPECT_EQ(DeviceState::BoundDevice(), context->device);
    EXPECT_EQ(TextureCache::Device(), context->device);
    EXPECT_EQ(ImageTextureCache::Device(), context->device);
    EXPECT_EQ(DebugUiDevice(), context->device);
    EXPECT_TRUE(context->inScene);
    EXPECT_EQ(context->width, 64u);
    // 255 divided by the width of 64, which is 3.984375.
    EXPECT_FLOAT_EQ(context->pixelScale, 255.0f / 64.0f);
    EXPECT_EQ(context->skinningMatrixLimit, 63u);
    EXPECT_EQ(context->presentParameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(context->presentParameters.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(context->presentParameters.Windowed, TRUE);
    EXPECT_EQ(context->presentParameters.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    const std::string log = fixture.LogText();
    const std::uint32_t display = Engine::Config::CurrentSettings().video.displayId;
    EXPECT_NE(log.find("[info] render: D3D9 device up - 64x48 windowed, display=" + std::to_string(display) +
                       ", adapter=0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[info] render: shadow maps use R16F"), std::string::npos) << log;
    // A successful activation may not log a single error, even one that it recovered from.
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    // The default states.
    IDirect3DDevice9* d = context->device;
    // Render states are DWORDs, so a float state is compared by its bits: 0x3F800000 is 1.0f, the
    // fog end.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_LIGHTING, FALSE},        {D3DRS_DITHERENABLE, TRUE},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_POINTSPRITEENABLE, TRUE}, {D3DRS_FOGEND, 0x3F800000u}};
    for (const auto& [state, expected] : states) {
        DWORD value = 0;
        d->GetRenderState(state, &value);
        EXPECT_EQ(value, expected) << state;
    }
    // Stage 0 does the fixed-function blending with a doubled modulate; the disabled stage 1 ends
    // the chain there.
    DWORD op = 0;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE2X));
    d->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
    // Reads one register of four floats. Only z and w are checked, 0.5 and 2.
    float c20[4] = {};
    d->GetVertexShaderConstantF(20, c20, 1);
    EXPECT_EQ(c20[2], 0.5f);
    EXPECT_EQ(c20[3], 2.0f);
    D3DVIEWPORT9 viewport{};
    d->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 48u);
    // The frame target is black, the back buffer too.
    const auto back = Karnwick::Testing::ReadBackBuffer(*context->device);
    EXPECT_TRUE(Karnwick::Testing::PixelIs(back, 10, 10, 0x00000000u));
}

TEST(RendererTest, InitializationAndTeardownRunTheirStepsInOrder) {
    std::vector<std::string> journal;
    // The renderer writes its step names through this pointer until it is cleared at the end of
    // the test. The fixture lives in an inner block, so its own teardown is over before the
    // pointer is cleared and journal goes away.
    vur::render::SetStepJournal(&journal);
    {
        Dx9RendererFixture fixture;
        ASSERT_NE(fixture.Activate(), nullptr);
        // The order carries dependencies: sizes are settled before the device is created with
        // them, and everything after "device" needs that device to exist.
        EXPECT_EQ(journal, (std::vector<std::string>{
                               "size", "view size", "device", "back buffer", "post-effect targets",
                               "vertex declarations", "shader assembler", "water shader", "built-in textures",
                               "shadow maps", "pixel-shader profiles", "view and projection", "buffers ready",
                               "heat-shimmer buffers", "rebind", "viewport"}));
        // Emptied so that the next comparison sees the teardown steps alone.
        journal.clear();
        // Destroyed explicitly rather than by the fixture's destructor, so that the globals can be
        // inspected afterwards. Users of the device go first, then its resources, then the device
        // and last the interface that created it.
        fixture.Destroy();
        EXPECT_EQ(journal,
                  (std::vector<std::string>{"debug UI, images, movie", "buffer owner", "device resources",
                                            "halo queries", "draw-record pools", "scene", "frame target",
                                            "device", "interface", "object"}));
        EXPECT_EQ(vur::render::ActiveRenderContext(), nullptr);
        EXPECT_EQ(vur::render::CreatedRenderContext(), nullptr);
        EXPECT_EQ(DeviceState::BoundDevice(), nullptr);
        EXPECT_EQ(TextureCache::Device(), nullptr);
        EXPECT_EQ(ImageTextureCache::Device(), nullptr);
        EXPECT_EQ(DebugUiDevice(), nullptr);
    }
    vur::render::SetStepJournal(nullptr);
}

// One way to spoil an adapter. change is a plain function pointer, so its lambdas cannot capture
// anything and work only on the profile passed in; line is the text that the log has to contain.
struct CapabilityCase {
    const char* name;
    void (*change)(D3D9::AdapterProfile&);
    const char* line;
};

// A device that cannot run the renderer: its error line, a false activation, nothing left behind at the
// end (the fixture counts the layer's objects).
TEST(RendererTest, MissingCapabilitiesFailActivationWithTheirLine) {
    // 95 constants is one below the required minimum; the next test activates with exactly 96, so
    // the two together pin the boundary.
    const CapabilityCase cases[] = {
        {"pixel shader 1.4", [](D3D9::AdapterProfile& p) { p.caps.PixelShaderVersion = D3DPS_VERSION(1, 4); },
         "[error] render: vertex shader 1.1 and pixel shader 2.0 support are required"},
        {"95 constants", [](D3D9::AdapterProfile& p) { p.caps.MaxVertexShaderConst = 95; },
         "[error] render: at least 96 vertex shader constants are required"},
        {"no R16F target",
         [](D3D9::AdapterProfile& p) {
             // Dropping the R16F entries is enough to fail, because the unchanged rest of the
             // profile offers no usable D16 comparison textures to fall back on.
             std::erase_if(p.formats, [](const D3D9::FormatSupport& f) { return f.format == D3DFMT_R16F; });
         },
         "[error] render: D16 comparison textures or R16F shadow targets with D16 depth are required"},
    };
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9RendererOptions options;
        // The profile has to be changed before the fixture is constructed from the options.
        c.change(options.profile);
        Dx9RendererFixture fixture(options);
        EXPECT_EQ(fixture.Activate(), nullptr);
        const std::string log = fixture.LogText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

TEST(RendererTest, TheShadowTechniqueAndTheLimitsFollowTheAdapter) {
    // The first three fields shape the adapter, the last three are what the context must make of
    // them.
    struct Case {
        DWORD vendor;
        DWORD constants;
        float pointSize;
        bool depthTextures;
        std::uint32_t limit;
        float pointSizeMax;
    };
    // The point size is cut to a whole number and capped at 100: 63.9 gives 63 and 256 gives 100.
    // Going from 96 to 200 constants adds 35 matrices, about three registers each; at that rate
    // 256 would give about 69, yet the limit stops at 63.
    const Case cases[] = {{0x10DE, 96, 64.0f, true, 16, 64.0f},
                          {0x1002, 256, 256.0f, false, 63, 100.0f},
                          {0x10DE, 200, 63.9f, true, 51, 63.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        Dx9RendererOptions options;
        options.profile.vendorId = c.vendor;
        options.profile.caps.MaxVertexShaderConst = c.constants;
        options.profile.caps.MaxPointSize = c.pointSize;
        // Every case gets D16 depth textures, so format support alone does not choose the
        // technique: the second adapter has them too and is still expected to use R16F.
        options.profile.formats.push_back({D3DRTYPE_TEXTURE, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL});
        Dx9RendererFixture fixture(options);
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->shadowMaps.depthTextureMode, c.depthTextures);
        EXPECT_EQ(context->skinningMatrixLimit, c.limit);
        DWORD bits = 0;
        context->device->GetRenderState(D3DRS_POINTSIZE_MAX, &bits);
        // The state holds a float's bits in a DWORD. Copying them avoids a numeric conversion, and
        // the exact comparison works because the expected sizes are whole numbers.
        float value = 0;
        std::memcpy(&value, &bits, 4);
        EXPECT_EQ(value, c.pointSizeMax);
        EXPECT_NE(fixture.LogText().find(c.depthTextures ? "shadow maps use D16 comparison"
                                                         : "shadow maps use R16F"),
                  std::string::npos);
    }
}

// Every creation step failing in turn: activation fails and the layer's objects made so far are all
// released by the teardown (the fixture fails the test on a leak).
TEST(RendererTest, AFailedCreationStepLeavesNothingBehind) {
    // nth counts calls of the method from 1, so a later call can be failed while the earlier ones
    // succeed. A null line means that only the failed activation and the clean-up are checked.
    struct Step {
        Method method;
        unsigned nth;
        const char* line;
    };
    const Step steps[] = {
        {Method::CreateDevice, 1, "[error] render: could not create D3D9 device on display"},
        {Method::GetDepthStencilSurface, 1, nullptr},
        {Method::GetBackBuffer, 1, nullptr},
        {Method::CreateTexture, 1, nullptr},
        {Method::Clear, 1, nullptr},
        {Method::StretchRect, 1, "[error] render: frame copy failed (0x80004005)"},
        // The smart blur's two programs come first, then the profiles.
        {Method::CreatePixelShader, 1, "[error] render: Smart Blur shader initialization failed"},
        {Method::CreatePixelShader, 3,
         "[error] render: required programmable shader profiles are unavailable"},
        {Method::ValidateDevice, 1, "[error] render: required pixel shader profile 0 failed validation"},
    };
    for (const auto& [method, nth, line] : steps) {
        SCOPED_TRACE(static_cast<int>(method));
        Dx9RendererFixture fixture;
        // Without shadows, so that the first pixel program made is a profile's.
        Engine::Config::CurrentSettings().video.shadowQuality = 0;
        // Armed after the fixture exists and before Activate, whose creation calls are the ones to
        // fail.
        fixture.Layer().Recorder().FailCall(method, nth, E_FAIL);
        EXPECT_EQ(fixture.Activate(), nullptr);
        const std::string log = fixture.LogText();
        if (line)
            EXPECT_NE(log.find(line), std::string::npos) << log;
        // Clears what is still armed, so that no injected failure can hit a call made while the
        // fixture is torn down.
        fixture.Layer().Recorder().DisarmAll();
    }
}

TEST(RendererTest, ADisplayWithoutAdapterIsNotAvailable) {
    Dx9RendererFixture fixture;
    // Set after the fixture is made, just before Activate reads it. No adapter matches display 77,
    // and the logged 0x8876086A is D3DERR_NOTAVAILABLE.
    Engine::Config::CurrentSettings().video.displayId = 77;
    EXPECT_EQ(fixture.Activate(), nullptr);
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[error] render: could not create D3D9 device on display 77 (0x8876086A)"),
              std::string::npos)
        << log;
}

TEST(RendererTest, PresentationParametersFollowTheSettings) {
    struct Case {
        std::int32_t mode;
        bool vsync;
        bool forced;
        BOOL windowed;
        UINT interval;
    };
    // Only mode 1 gives an exclusive full screen, and the forced flag overrides even that, as the
    // third case shows. The interval follows vsync alone: ONE when it is on, otherwise IMMEDIATE.
    const Case cases[] = {{0, false, false, TRUE, D3DPRESENT_INTERVAL_IMMEDIATE},
                          {1, true, false, FALSE, D3DPRESENT_INTERVAL_ONE},
                          {1, false, true, TRUE, D3DPRESENT_INTERVAL_IMMEDIATE},
                          {2, false, false, TRUE, D3DPRESENT_INTERVAL_IMMEDIATE}};
    for (const Case& c : cases) {
        Engine::Config::CurrentSettings().video.displayMode = c.mode;
        Engine::Config::CurrentSettings().video.vsyncEnabled = c.vsync;
        ForceWindowed() = c.forced;
        const D3DPRESENT_PARAMETERS p = PresentationParameters(32, 16, nullptr);
        EXPECT_EQ(p.Windowed, c.windowed) << c.mode;
        EXPECT_EQ(p.PresentationInterval, c.interval) << c.mode;
        EXPECT_EQ(p.BackBufferWidth, 32u);
    }
    // Later tests in the same process read these globals, so both go back to their defaults.
    ForceWindowed() = false;
    Engine::Config::CurrentSettings() = {};
}

TEST(RendererTest, ReleaseForVulkanKeepsTheDeviceAndSetsTheIdentityRamp) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The release drops the debug UI's hold on the device, forces windowed mode and records the
    // video settings in force at that moment, but leaves the context and its device alive.
    EXPECT_TRUE(ReleaseForVulkan());
    EXPECT_TRUE(ForceWindowed());
    EXPECT_EQ(DebugUiDevice(), nullptr);
    EXPECT_EQ(ReleasedVideoSettings(), Engine::Config::CurrentVideoSettings());
    D3DGAMMARAMP ramp{};
    context->device->GetGammaRamp(0, &ramp);
    // In an identity ramp entry i is i * 257, which spreads 0 to 255 over the full 16 bits: 255 *
    // 257 = 65535 and 1 * 257 = 257.
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(ramp.blue[1], 257);
    // Releasing twice must succeed as well and still leave the device that the fixture made.
    EXPECT_TRUE(ReleaseForVulkan());
    EXPECT_EQ(context->device, fixture.Device());
    EXPECT_FALSE(ApplyVideoSettingChange(3));
    EXPECT_TRUE(ApplyVideoSettingChange(0));
}

TEST(RendererTest, DrawRecordPoolsReuseTheirRecords) {
    DrawRecordPool pool;
    // A disabled pool returns null and creates no record, so callers have to check the result of
    // Acquire.
    pool.disabled = true;
    EXPECT_EQ(pool.Acquire(), nullptr);
    EXPECT_TRUE(pool.records.empty());
    pool.disabled = false;
    // Three records are taken in each round. The count is still 3 after the second, which shows
    // that Recycle kept the records and that they were handed out again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            LightingDrawRecord* record = pool.Acquire();
            ASSERT_NE(record, nullptr);
            // In the second round this record was left with ten vertices by the first, so it has
            // to be emptied somewhere before it is reused.
            EXPECT_TRUE(record->vertices.empty());
            record->vertices.resize(10);
            pool.Append();
        }
        EXPECT_EQ(pool.records.size(), 3u);
        pool.Recycle();
        EXPECT_EQ(pool.inUse, 0u);
    }
    // Unlike Recycle, which only sets the use count to 0, Reset drops the records themselves.
    pool.Reset();
    EXPECT_TRUE(pool.records.empty());
}

} // namespace
