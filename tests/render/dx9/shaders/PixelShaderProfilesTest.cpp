/*
 * Checks how the pixel shader profiles and the water programs are assembled, created, validated
 * and made again. CreateProfiles works through a main list of 27 programs and then a shadow list
 * of up to 13, and the two lists react differently to a failure. The created and valid bytes in
 * the context record the outcome per profile, and the tests compare them as strings of digits.
 * Assembly goes through a function pointer held with the vertex shaders, which one test replaces
 * to record names and source text and another sets to null.
 */
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "core/config/Settings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/shaders/PixelProfileSources.h"

#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// Tracing is needed only where device calls are counted; the other tests use the default options.
Dx9RendererOptions TracedProfiles() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

// Turns the flag bytes into one digit per profile, so a failed comparison shows at a glance which
// positions differ: character n stands for profile n.
std::string CreatedBytes(const PcRenderContext* context) {
    std::string bytes;
    for (const std::uint8_t b : context->pixelShaders.created)
        bytes += static_cast<char>('0' + b);
    return bytes;
}

// Profiles 0-42: 0 the fixed-function stages, 41 and 42 empty.
constexpr const char* AllMade = "1111111111111111111111111111111111111111100";
// Differs from the string above in the digit at index 13 alone, counted from zero.
constexpr const char* NoProfile13 = "1111111111111011111111111111111111111111100";

// Device start makes and validates every profile; both shadow-map kinds assemble their receivers, and
// depth-texture maps have no profile 13.
TEST(Dx9PixelShaderProfilesTest, DeviceStartMakesEveryProfileOfEitherShadowKind) {
    Dx9RendererFixture fixture(TracedProfiles());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The shadow kind chosen at device start may be either one, so the expected string follows the
    // mode found in the context. The loop below then forces both kinds.
    EXPECT_EQ(CreatedBytes(context), context->shadowMaps.depthTextureMode ? NoProfile13 : AllMade);
    EXPECT_EQ(std::memcmp(context->pixelShaders.valid.data(), context->pixelShaders.created.data(), 43), 0);

    for (const bool depthTextures : {true, false}) {
        context->shadowMaps.depthTextureMode = depthTextures;
        // Emptied after start-up, whose own creations would otherwise be added to the counts
        // below.
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(PixelShaderMgr::CreateProfiles(context)) << depthTextures;
        // A second run released and made them all again.
        EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::CreatePixelShader}).size(),
                  depthTextures ? 39u : 40u);
        EXPECT_EQ(CreatedBytes(context), depthTextures ? NoProfile13 : AllMade);
        EXPECT_EQ(context->pixelShaders.shaders[13] == nullptr, depthTextures);
        ASSERT_TRUE(PixelShaderMgr::ValidateProfiles(context));
        EXPECT_EQ(context->pixelShaders.valid[13], depthTextures ? 0 : 1);
        EXPECT_EQ(context->pixelShaders.valid[28], 1);
        // One more than the creations: profile 0 has no program to create but its fixed-function
        // stages are validated too.
        EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::ValidateDevice}).size(), depthTextures ? 40u : 41u);
    }
    // A search that may only match at position 0 tests how the text begins. The shader version
    // depends on the profile and the shadow kind, and 38 belongs to the main list, so it has no
    // shadow source.
    EXPECT_EQ(ShadowProfileSource(28, true).rfind("ps.1.1\n", 0), 0u);
    EXPECT_EQ(ShadowProfileSource(37, false).rfind("ps_2_0\n", 0), 0u);
    EXPECT_TRUE(ShadowProfileSource(38, false).empty());
}

// Filled by RecordingAssemble. A plain function pointer can carry no state of its own, so the
// records live outside the tests and have to be cleared by whoever uses them.
std::vector<std::string> assembledNames;
std::vector<std::string> assembledTexts;

// Takes the place of D3DAssemble with the same signature, notes the name and the source, and then
// passes the call on, so the programs are still really assembled. The text is copied by its length
// and needs no terminating zero.
HRESULT RecordingAssemble(const void* source, std::size_t length, LPCSTR name,
                          const D3D_SHADER_MACRO* defines, ID3DInclude* include, UINT flags, ID3DBlob** code,
                          ID3DBlob** errors) {
    assembledNames.emplace_back(name ? name : "");
    assembledTexts.emplace_back(static_cast<const char*>(source), length);
    return D3DAssemble(source, length, name, defines, include, flags, code, errors);
}

// The order and source names of the lists, and the water programs' names and text.
TEST(Dx9PixelShaderProfilesTest, ProfilesAreAssembledInTheirOrderUnderTheirNames) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    context->shadowMaps.depthTextureMode = false;
    const pD3DAssemble assemble = context->vertexShaders.assemble;
    // Replaced only after Activate, so the programs made at device start are not recorded. The
    // pixel profiles use this same pointer although it is stored with the vertex shaders.
    context->vertexShaders.assemble = RecordingAssemble;
    ASSERT_TRUE(PixelShaderMgr::CreateProfiles(context));
    std::vector<std::string> expected;
    // The creation order is not numerical: 9, 8, 7 and 2 follow 6, and 10 comes after 15. The
    // numbers in the names are profile numbers, not positions in the list.
    for (const unsigned n :
         {1, 3, 4, 5, 6, 9, 8, 7, 2, 14, 15, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 38, 39, 40})
        expected.push_back("PixelShaderMgr::Profile" + std::to_string(n));
    for (const unsigned n : {11, 12, 13, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37})
        expected.push_back("PixelShaderMgr::ShadowProfile" + std::to_string(n));
    EXPECT_EQ(assembledNames, expected);

    assembledNames.clear();
    assembledTexts.clear();
    // CreateWaterProfile leaves an existing profile alone, so the slot is released and set to null
    // to force a new assembly. The water vertex shader is released below for the same reason.
    context->pixelShaders.shaders[10]->Release();
    context->pixelShaders.shaders[10] = nullptr;
    EXPECT_TRUE(PixelShaderMgr::CreateWaterProfile(context));
    VertexShaderMgr::ReleaseWaterShader(context);
    VertexShaderMgr::CreateWaterShader(context);
    context->vertexShaders.assemble = assemble;
    EXPECT_EQ(assembledNames, (std::vector<std::string>{"PixelShaderMgr::WaterProfile10",
                                                        "VertexShaderMgr::CreateWaterShader"}));
    // Stops the test before the second text is read if fewer than two were recorded.
    ASSERT_EQ(assembledTexts.size(), 2u);
    EXPECT_EQ(assembledTexts[1].rfind("vs_1_1\n\ndcl_position v0\n", 0), 0u);
    EXPECT_EQ(assembledTexts[1].back(), '\n');
    // These vectors outlive the test, so they are emptied for whatever uses them next.
    assembledNames.clear();
    assembledTexts.clear();
}

// A failing main profile leaves the later ones made; a failing shadow receiver stops its list.
TEST(Dx9PixelShaderProfilesTest, FailuresOfTheMainAndTheShadowLists) {
    // The number of the creation call that fails, the digits expected afterwards and the profile
    // that the log must name.
    struct Case {
        unsigned failingCall;
        const char* created;
        const char* logged;
    };
    // The main list makes 1, 3, 4, ... (27 programs), the shadow list 11, 12, 13, 28, 29, ...
    const Case cases[] = {
        {2, "1110111111111111111111111111111111111111100", "profile 3"},
        {31, "1111111111111111111111111111000000000011100", "profile 28"},
        {28, "1111111111100011111111111111000000000011100", "profile 11"},
    };
    for (const Case& c : cases) {
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        context->shadowMaps.depthTextureMode = false;
        fixture.LogText();
        // Armed after Activate, and the calls are counted from here, so the creations made at
        // start do not shift the numbers in the table.
        fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, c.failingCall, E_OUTOFMEMORY);
        EXPECT_FALSE(PixelShaderMgr::CreateProfiles(context)) << c.failingCall;
        fixture.Layer().Recorder().DisarmAll();
        EXPECT_EQ(CreatedBytes(context), c.created) << c.failingCall;
        EXPECT_NE(
            fixture.LogText().find(std::string("render: failed to create required pixel shader ") + c.logged),
            std::string::npos)
            << c.failingCall;
        // With the failure disarmed the same context must manage a full run, so a half-finished
        // set does not block the next attempt.
        ASSERT_TRUE(PixelShaderMgr::CreateProfiles(context));
    }
}

TEST(Dx9PixelShaderProfilesTest, WaterPrograms) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Made at start while water effects are on (the default), and bound.
    ASSERT_NE(context->waterVertexShader, nullptr);
    // Kept for comparison: a second Create must leave the existing shader in place instead of
    // making another one over it.
    IDirect3DVertexShader9* water = context->waterVertexShader;
    VertexShaderMgr::CreateWaterShader(context);
    EXPECT_EQ(context->waterVertexShader, water);
    VertexShaderMgr::ReleaseWaterShader(context);
    // The option is read when the shader is created, so a released shader is not made again while
    // water effects are off.
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = false;
    VertexShaderMgr::CreateWaterShader(context);
    EXPECT_EQ(context->waterVertexShader, nullptr);
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = true;
    VertexShaderMgr::CreateWaterShader(context);
    EXPECT_NE(context->waterVertexShader, nullptr);
    // Switching the option releases and makes it.
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = false;
    // The setting is changed first and applied afterwards; the call compares nothing with the old
    // value here, it is only expected to bring the shader into line with the option.
    EXPECT_TRUE(ApplyVideoSettingChange(1));
    EXPECT_EQ(context->waterVertexShader, nullptr);
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = true;
    EXPECT_TRUE(ApplyVideoSettingChange(1));
    EXPECT_NE(context->waterVertexShader, nullptr);

    // Profile 10 exists already; made again once released.
    EXPECT_TRUE(PixelShaderMgr::CreateWaterProfile(context));
    context->pixelShaders.shaders[10]->Release();
    context->pixelShaders.shaders[10] = nullptr;
    fixture.LogText();
    EXPECT_TRUE(PixelShaderMgr::CreateWaterProfile(context));
    EXPECT_NE(fixture.LogText().find("render: Retail water pixel profile 10 assembled"), std::string::npos);

    context->pixelShaders.shaders[10]->Release();
    context->pixelShaders.shaders[10] = nullptr;
    // Assembly succeeds and the device refuses the program. The logged code 0x8007000E is
    // E_OUTOFMEMORY, the very result injected here.
    fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(PixelShaderMgr::CreateWaterProfile(context));
    fixture.Layer().Recorder().DisarmAll();
    EXPECT_NE(fixture.LogText().find("render: Retail water PS creation failed (0x8007000E)"),
              std::string::npos);

    const pD3DAssemble assemble = context->vertexShaders.assemble;
    // The slot is still empty after the failed creation, so this call has to assemble and meets
    // the null pointer. The logged 0x8007007F is the HRESULT form of the Windows error for a
    // procedure that was not found.
    context->vertexShaders.assemble = nullptr;
    EXPECT_FALSE(PixelShaderMgr::CreateWaterProfile(context));
    context->vertexShaders.assemble = assemble;
    EXPECT_NE(fixture.LogText().find("render: Retail water PS assembly failed: HRESULT 0x8007007F"),
              std::string::npos);
    EXPECT_TRUE(PixelShaderMgr::CreateWaterProfile(context));
}

} // namespace
