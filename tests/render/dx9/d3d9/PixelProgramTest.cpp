// ps.1.1 programs run by the device: each case the instruction or modifier the renderer's texts use,
// once, over a quad of pre-transformed vertices with 1 x 1 textures on stages 0-3 and colours worked out
// by hand (8-bit values: 0x40 = 0.251, 0x80 = 0.502, 0xC0 = 0.753, 0xFF = 1). The target starts black.
#include "support/AssembledProgram.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pixel_program_test {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadBackBuffer;
using Karnwick::Testing::TestImage;

struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float t[4][4]; // four sets of four components
};

struct Case {
    const char* name;
    const char* text;
    std::array<D3DCOLOR, 4> texels;
    D3DCOLOR diffuse = 0xFFFFFFFF;
    D3DCOLOR specular = 0xFF000000;
    std::function<void(IDirect3DDevice9*, QuadVertex&)> setup;
    D3DCOLOR expected;
    std::uint32_t tolerance = 1;
};

void Constant(IDirect3DDevice9* d, UINT reg, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    EXPECT_EQ(d->SetPixelShaderConstantF(reg, value, 1), D3D_OK);
}

const std::vector<Case> Cases = {
    {"tex-mov", "ps.1.1\ntex t0\nmov r0, t0\n", {0xFF336699}, 0xFFFFFFFF, 0xFF000000, nullptr, 0xFF336699},
    // Profile 1: rgb = 2 v0 t0 with the alpha co-issued: 2 x 0.502 x 0.251 = 0.252.
    {"mul-x2-coissue", "ps.1.1\ntex t0\nmul_x2 r0.rgb, v0, t0\n+mul r0.a, v0, t0\n", {0x80404040}, 0xFF808080,
     0xFF000000, nullptr, 0x80404040},
    // mul_x2 saturates nothing, but the result is clamped at output: 2 x 1 x 0.753 -> 1.
    {"x2-clamped", "ps.1.1\ntex t0\nmul_x2 r0, v0, t0\n", {0xC0C0C0C0}, 0xFFFFFFFF, 0xFF000000, nullptr, 0xFFFFFFFF},
    // Profile 6's lrp: mix(t0.a, t1, t0) with t0.a = 0.251: red 0.251 x 1 + 0.749 x 0; alpha 0.251 + 0.749 x 0.251.
    {"lrp-alpha-replicate", "ps.1.1\ntex t0\ntex t1\nlrp r0, t0.a, t1, t0\n", {0x40000000, 0xFFFF0000}, 0xFFFFFFFF,
     0xFF000000, nullptr, 0x70400000},
    // Profile 24: t0 c0 + (t0 - c0) with t0 = 0.502, c0 = 0.251: 0.126 + 0.251 = 0.377.
    {"sub-mad", "ps.1.1\ntex t0\nsub r1, t0, c0\nmad r0, t0, c0, r1\n", {0x80808080}, 0xFFFFFFFF, 0xFF000000,
     [](IDirect3DDevice9* d, QuadVertex&) { Constant(d, 0, 0.251f, 0.251f, 0.251f, 0.251f); }, 0x60606060},
    // Profile 25: t0 + 2 (t0 c0 + c1) through add: 0.251 + 2 (0.251 x 0.5 + 0.1) = 0.702.
    {"add", "ps.1.1\ntex t0\nmad r1, t0, c0, c1\nadd r1, r1, r1\nadd r0, t0, r1\n", {0x40404040}, 0xFFFFFFFF,
     0xFF000000, [](IDirect3DDevice9* d, QuadVertex&) {
         Constant(d, 0, 0.5f, 0.5f, 0.5f, 0.5f);
         Constant(d, 1, 0.1f, 0.1f, 0.1f, 0.1f);
     }, 0xB3B3B3B3},
    // Profile 27: t0 + bx2(c0), c0 = 0.625: 0.251 + 0.25 = 0.501; alpha t0.a.
    {"bx2-constant", "ps.1.1\ntex t0\nadd r0.rgb, t0, c0_bx2\n+mov r0.a, t0\n", {0xFF404040}, 0xFFFFFFFF, 0xFF000000,
     [](IDirect3DDevice9* d, QuadVertex&) { Constant(d, 0, 0.625f, 0.625f, 0.625f, 1); }, 0xFF808080},
    // Profile 16: d = bx2(t1) . texcoord t2 with t1 = (1, 0.5, 0.5) -> (1, 0, 0), t2 = (0.5, 0, 0): d = 0.5;
    // rgb = 2 (d v0) t0 = 2 x 0.5 x 1 x 0.753.
    {"dp3-bx2-texcoord", "ps.1.1\ntex t0\ntex t1\ntexcoord t2\ndp3 r0, t1_bx2, t2\nmul r0, r0, v0\nmul_x2 r0.rgb, r0, t0\n+mov r0.a, t0\n",
     {0xFFC0C0C0, 0xFFFF8080}, 0xFFFFFFFF, 0xFF000000, [](IDirect3DDevice9*, QuadVertex& v) {
         v.t[2][0] = 0.5f;
     }, 0xFFC0C0C0, 2},
    // Profile 18: t3 sampled at (t2 . bx2(t1), t3 . bx2(t1)): the 1 x 1 texture of stage 3 wherever.
    {"texm3x2", "ps.1.1\ntex t0\ntex t1\ntexm3x2pad t2, t1_bx2\ntexm3x2tex t3, t1_bx2\nmul_x2 r0.rgb, t3, v0\n+mov r0.a, t0\n",
     {0xFF000000, 0xFFFF8080, 0, 0xFF204060}, 0xFF808080, 0xFF000000, nullptr, 0xFF204060},
    // Profile 23: t1 read at (t0.g, t0.b); mix(c0.a, t1, t0) with c0.a = 1.
    {"texreg2gb", "ps.1.1\ntex t0\ntexreg2gb t1, t0\nlrp r0, c0.a, t1, t0\n", {0xFF000000, 0xFF00FF00}, 0xFFFFFFFF,
     0xFF000000, [](IDirect3DDevice9* d, QuadVertex&) { Constant(d, 0, 0, 0, 0, 1); }, 0xFF00FF00},
    // Profile 38: t1 at its coordinates moved by t0 through the bump matrix; rgb = t1, a = v0.a.
    {"texbem", "ps.1.1\ntex t0\ntexbem t1, t0\nmov r0.rgb, t1\n+mov r0.a, v0\n", {0xFF808080, 0xFF123456}, 0x80FFFFFF,
     0xFF000000, nullptr, 0x80123456},
    // The shadow term: lrp r1.a, c0.a, 1 - t1.b, t2.b; add_sat with t1.b; then into rgb.
    // t1.b = 0.251, c0.a = 0.5, t2.b (texcoord) = 0.5: 0.5 x 0.749 + 0.5 x 0.5 = 0.625; + 0.251 = 0.876.
    {"complement-add-sat", "ps.1.1\ntex t0\ntex t1\ntexcoord t2\nlrp r1.a, c0.a, 1-t1.b, t2.b\nadd_sat r1.a, r1.a, t1.b\nmov r0.rgb, r1.a\n+mov r0.a, t0\n",
     {0xFF000000, 0xFF000040}, 0xFFFFFFFF, 0xFF000000, [](IDirect3DDevice9* d, QuadVertex& v) {
         Constant(d, 0, 0, 0, 0, 0.5f);
         v.t[2][2] = 0.5f;
     }, 0xFFDFDFDF, 2},
    // The water program: def constants, lrp_sat and the specular colour's factor through texcoord.
    {"def-lrp-sat", "ps.1.1\ndef c1, 0, 0, 0, 0.5\ntex t0\nlrp_sat r0, c1.a, t0, v1\n", {0xFFFF0000}, 0xFFFFFFFF,
     0xFF0000FF, nullptr, 0xFF800080},
};

IDirect3DTexture9* Texel(IDirect3DDevice9* d, D3DCOLOR colour) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    std::memcpy(locked.pBits, &colour, 4);
    texture->UnlockRect(0);
    return texture;
}

IDirect3DPixelShader9* Program(IDirect3DDevice9* d, const char* text) {
    const Karnwick::Testing::AssembledProgram code = Karnwick::Testing::AssembleForTest(text);
    if (!code)
        return nullptr;
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(d->CreatePixelShader(code.Words(), &shader), D3D_OK);
    EXPECT_NE(shader->Machine(), nullptr) << shader->MachineProblem();
    return shader;
}

void DrawQuad(IDirect3DDevice9* d, QuadVertex base) {
    QuadVertex quad[4];
    const float corners[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {63.5f, 47.5f}, {-0.5f, 47.5f}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = base;
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
    }
    // Four sets of four components: format bits 2 for each set.
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX4 | 0xAAu << 16);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex)), D3D_OK);
}

TEST(PixelProgramTest, EachInstructionAndModifierGivesItsColour) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        std::vector<IDirect3DTexture9*> textures;
        for (DWORD s = 0; s < 4; ++s)
            if (c.texels[s]) {
                textures.push_back(Texel(d, c.texels[s]));
                d->SetTexture(s, textures.back());
            }
        // texbem's matrix: u moves by 0.5 t0.r (signed) - the 1 x 1 texture reads the same anywhere.
        const float half = 0.5f;
        DWORD bits;
        std::memcpy(&bits, &half, 4);
        d->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, bits);
        QuadVertex base{};
        base.z = 0.5f;
        base.rhw = 1.0f;
        base.diffuse = c.diffuse;
        base.specular = c.specular;
        if (c.setup)
            c.setup(d, base);
        IDirect3DPixelShader9* shader = Program(d, c.text);
        d->SetPixelShader(shader);
        DrawQuad(d, base);
        d->SetPixelShader(nullptr);
        for (DWORD s = 0; s < 4; ++s)
            d->SetTexture(s, nullptr);
        if (shader)
            shader->Release();
        for (IDirect3DTexture9* t : textures)
            t->Release();
        EXPECT_EQ(d->EndScene(), D3D_OK);
        const TestImage image = ReadBackBuffer(*d);
        EXPECT_TRUE(PixelIs(image, 20, 20, c.expected, c.tolerance));
        EXPECT_EQ(d->Counters().rasterised, 1u) << d->LastUnrasterisedReason();
    }
}

// A depth-compare sample: with a D16 depth texture on stage 1 (a profile that offers them), tex t1 with
// projected coordinates gives 1 where the fragment's depth (z / w) is not behind the stored 0.5, else 0.
TEST(PixelProgramTest, DepthTexturesGiveCompareSamples) {
    Dx9DeviceOptions options;
    options.profile.vendorId = 0x10DE;
    options.profile.formats.push_back({D3DRTYPE_TEXTURE, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL});
    Dx9DeviceFixture fixture(options);
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* depth = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, &depth, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(depth->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* previous = nullptr;
    d->GetDepthStencilSurface(&previous);
    // The depth texture cleared to 0.5 through its surface.
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->SetDepthStencilSurface(surface);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    d->SetDepthStencilSurface(previous);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DPixelShader9* shader = Program(d, "ps.1.1\ntex t1\nmov r0, t1\n");
    d->SetPixelShader(shader);
    d->SetTexture(1, depth);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    QuadVertex nearer{};
    nearer.rhw = 1.0f;
    nearer.diffuse = 0xFFFFFFFF;
    // (u, v, z, w) = (1, 1, 0.8, 2): (0.5, 0.5) at depth 0.4, in front of 0.5.
    nearer.t[1][0] = 1.0f;
    nearer.t[1][1] = 1.0f;
    nearer.t[1][2] = 0.8f;
    nearer.t[1][3] = 2.0f;
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    const RECT left{0, 0, 32, 48};
    d->SetScissorRect(&left);
    DrawQuad(d, nearer);
    QuadVertex farther = nearer;
    farther.t[1][2] = 1.2f; // depth 0.6, behind
    const RECT right{32, 0, 64, 48};
    d->SetScissorRect(&right);
    DrawQuad(d, farther);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    d->SetPixelShader(nullptr);
    d->SetTexture(1, nullptr);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    shader->Release();
    surface->Release();
    previous->Release();
    depth->Release();
    const TestImage image = ReadBackBuffer(*d);
    EXPECT_TRUE(PixelIs(image, 16, 24, 0xFFFFFFFF));
    EXPECT_TRUE(PixelIs(image, 48, 24, 0x00000000));
    EXPECT_EQ(d->Counters().rasterised, 2u) << d->LastUnrasterisedReason();
}

} // namespace pixel_program_test
