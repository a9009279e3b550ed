// The object-shadow module's start: sizes, the shared target of each mode, the skinned and facing
// programs by shader model, and the texts the assembler stand-in accepts.
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/shadows/ObjectShadowState.h"

#include "ObjectShadowScene.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::ObjectShadowScene;
using Karnwick::Testing::TracedRendererOptions;

// Starts the object-shadow module with different sizes, games and shader limits and checks which
// targets and programs exist afterwards. Initialize takes the device and a size, and the results
// are read from the module's global state, which Release empties again. Game 0 gives mask mode and
// game 2 depth mode, each with its own target format and set of programs. The device's shader
// version and constant count then decide which skinned and facing programs are added. The last
// test builds the skinned program texts directly and runs them through the assembler.
TEST(Dx9ObjectShadowProgramsTest, SizeZeroIsOffAndSizesBelowThreeFail) {
    ObjectShadowScene scene(0, 0);
    EXPECT_TRUE(scene.started);
    EXPECT_EQ(ObjectShadows::Device(), nullptr);
    // With a border of one texel on each side, a target of 2 has no texel left to draw into, while
    // a target of 3 keeps 3 - 2 = 1.
    for (const std::uint32_t size : {1u, 2u}) {
        EXPECT_FALSE(ObjectShadows::Initialize(scene.fixture.Device(), size)) << size;
        // A refused start leaves the size at 0, the same as when the shadows are off.
        EXPECT_EQ(ObjectShadows::Size(), 0u);
    }
    EXPECT_FALSE(ObjectShadows::Initialize(nullptr, 128));
    // Earlier refusals do not stand in the way of a later start with a valid size.
    EXPECT_TRUE(ObjectShadows::Initialize(scene.fixture.Device(), 3));
    EXPECT_EQ(ObjectShadows::Size(), 3u);
}

TEST(Dx9ObjectShadowProgramsTest, EachModeMakesItsTargetAndPrograms) {
    struct Case {
        int game;
        D3DFORMAT colour;
        bool depthSurface;
    };
    for (const Case& c : {Case{0, D3DFMT_R5G6B5, false}, Case{2, D3DFMT_R16F, true}}) {
        SCOPED_TRACE(c.game);
        ObjectShadowScene scene(c.game, 64);
        ASSERT_TRUE(scene.started);
        // This refers to the live state and is no copy, so the checks after Release see the
        // emptied members.
        const ObjectShadows::ModuleState& s = ObjectShadows::State();
        EXPECT_EQ(s.depthMode, c.game == 2);
        ASSERT_TRUE(s.shared.texture);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(s.shared.texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.colour);
        EXPECT_EQ(desc.Width, 64u);
        EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        // Mask mode works without a depth surface; depth mode has one of the same width as its
        // colour target.
        EXPECT_EQ(static_cast<bool>(s.shared.depth), c.depthSurface);
        if (c.depthSurface) {
            ASSERT_EQ(s.shared.depth->GetDesc(&desc), D3D_OK);
            EXPECT_EQ(desc.Format, D3DFMT_D16);
            EXPECT_EQ(desc.Width, 64u);
        }
        EXPECT_TRUE(s.castVertex && s.projectVertex && s.castPixel && s.projectPixel);
        // The default adapter has shader model 3 and 256 vertex constants.
        EXPECT_TRUE(s.skinnedUsable);
        EXPECT_TRUE(s.skinnedCapture);
        // Skinned projection belongs to mask mode; in depth mode the facing programs take its
        // place.
        EXPECT_EQ(static_cast<bool>(s.skinnedProjection), c.game == 0);
        EXPECT_EQ(static_cast<bool>(s.skinnedFacing), c.game == 2);
        EXPECT_EQ(static_cast<bool>(s.projectFacingVertex), c.game == 2);
        EXPECT_EQ(static_cast<bool>(s.projectFacingPixel), c.game == 2);
        ObjectShadows::Release();
        EXPECT_FALSE(s.shared.texture);
        EXPECT_FALSE(s.castVertex);
        EXPECT_FALSE(s.skinnedUsable);
    }
}

TEST(Dx9ObjectShadowProgramsTest, ShaderModelTwoInDepthModeSkinsTheCaptureWithoutFacingPrograms) {
    struct Case {
        const char* name;
        DWORD vertexShader;
        DWORD constants;
        bool usable;
        bool capture;
    };
    // The second case has the higher shader model and is still refused, since 255 constants are
    // one short of the 256 that skinning needs.
    const Case cases[] = {
        {"model 2", D3DVS_VERSION(2, 0), 256, true, true},
        {"few constants", D3DVS_VERSION(3, 0), 255, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9RendererOptions options = TracedRendererOptions();
        options.profile.caps.VertexShaderVersion = c.vertexShader;
        // Pixel shaders stay at model 2 in both cases, and neither gets facing programs.
        options.profile.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
        options.profile.caps.MaxVertexShaderConst = c.constants;
        ObjectShadowScene scene(2, 64, options);
        // Missing skinned programs do not make the start fail.
        ASSERT_TRUE(scene.started);
        const ObjectShadows::ModuleState& s = ObjectShadows::State();
        EXPECT_EQ(s.skinnedUsable, c.usable);
        EXPECT_EQ(static_cast<bool>(s.skinnedCapture), c.capture);
        EXPECT_FALSE(s.skinnedFacing);
        EXPECT_FALSE(s.projectFacingVertex);
        EXPECT_FALSE(s.projectFacingPixel);
    }
}

TEST(Dx9ObjectShadowProgramsTest, SkinnedTextsDeclareOutputsOnlyOnModelThreeAndAssemble) {
    struct Case {
        bool depth;
        bool projection;
        const char* version;
        const char* tail;
    };
    // Only the combination of depth and projection is written for vs_3_0, which needs declared
    // outputs (o1, o3); the others write to oPos or oT registers.
    const Case cases[] = {
        {false, false, "vs_2_0", "mov oPos, r8\n"},
        {false, true, "vs_2_0", "mov oT0, r0\n"},
        {true, false, "vs_2_0", "mov oT1, r8\n"},
        {true, true, "vs_3_0", "mov o3.xyz, r4\n"},
    };
    for (const Case& c : cases) {
        const std::string text = ObjectShadows::BuildSkinnedProgramText(c.depth, c.projection);
        SCOPED_TRACE(text);
        // Searching backwards from position 0 can match only there, so this asks whether the text
        // starts with the version.
        EXPECT_EQ(text.rfind(c.version, 0), 0u);
        EXPECT_EQ(text.find("dcl_texcoord0 o1.xy") != std::string::npos, c.projection && c.depth);
        EXPECT_EQ(text.find("dcl_texcoord v3") != std::string::npos, c.depth);
        EXPECT_NE(text.find("mad r11, v1.z, c[a0.x + 10], r11"), std::string::npos);
        // The tail is the last instruction. The text must be at least as long as the tail, or the
        // subtraction would wrap and substr would throw.
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail);
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        const HRESULT result =
            D3DAssemble(text.data(), text.size(), "ObjectShadows", nullptr, nullptr, 0, &code, &errors);
        // The message is copied by its stated length before the blob is released below.
        const std::string message = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                                         errors->GetBufferSize())
                                           : "";
        EXPECT_EQ(result, D3D_OK) << message;
        if (code)
            code->Release();
        if (errors)
            errors->Release();
    }
}

} // namespace
