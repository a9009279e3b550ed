#include "render/dx9/screen/HeatShimmerPatches.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/screen/ScreenEffectsPass.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/scene/SceneCamera.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Describe;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
using Engine::Math::Vec3;
using Engine::Math::Transform::Value;
using vur::render::PcRenderContext;
namespace Effects = Engine::FX::ScreenEffects;

constexpr float Fov = 1.5707964f;

// A camera at `at` looking along +Y with +Z up (its negated rows are right, forward and up), turned down by
// `pitch` radians about its right axis.
Value LookAlongY(const Vec3& at = {}, float pitch = 0.0f) {
    const float c = std::cos(pitch), s = std::sin(pitch);
    Value camera = Value::Identity();
    camera.SetAxis(0, {-1, 0, 0});
    camera.SetAxis(1, {0, -c, s});
    camera.SetAxis(2, {0, -s, -c});
    camera.SetTranslation(at);
    return camera;
}

Engine::Config::VideoSettings OnlyHeatShimmer() {
    Engine::Config::VideoSettings video;
    video.heatShimmeringEnabled = true;
    video.smartBlurEnabled = video.colorDiffusionEnabled = false;
    return video;
}

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// A second-game renderer inside its scene, its camera applied, with only the heat shimmer allowed; the
// scene is captured into texture A.
class HeatShimmerPatchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // Only the heat shimmer allowed (the scope puts the settings and the game back).
        Engine::Config::CurrentSettings().video = OnlyHeatShimmer();
        Engine::Core::App().gameIndex = 1;
        ApplyCamera(context, LookAlongY(), Fov);
        ASSERT_NE(context->noise.noise, nullptr);
        ASSERT_NE(context->noise.gridVertices, nullptr);
    }
    void TearDown() override { fixture.Destroy(); }

    // Starts the frame's heat sources (the phase standing still) and queues 2 x 2 sources of range 100.
    static void QueueHeat(std::initializer_list<Vec3> sources) {
        Effects::BeginHeatSourceFrame();
        Effects::HeatTiming().phaseStep = 0.0f;
        Effects::HeatShimmerVisual visual;
        visual.width = visual.height = 2.0f;
        visual.range = 100.0f;
        for (const Vec3& at : sources)
            Effects::QueueHeatSource(at, visual, Value::Identity(), {});
    }
    bool HeatShimmerRan() {
        std::uint32_t count = 0;
        const std::uint8_t* steps = LastScreenEffectSteps(count);
        return std::find(steps, steps + count, static_cast<std::uint8_t>(ScreenEffectStep::HeatShimmer)) !=
               steps + count;
    }
    IDirect3DSurface9* SceneSurface(int index) {
        IDirect3DSurface9* surface = nullptr;
        context->auxiliaryTargets.textures[index]->GetSurfaceLevel(0, &surface);
        surface->Release(); // the texture keeps it
        return surface;
    }
    DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE type) {
        DWORD value = 0;
        context->device->GetSamplerState(sampler, type, &value);
        return value;
    }
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        context->device->GetRenderState(state, &value);
        return value;
    }

    ScreenEffectsScope effects{1};
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
};

// One patch: B takes the scene, then the patch's 36 vertices go through the discarded buffer and 50
// triangles are drawn with the noise on stage 0, B on stage 1 and the bump matrix (s, 0, 0, s); the
// stages are unbound and blending is off afterwards.
TEST_F(HeatShimmerPatchesTest, OnePatchIsDrawnOverTheSceneThroughTheNoise) {
    QueueHeat({{0, 10, 0}});
    IDirect3DSurface9* a = SceneSurface(0);
    IDirect3DSurface9* b = SceneSurface(1);
    IDirect3DTexture9* textureB = context->auxiliaryTargets.textures[1];
    fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(ApplyHeatShimmer(context, a, textureB));

    const Effects::HeatShimmerList& list = context->heatShimmerPatches;
    ASSERT_EQ(list.ranges.size(), 1u);
    ASSERT_EQ(list.vertices.size(), 36u);
    const float strength = list.ranges[0].strength;
    EXPECT_FLOAT_EQ(strength, 0.018f * 0.9f) << "(range - distance) / range of the most";
    // Centred on the 64 x 48 screen, the patch's colour full at its centre.
    EXPECT_NEAR((list.vertices[0].x + list.vertices[35].x) / 2, 32.0f, 1e-3f);
    EXPECT_NEAR((list.vertices[0].y + list.vertices[35].y) / 2, 24.0f, 1e-3f);

    const IDirect3DVertexBuffer9* buffer = context->noise.gridVertices;
    EXPECT_TRUE(ContainsInOrder(
        fixture.Layer().Trace(),
        {Call(Method::StretchRect, a, AnyArg, b), Call(Method::SetTexture, 0u, context->noise.noise),
         Call(Method::SetTexture, 1u, textureB),
         Call(Method::SetTextureStageState, 1u, D3DTSS_BUMPENVMAT00, Bits(strength)),
         Call(Method::SetTextureStageState, 1u, D3DTSS_BUMPENVMAT11, Bits(strength)),
         Call(Method::Lock, buffer, 0u, 0u, AnyArg, D3DLOCK_DISCARD), Call(Method::Unlock, buffer),
         Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 36u, 0u, 50u),
         Call(Method::SetTexture, 0u, nullptr), Call(Method::SetTexture, 1u, nullptr),
         Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, 0u)}));
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).size(), 1u);

    DWORD value = 0;
    context->device->GetTextureStageState(1, D3DTSS_BUMPENVMAT01, &value);
    EXPECT_EQ(value, 0u);
    context->device->GetTextureStageState(1, D3DTSS_BUMPENVMAT10, &value);
    EXPECT_EQ(value, 0u);
    const std::pair<DWORD, DWORD> noiseSampler[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                                                    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
                                                    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
                                                    {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                                                    {D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
    for (const auto& [type, expected] : noiseSampler)
        EXPECT_EQ(Sampler(0, static_cast<D3DSAMPLERSTATETYPE>(type)), expected)
            << "sampler 0, state " << type;
    const std::pair<DWORD, DWORD> sceneSampler[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
                                                    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
                                                    {D3DSAMP_BORDERCOLOR, 0},
                                                    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
                                                    {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                                                    {D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
    for (const auto& [type, expected] : sceneSampler)
        EXPECT_EQ(Sampler(1, static_cast<D3DSAMPLERSTATETYPE>(type)), expected)
            << "sampler 1, state " << type;
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    DWORD fvf = 0;
    context->device->GetFVF(&fvf);
    EXPECT_EQ(fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    IDirect3DPixelShader9* shader = nullptr;
    context->device->GetPixelShader(&shader);
    EXPECT_EQ(shader, context->pixelShaders.created[38] ? context->pixelShaders.shaders[38] : nullptr);
    if (shader)
        shader->Release();

    // Two sources: two patches, each from its own first vertex.
    QueueHeat({{0, 10, 0}, {1, 20, 0}});
    fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(ApplyHeatShimmer(context, a, textureB));
    EXPECT_EQ(context->heatShimmerPatches.ranges.at(1).firstVertex, 36u);
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).size(), 2u);
}

// The pass runs the patches first, before every other effect; a variant program that cannot be bound
// draws no patch and leaves the stages unbound and blending off.
TEST_F(HeatShimmerPatchesTest, TheyRunFirstInThePassAndAFailedProgramBindDrawsNone) {
    QueueHeat({{0, 10, 0}});
    ASSERT_TRUE(PcRenderContext::BeginPostFxCapture(context));
    DrawScreenEffectsPass(context);
    std::uint32_t count = 0;
    const std::uint8_t* steps = LastScreenEffectSteps(count);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(steps[0], static_cast<std::uint8_t>(ScreenEffectStep::HeatShimmer));

    QueueHeat({{0, 10, 0}});
    context->vertexShaders.pendingKey.externalProgram = 1; // no external program is handed over
    context->vertexShaders.keyDirty = true;
    ASSERT_TRUE(PcRenderContext::BeginPostFxCapture(context));
    fixture.Layer().Recorder().ClearTrace();
    DrawScreenEffectsPass(context);
    context->vertexShaders.pendingKey.externalProgram = 0;
    EXPECT_FALSE(HeatShimmerRan());
    EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).empty());
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(),
                                {Call(Method::SetTexture, 0u, context->noise.noise),
                                 Call(Method::SetTexture, 0u, nullptr), Call(Method::SetTexture, 1u, nullptr),
                                 Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, 0u)}));
}

// With the option off nothing is built or drawn. With nothing queued, a source behind the camera or out
// of its range, or without the noise texture, the pass makes exactly the calls it makes without patches.
TEST_F(HeatShimmerPatchesTest, NothingToDrawLeavesThePassAsItWas) {
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    QueueHeat({{0, 10, 0}});
    video.heatShimmeringEnabled = false;
    IDirect3DSurface9* a = SceneSurface(0);
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_FALSE(ApplyHeatShimmer(context, a, context->auxiliaryTargets.textures[1]));
    EXPECT_TRUE(fixture.Layer().Trace().empty());
    EXPECT_TRUE(context->heatShimmerPatches.vertices.empty());
    video.heatShimmeringEnabled = true;

    const auto passTrace = [&]() -> std::string {
        EXPECT_TRUE(PcRenderContext::BeginPostFxCapture(context));
        fixture.Layer().Recorder().ClearTrace();
        DrawScreenEffectsPass(context);
        return Describe(fixture.Layer().Trace());
    };
    // The state layer sends only changes: the second pass without patches is the one to compare with.
    QueueHeat({});
    passTrace();
    QueueHeat({});
    const std::string without = passTrace();
    IDirect3DTexture9* noise = context->noise.noise;
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"behind the camera",
         [] {
             QueueHeat({{0, -10, 0}});
         }},
        {"out of range",
         [] {
             QueueHeat({{0, 150, 0}});
         }},
        {"no noise texture",
         [&] {
             QueueHeat({{0, 10, 0}});
             context->noise.noise = nullptr;
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        const std::string trace = passTrace();
        context->noise.noise = noise;
        EXPECT_FALSE(HeatShimmerRan()) << c.name;
        EXPECT_EQ(trace, without) << c.name;
    }
}

// For the same camera and sources the Direct3D 9 renderer builds the patches the Vulkan scene build does:
// the same pixels, colours, texture coordinates and strengths (depth differs by the two projections'
// planes).
TEST_F(HeatShimmerPatchesTest, BothRenderersBuildTheSamePatchesForTheSameCamera) {
    const Value camera = LookAlongY({1, -2, 3}, 0.3f);
    ApplyCamera(context, camera, Fov);
    const std::initializer_list<Vec3> sources = {{1, 10, 0}, {-3, 14, 2}, {4, 30, -2}};
    QueueHeat(sources);
    ASSERT_TRUE(BuildHeatShimmerPatches(context));
    const Effects::HeatShimmerList& dx9 = context->heatShimmerPatches;
    QueueHeat(sources);
    Effects::HeatShimmerList vulkan;
    Effects::BuildHeatShimmer(camera, Engine::Render::SceneProjection(Fov, context->width, context->height),
                              context->width, context->height, vulkan);
    ASSERT_EQ(dx9.ranges.size(), 3u);
    ASSERT_EQ(dx9.vertices.size(), vulkan.vertices.size());
    for (std::size_t i = 0; i < dx9.ranges.size(); ++i) {
        EXPECT_EQ(dx9.ranges[i].firstVertex, vulkan.ranges[i].firstVertex) << i;
        EXPECT_EQ(dx9.ranges[i].strength, vulkan.ranges[i].strength) << i;
    }
    for (std::size_t i = 0; i < dx9.vertices.size(); ++i) {
        EXPECT_NEAR(dx9.vertices[i].x, vulkan.vertices[i].x, 1e-3f) << i;
        EXPECT_NEAR(dx9.vertices[i].y, vulkan.vertices[i].y, 1e-3f) << i;
        EXPECT_EQ(dx9.vertices[i].colour, vulkan.vertices[i].colour) << i;
        EXPECT_EQ(dx9.vertices[i].u, vulkan.vertices[i].u) << i;
        EXPECT_EQ(dx9.vertices[i].v, vulkan.vertices[i].v) << i;
    }
}

} // namespace
