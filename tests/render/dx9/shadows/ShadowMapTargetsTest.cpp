// The shadow targets by game and "shadow_quality": the second game's two maps in both techniques, the
// object-shadow module of the others, what a failure leaves, and a quality change.
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::GameConfigScope;
using Karnwick::Testing::Only;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// Both values are global settings that shadow-target creation reads, so they are set before
// Activate, which builds the targets, or before a direct CreateShadowMapTargets call. The tests
// use games 0 to 2 and qualities 0 (none), 1 (medium) and 2 (high).
void Configure(int game, std::int32_t quality) {
    Engine::Core::App().gameIndex = game;
    Engine::Config::CurrentSettings().video.shadowQuality = quality;
}

// Adds D16 as a texture format with depth-stencil usage to the traced adapter. A renderer started
// on this adapter is expected to report depthTextureMode, while the plain traced options give the
// R16F technique.
Dx9RendererOptions DepthTextureAdapter() {
    Dx9RendererOptions options = TracedRendererOptions();
    options.profile.vendorId = 0x10DE;
    options.profile.formats.push_back({D3DRTYPE_TEXTURE, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL});
    return options;
}

// Runs all nine pairs of game and quality, each on a new fixture so that no target carries over.
// Game 1 owns the pair of maps in the context, and games 0 and 2 use the object-shadow module
// instead, so at most one of the two sizes in a row is non-zero.
TEST(Dx9ShadowMapTargetsTest, TheTargetsFollowTheGameAndTheQuality) {
    struct Case {
        int game;
        std::int32_t quality;
        std::uint32_t mapSize;
        std::uint32_t objectShadowSize;
        bool depthMode;
    };
    // For example, {1, 2, 1024, 0, false} means game 1 at high quality gets two maps of 1024 and
    // no object shadows, while {2, 1, 0, 512, true} means game 2 at medium gets an object shadow
    // of 512 in depth mode and no maps.
    const Case cases[] = {
        {0, 0, 0, 0, false}, {0, 1, 0, 128, false}, {0, 2, 0, 256, false},
        {1, 0, 0, 0, false}, {1, 1, 512, 0, false}, {1, 2, 1024, 0, false},
        {2, 0, 0, 0, false}, {2, 1, 0, 512, true},  {2, 2, 0, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " quality " << c.quality);
        GameConfigScope config;
        Dx9RendererFixture fixture;
        Configure(c.game, c.quality);
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->shadowMaps.size, c.mapSize);
        EXPECT_EQ(ObjectShadows::Size(), c.objectShadowSize);
        EXPECT_EQ(ObjectShadows::Device() != nullptr, c.objectShadowSize != 0);
        // The mode is compared only where the module has started. The false in the other rows is a
        // filler.
        if (c.objectShadowSize != 0)
            EXPECT_EQ(ObjectShadows::DepthMode(), c.depthMode);
        // The two maps exist together or not at all, so both slots are checked against the same
        // size.
        EXPECT_EQ(context->shadowMaps.textures[0] != nullptr, c.mapSize != 0);
        EXPECT_EQ(context->shadowMaps.textures[1] != nullptr, c.mapSize != 0);
        // Quality none releases whatever there was and succeeds.
        Engine::Config::CurrentSettings().video.shadowQuality = 0;
        EXPECT_TRUE(PcRenderContext::CreateShadowMapTargets(context));
        EXPECT_EQ(context->shadowMaps.size, 0u);
        EXPECT_EQ(ObjectShadows::Device(), nullptr);
        // The expected array is value-initialised, so all six slots must be null and not just the
        // two texture pointers.
        EXPECT_EQ(context->shadowMaps.objects, (std::array<IUnknown*, 6>{}));
    }
}

// Recreates the maps on a running renderer and reads the traced device calls. Both techniques make
// one shared surface, then two maps, then clear each map once.
TEST(Dx9ShadowMapTargetsTest, BothTechniquesClearTheirMapsToWhiteAndOneDepth) {
    struct Case {
        const char* name;
        bool depthTextures;
        DWORD clearFlags;
        D3DFORMAT mapFormat;
        DWORD mapUsage;
    };
    // With R16F the maps are colour targets sharing one D16 depth surface, so each clear covers
    // colour and depth. With depth textures the maps are the depth buffers and the shared colour
    // target holds nothing of use, so only depth is cleared.
    const Case cases[] = {
        {"R16F", false, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, D3DFMT_R16F, D3DUSAGE_RENDERTARGET},
        {"depth textures", true, D3DCLEAR_ZBUFFER, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameConfigScope config;
        Dx9RendererFixture fixture(c.depthTextures ? DepthTextureAdapter() : TracedRendererOptions());
        Configure(1, 1);
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // Stops the case if the adapter led to the other technique, since the expected calls below
        // would then belong to the wrong row.
        ASSERT_EQ(context->shadowMaps.depthTextureMode, c.depthTextures);
        IDirect3DSurface9* before = nullptr;
        ASSERT_EQ(context->device->GetRenderTarget(0, &before), D3D_OK);
        // GetRenderTarget adds a reference, which is given back at once. The pointer is kept only
        // as an address to compare with the target bound at the end.
        before->Release();
        // Activation has already made the maps once. Without this the trace would hold those
        // creations and clears too, and the count of two would not hold.
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(PcRenderContext::CreateShadowMapTargets(context));
        const auto trace = fixture.Layer().Trace();
        // The shared surface is the half of each depth and colour pair that is not sampled: an
        // R5G6B5 colour target for depth textures, a D16 depth surface for R16F.
        const auto shared =
            c.depthTextures ? Call(Method::CreateTexture, 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5)
                            : Call(Method::CreateDepthStencilSurface, 512, 512, D3DFMT_D16);
        EXPECT_TRUE(
            ContainsInOrder(trace, {shared, Call(Method::CreateTexture, 512, 512, 1, c.mapUsage, c.mapFormat),
                                    Call(Method::CreateTexture, 512, 512, 1, c.mapUsage, c.mapFormat)}));
        const auto clears = Only(trace, {Method::Clear});
        ASSERT_EQ(clears.size(), 2u);
        // White and a depth of 1.0 stand for the far end of the range, so a map with nothing drawn
        // into it shadows nothing. The colour argument is the same in both techniques, though
        // Direct3D uses it only with D3DCLEAR_TARGET.
        for (const auto& clear : clears)
            EXPECT_TRUE(Karnwick::Testing::Matches(
                clear, Call(Method::Clear, 0, 0, c.clearFlags, 0xFFFFFFFFu, 1.0f, 0).Returning(D3D_OK)));
        EXPECT_EQ(context->shadowMaps.size, 512u);
        // The target bound before is bound again.
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(context->device->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(target, before);
        target->Release();
    }
}

TEST(Dx9ShadowMapTargetsTest, HighToMediumLeavesMapsOf512) {
    GameConfigScope config;
    Dx9RendererFixture fixture(TracedRendererOptions());
    Configure(1, 2);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->shadowMaps.size, 1024u);
    // Drops the 1024 creations of the activation, so the loop below sees only the textures made
    // after the quality change.
    fixture.Layer().Recorder().ClearTrace();
    Engine::Config::CurrentSettings().video.shadowQuality = 1;
    ASSERT_TRUE(PcRenderContext::CreateShadowMapTargets(context));
    EXPECT_EQ(context->shadowMaps.size, 512u);
    // The first recorded argument of CreateTexture is the width.
    for (const auto& made : Only(fixture.Layer().Trace(), {Method::CreateTexture}))
        EXPECT_EQ(made.args.values[0], 512u);
}

// Breaks one device call at a time during creation, then checks the log, the emptied context and
// the recovery. The rows go from the shared surface through the second map and the second clear to
// the saving of the device state, which fails without an error line.
TEST(Dx9ShadowMapTargetsTest, AFailureLogsItsLineAndLeavesNoMaps) {
    struct Case {
        const char* name;
        Method method;
        unsigned nth;
        const char* line; // null: nothing logged
    };
    const Case cases[] = {
        {"depth surface", Method::CreateDepthStencilSurface, 1,
         "[error] render: could not allocate shadow map resources"},
        {"second map", Method::CreateTexture, 2, "[error] render: could not allocate shadow map resources"},
        {"clear", Method::Clear, 2, "[error] render: could not initialize shadow map targets"},
        {"save", Method::GetViewport, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameConfigScope config;
        Dx9RendererFixture fixture(TracedRendererOptions());
        Configure(1, 1);
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        fixture.LogText();
        // Armed after activation, which made the same calls successfully, so nth counts from here.
        // In the R16F technique the second CreateTexture is the second map, which means the first
        // map and the depth surface already exist when it fails.
        fixture.Layer().Recorder().FailCall(c.method, c.nth, E_OUTOFMEMORY);
        EXPECT_FALSE(PcRenderContext::CreateShadowMapTargets(context));
        fixture.Layer().Recorder().DisarmAll();
        const std::string log = fixture.LogText();
        if (c.line)
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        EXPECT_EQ(context->shadowMaps.size, 0u);
        // Whatever was made before the failing call must have been released and its slot cleared,
        // so that neither drawing nor the next attempt finds half a set.
        EXPECT_EQ(context->shadowMaps.objects, (std::array<IUnknown*, 6>{}));
        EXPECT_EQ(context->shadowMaps.textures[0], nullptr);
        // A settings change only reports the failure; the renderer keeps drawing frames.
        fixture.Layer().Recorder().FailCall(c.method, c.nth, E_OUTOFMEMORY);
        EXPECT_FALSE(ApplyVideoSettingChange(0));
        fixture.Layer().Recorder().DisarmAll();
        RenderFrame();
        // With the fault disarmed the same call succeeds on the same device, so a failure leaves
        // nothing that blocks a later attempt.
        EXPECT_TRUE(PcRenderContext::CreateShadowMapTargets(context));
        EXPECT_EQ(context->shadowMaps.size, 512u);
    }
}

// A failed shadow-target creation fails a reset; the next try makes the maps again.
TEST(Dx9ShadowMapTargetsTest, AFailedShadowStepFailsTheResetUntilTheNextTry) {
    GameConfigScope config;
    Dx9RendererFixture fixture(TracedRendererOptions());
    Configure(1, 1);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    fixture.LogText();
    // The depth surface of the maps is the first one requested after arming, so the reset gets as
    // far as the shadow step before it fails.
    fixture.Layer().Recorder().FailCall(Method::CreateDepthStencilSurface, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(PcRenderContext::ResetDevice(context, false, false));
    fixture.Layer().Recorder().DisarmAll();
    EXPECT_NE(fixture.LogText().find("[error] render: could not allocate shadow map resources"),
              std::string::npos);
    EXPECT_EQ(context->shadowMaps.size, 0u);
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    // The scene is begun by hand after the reset, and the flag takes the result so that the
    // context agrees with the device.
    context->inScene = SUCCEEDED(context->device->BeginScene());
    EXPECT_EQ(context->shadowMaps.size, 512u);
}

// A failed shadow-target creation fails the initialisation of the renderer.
TEST(Dx9ShadowMapTargetsTest, AFailedObjectShadowStartFailsActivation) {
    GameConfigScope config;
    Dx9RendererFixture fixture(TracedRendererOptions());
    // Game 2 at medium uses object shadows, so this start goes through the module and not through
    // the pair of maps.
    Configure(2, 1);
    // The first pixel program the start makes is the object shadows' (before the pixel profiles).
    fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, 1, E_FAIL);
    EXPECT_EQ(fixture.Activate(), nullptr);
    fixture.Layer().Recorder().DisarmAll();
    EXPECT_EQ(ObjectShadows::Device(), nullptr);
    // The pixel profiles come later and would log this line if they had met the fault. Its absence
    // shows that activation stopped at the object shadows.
    EXPECT_EQ(fixture.LogText().find("shader profiles are unavailable"), std::string::npos);
}

} // namespace
