/*
 * Checks what ApplyTextureStages sends to the device for a given render-mode record and set of
 * draw flags. The record holds the texture choice, a word of mode bits and a mask of dirty groups;
 * a call sends the groups that are marked and then clears the mask. Depth test and culling come
 * from the draw flags instead and are sent when those change. The tests write the record directly,
 * apply it and read the resulting states back from the device through small helpers. They put the
 * record, and the filtering setting where they change it, back to a neutral or saved value before
 * they finish.
 */
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/BlendModes.h"

#include "core/config/Settings.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// Asks the device itself rather than the renderer's own record, so a state that was noted but not
// sent would be noticed. A failed query leaves zero.
DWORD RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

DWORD StageState(IDirect3DDevice9* device, D3DTEXTURESTAGESTATETYPE state) {
    DWORD value = 0;
    device->GetTextureStageState(0, state, &value);
    return value;
}

DWORD SamplerState(IDirect3DDevice9* device, D3DSAMPLERSTATETYPE state) {
    DWORD value = 0;
    device->GetSamplerState(0, state, &value);
    return value;
}

// GetTexture adds a reference, which is released at once. The result serves only for comparing
// pointers; the test that made the texture still owns it.
IDirect3DBaseTexture9* StageTexture(IDirect3DDevice9* device) {
    IDirect3DBaseTexture9* texture = nullptr;
    device->GetTexture(0, &texture);
    if (texture)
        texture->Release();
    return texture;
}

struct StageCase {
    const char* name;
    std::int32_t selector;
    bool useOverride;
    // An index into the array of expected pointers built inside the loop, since the textures do
    // not exist yet when the table is written.
    int expected; // 0 none, 1 current, 2 override, 3 shadow map 1
    DWORD colourOp;
    DWORD alphaOp;
};

// The stage-0 texture and operations by selector and override.
TEST(TextureStagesTest, StageZeroTextureAndOperations) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    IDirect3DDevice9* device = context->device;
    IDirect3DTexture9* textures[3] = {};
    for (auto*& texture : textures)
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
    // The three textures play separate parts: 0 is the current one, 1 the override and 2 shadow
    // map 1. Being different objects, they show by pointer alone which source was chosen.
    context->renderMode.currentTexture = textures[0];
    context->shadowMaps.textures[1] = textures[2];
    const StageCase cases[] = {
        {"selector -1", -1, false, 0, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2},
        {"selector -5", -5, false, 0, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"selector 0", 0, false, 1, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"shadow map 1", ShadowMapSelector1, false, 3, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"override with -1", -1, true, 2, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        context->renderMode.textureSelector = c.selector;
        // Set on every turn, null included, so the override of one case cannot carry over into the
        // next.
        context->renderMode.textureOverride = c.useOverride ? textures[1] : nullptr;
        PcRenderContext::ApplyTextureStages(context, 0);
        IDirect3DBaseTexture9* const expected[] = {nullptr, textures[0], textures[1], textures[2]};
        EXPECT_EQ(StageTexture(device), expected[c.expected]);
        EXPECT_EQ(StageState(device, D3DTSS_COLOROP), c.colourOp);
        EXPECT_EQ(StageState(device, D3DTSS_ALPHAOP), c.alphaOp);
    }
    // The stage and the context let go of the textures before they are released, so no pointer to
    // a destroyed texture stays behind for the renderer's shutdown.
    DeviceState::SetTexture(device, 0, nullptr);
    context->renderMode.currentTexture = context->renderMode.textureOverride = nullptr;
    context->shadowMaps.textures[1] = nullptr;
    for (auto* texture : textures)
        texture->Release();
}

// The groups of the render-mode word, each from an all-dirty record.
TEST(TextureStagesTest, DirtyGroupsFollowTheWord) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    IDirect3DDevice9* device = context->device;
    RenderModeState& mode = context->renderMode;
    // The setting is global, so the value found here is put back after the filter loop for the
    // sake of later tests.
    const std::int32_t filtering = Engine::Config::CurrentSettings().video.filtering;

    mode.word = RenderModeBits::WrapU;
    // Marks the groups dirty by hand, because writing the word directly does not mark anything.
    mode.dirtyGroups = 0xFFFFFFFF;
    PcRenderContext::ApplyTextureStages(context, DrawFlag::DepthTest | DrawFlag::OtherWinding);
    EXPECT_EQ(SamplerState(device, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP});
    EXPECT_EQ(SamplerState(device, D3DSAMP_ADDRESSV), DWORD{D3DTADDRESS_CLAMP});
    // Without the Filtered bit the texture is point sampled whatever the filtering setting says;
    // the loop below covers the setting.
    EXPECT_EQ(SamplerState(device, D3DSAMP_MINFILTER), DWORD{D3DTEXF_POINT});
    EXPECT_EQ(SamplerState(device, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_LINEAR});
    // 7 is the sum of the red, green and blue write bits 1, 2 and 4; alpha, bit 8, is left out.
    EXPECT_EQ(RenderState(device, D3DRS_COLORWRITEENABLE), 7u);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHATESTENABLE), DWORD{FALSE});
    EXPECT_EQ(RenderState(device, D3DRS_ZWRITEENABLE), DWORD{TRUE});
    EXPECT_EQ(RenderState(device, D3DRS_ZENABLE), DWORD{TRUE});
    EXPECT_EQ(RenderState(device, D3DRS_CULLMODE), DWORD{D3DCULL_CCW});
    EXPECT_EQ(mode.dirtyGroups, 0u);

    const std::int32_t levels[] = {2, 1, 0};
    // Magnification filter and mip filter for each level: 2 is linear in both, 1 picks the nearest
    // mip level and 0 is point sampling throughout.
    const DWORD filters[][2] = {
        {D3DTEXF_LINEAR, D3DTEXF_LINEAR}, {D3DTEXF_LINEAR, D3DTEXF_POINT}, {D3DTEXF_POINT, D3DTEXF_POINT}};
    for (int i = 0; i < 3; ++i) {
        Engine::Config::CurrentSettings().video.filtering = levels[i];
        mode.word = RenderModeBits::Filtered;
        // Marking the sampler group alone is enough for a new filter to be sent. The mark is
        // needed on each turn, as the previous call cleared it and a changed setting does not set
        // it.
        mode.dirtyGroups = DirtyGroup::Sampler;
        PcRenderContext::ApplyTextureStages(context, 0);
        EXPECT_EQ(SamplerState(device, D3DSAMP_MAGFILTER), filters[i][0]) << levels[i];
        EXPECT_EQ(SamplerState(device, D3DSAMP_MIPFILTER), filters[i][1]) << levels[i];
    }
    Engine::Config::CurrentSettings().video.filtering = filtering;

    mode.word = RenderModeBits::AlphaTest | RenderModeBits::AlphaTestBelow | RenderModeBits::AlphaCapableA |
                RenderModeBits::NoDepthWrite | 0x4000;
    mode.alphaReference = 0x40;
    mode.alphaWriteAllowed = true;
    mode.colour = 0x11223344;
    mode.depthBias = 0.5f;
    mode.dirtyGroups = 0xFFFFFFFF;
    PcRenderContext::ApplyTextureStages(context, DrawFlag::NoCulling);
    // 15 adds the alpha bit, 8, to the 7 seen before, now that the word carries an alpha-capable
    // bit and alpha writing is allowed.
    EXPECT_EQ(RenderState(device, D3DRS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHATESTENABLE), DWORD{TRUE});
    EXPECT_EQ(RenderState(device, D3DRS_ALPHAFUNC), DWORD{D3DCMP_LESS});
    EXPECT_EQ(RenderState(device, D3DRS_ALPHAREF), 0x40u);
    EXPECT_EQ(RenderState(device, D3DRS_ZWRITEENABLE), DWORD{FALSE});
    EXPECT_EQ(RenderState(device, D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
    // The draw flags no longer contain DepthTest, so the depth test enabled by the first call is
    // turned off again.
    EXPECT_EQ(RenderState(device, D3DRS_ZENABLE), DWORD{FALSE});
    EXPECT_EQ(StageState(device, D3DTSS_COLORARG2), D3DTA_TFACTOR);
    // 0x11223344 becomes 0x11443322: alpha 0x11 and green 0x33 stay in place while the outer
    // colour bytes change sides.
    EXPECT_EQ(RenderState(device, D3DRS_TEXTUREFACTOR), 0x11443322u) << "red and blue exchanged";
    float bias = 0;
    const DWORD bits = RenderState(device, D3DRS_DEPTHBIAS);
    // Direct3D 9 takes the depth bias as the bits of a float in a DWORD. Copying the bytes
    // recovers the number, where a cast would convert the bit pattern as an integer.
    std::memcpy(&bias, &bits, 4);
    EXPECT_EQ(bias, 0.5f);

    // The colour-write override: its own mask, alpha testing off and bit 4 cleared.
    mode.colourWriteOverride = true;
    mode.colourWriteAlpha = true;
    mode.dirtyGroups = DirtyGroup::AlphaTest;
    PcRenderContext::ApplyTextureStages(context, DrawFlag::NoCulling);
    // Only the alpha bit is left, because colourWriteAlpha is the one channel switched on. The
    // alpha-test group carries the write mask as well, so marking it alone was enough.
    EXPECT_EQ(RenderState(device, D3DRS_COLORWRITEENABLE), 8u);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHATESTENABLE), DWORD{FALSE});
    // The bit is cleared in the record itself, not just on the device, so alpha testing stays off
    // on later calls until the word is set again.
    EXPECT_EQ(mode.word & RenderModeBits::AlphaTest, 0u);
    // The mode is a reference into the context, so this resets the renderer's own record.
    mode = RenderModeState{};
}

// Equal draw flags send depth test and culling once; apply disabled stops after the stage-0 texture.
TEST(TextureStagesTest, EqualDrawFlagsAreSentOnce) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    {
        StateScope scope(context->device); // every call reaches the device
        fixture.Layer().Recorder().ClearTrace();
        PcRenderContext::ApplyTextureStages(context, DrawFlag::DepthTest);
        PcRenderContext::ApplyTextureStages(context, DrawFlag::DepthTest);
        // Each comparison yields 0 or 1, so the sums count how often either state was sent. The
        // first argument of SetRenderState is the state being set.
        std::size_t depth = 0, culling = 0;
        for (const auto& entry : Only(fixture.Layer().Trace(), {Method::SetRenderState})) {
            depth += entry.args.values[0] == D3DRS_ZENABLE;
            culling += entry.args.values[0] == D3DRS_CULLMODE;
        }
        EXPECT_EQ(depth, 1u);
        EXPECT_EQ(culling, 1u);

        // With applying disabled the dirty mask must survive untouched, so the changes stay
        // pending and can be sent once applying is enabled again.
        context->renderMode.applyEnabled = 0;
        context->renderMode.dirtyGroups = 0xFFFFFFFF;
        fixture.Layer().Recorder().ClearTrace();
        PcRenderContext::ApplyTextureStages(context, DrawFlag::FogAllowed);
        EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::SetRenderState, Method::SetSamplerState}).empty());
        EXPECT_EQ(context->renderMode.dirtyGroups, 0xFFFFFFFFu);
        context->renderMode = RenderModeState{};
    }
}

TEST(TextureStagesTest, BlendFactors) {
    EXPECT_EQ(BlendFactorToD3D(0), D3DBLEND_ZERO);
    // Factor 8 maps to the destination colour, while its neighbour 9 gives zero just as factor 0
    // does.
    EXPECT_EQ(BlendFactorToD3D(8), D3DBLEND_DESTCOLOR);
    EXPECT_EQ(BlendFactorToD3D(9), D3DBLEND_ZERO);
    EXPECT_EQ(BlendModeFactors[3].source, 1);
    EXPECT_EQ(BlendModeFactors[3].destination, 1);
    // The same factor 8 that BlendFactorToD3D turns into D3DBLEND_DESTCOLOR above.
    EXPECT_EQ(BlendModeFactors[14].source, 8);
}

} // namespace
