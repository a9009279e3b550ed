// Vertex programs run by the device: each case a tiny program and its triangles drawn into the 64 x 48
// back buffer, with the pixels worked out by hand. Clip space maps to pixels as x = 32 + 32 x,
// y = 24 - 24 y; stage 0 passes the vertex colour on, so a pixel shows oD0.
#include "support/AssembledProgram.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vertex_program_test {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadBackBuffer;
using Karnwick::Testing::TestImage;

// Cases expect this opaque black where a shape must not reach, since the target is cleared to it
// before each draw.
constexpr D3DCOLOR Black = 0xFF000000u;

// Position (float4), normal, colour, one coordinate set, blend indices: 44 bytes.
struct Vertex {
    // The defaults let a case set just what it tests: w = 1 leaves positions unchanged by the
    // divide, the normal points along +z, and the colour is opaque white.
    float x = 0, y = 0, z = 0, w = 1;
    float nx = 0, ny = 0, nz = 1;
    D3DCOLOR colour = 0xFFFFFFFF;
    float u = 0, v = 0;
    std::uint8_t bones[4] = {0, 0, 0, 0};
};

// The offsets repeat the layout of Vertex by hand: 16 bytes of position, 12 of normal, 4 of
// colour, 8 of coordinates, 4 of indices. A field added or moved there needs its offset changed
// here, while the stride follows by itself through sizeof(Vertex) in Draw.
const D3DVERTEXELEMENT9 VertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 40, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    D3DDECL_END,
};

// The objects a case made, released before the device goes.
struct Kept {
    std::vector<IUnknown*> objects;
    // Takes over the reference that the create call gave and hands the same pointer back, so the
    // call can wrap an argument. A null pointer must not be kept, because the destructor calls
    // Release on every entry.
    template <class T> T* Keep(T* object) {
        objects.push_back(object);
        return object;
    }
    // Releases in reverse order of creation. The device must still exist here, so a Kept has to be
    // declared in a scope that ends before its fixture does.
    ~Kept() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
    }
};

// Returns null when the text does not assemble, and Use then binds no program at all. The checks
// are EXPECTs because gtest's ASSERT macros need a function returning void.
IDirect3DVertexShader9* Program(IDirect3DDevice9* d, Kept& kept, const char* text) {
    const Karnwick::Testing::AssembledProgram code = Karnwick::Testing::AssembleForTest(text);
    if (!code)
        return nullptr;
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(d->CreateVertexShader(code.Words(), &shader), D3D_OK);
    // Creation succeeds even for a program the device cannot run, so its D3D_OK is not enough; a
    // null Machine is the sign, and MachineProblem goes into the failure message.
    EXPECT_NE(shader->Machine(), nullptr) << shader->MachineProblem();
    return kept.Keep(shader);
}

// Binds the program with the 44-byte declaration and stage 0 passing the vertex colour.
void Use(IDirect3DDevice9* d, Kept& kept, const char* text) {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // A failed ASSERT leaves Use alone, not the case that called it, which goes on to its
    // constants and its draw.
    ASSERT_EQ(d->CreateVertexDeclaration(VertexElements, &declaration), D3D_OK);
    d->SetVertexDeclaration(kept.Keep(declaration));
    d->SetVertexShader(Program(d, kept, text));
    // SELECTARG1 copies its first argument without combining it with a second, so the pixel holds
    // exactly what the program wrote to oD0.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

void Constant(IDirect3DDevice9* d, UINT reg, float x, float y, float z, float w) {
    // The count passed below is one register, that is these four floats; a matrix therefore takes
    // one call a row.
    const float value[4] = {x, y, z, w};
    EXPECT_EQ(d->SetVertexShaderConstantF(reg, value, 1), D3D_OK);
}

// Two triangles of the square [left, right] x [bottom, top] in clip space, clockwise on screen.
std::vector<Vertex> Square(float left, float bottom, float right, float top, Vertex base = {}) {
    std::vector<Vertex> out;
    // The triangles share the diagonal from top left to bottom right. Both start at the top left
    // corner, which keeps the same winding for the pair.
    const float corners[6][2] = {{left, top}, {right, top}, {right, bottom}, {left, top}, {right, bottom}, {left, bottom}};
    for (const auto& c : corners) {
        // Normal, colour, coordinates and blend indices come from base, and so does z; x, y and w
        // are overwritten, so a w set in base has no effect.
        Vertex v = base;
        v.x = c[0];
        v.y = c[1];
        v.z = base.z;
        v.w = 1.0f;
        out.push_back(v);
    }
    return out;
}

void Draw(IDirect3DDevice9* d, const std::vector<Vertex>& vertices) {
    // The count is in triangles, three vertices each: the six of a Square give 2. The division
    // drops an incomplete last triangle.
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                 sizeof(Vertex)),
              D3D_OK);
}

// Makes a 2 x 2 texture with red and green in the top row, blue and white in the bottom row, and
// turns stage 0 from the vertex colour to the texture. It must come after Use, which sets both
// stage arguments back to diffuse.
IDirect3DTexture9* FourTexels(IDirect3DDevice9* d, Kept& kept) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    const std::uint32_t rows[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    // Rows are copied one at a time, 8 bytes for two texels, because the locked pitch may be wider
    // than that.
    for (int r = 0; r < 2; ++r)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + r * locked.Pitch, rows[r], 8);
    texture->UnlockRect(0);
    // Point sampling gives each quadrant of the square one flat texel colour; a linear filter
    // would blend neighbours and the probes would no longer match exactly.
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    return kept.Keep(texture);
}

// Two triangles: left clockwise on screen, right its mirror image (counter-clockwise).
std::vector<Vertex> MirroredPair() {
    // The left triangle covers pixels from x = 6.4 to 25.6 and y = 12 to 36, the right one the
    // same area mirrored about x = 32. Probes at x = 10 and x = 54 thus fall inside one triangle
    // each. The other fields of Vertex keep their defaults.
    return {{-0.8f, -0.5f, 0, 1}, {-0.8f, 0.5f, 0, 1}, {-0.2f, -0.5f, 0, 1},
            {0.8f, -0.5f, 0, 1},  {0.8f, 0.5f, 0, 1},  {0.2f, -0.5f, 0, 1}};
}

// A pixel of the back buffer and the colour it must show. The cases leave tolerance at zero.
struct Probe {
    UINT x, y;
    D3DCOLOR colour;
    std::uint32_t tolerance = 0;
};

// One row of the table. The name goes into the failure trace and into the name of the written
// image, so it should suit a file name. The draw function runs inside an open scene, and the
// probes are checked after the scene has ended.
struct Case {
    const char* name;
    std::function<void(IDirect3DDevice9*, Kept&)> draw;
    std::vector<Probe> probes;
};

// Each dp4 makes one component of oPos from one register, so c0 to c3 hold the rows of the matrix
// and a translation would sit in their w. The colour is taken from c4 and not from the vertex.
constexpr const char* Transform = "vs_1_1\ndcl_position v0\n"
                                  "dp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\n"
                                  "mov oD0, c4\n";

// The matrix of c0-c3 scaling x and y by a half, one row a register as the generated programs keep it.
void HalfScale(IDirect3DDevice9* d) {
    Constant(d, 0, 0.5f, 0, 0, 0);
    Constant(d, 1, 0, 0.5f, 0, 0);
    Constant(d, 2, 0, 0, 1, 0);
    // This row passes w = 1 through. Were w halved as well, the divide would cancel the scaling
    // and the square would fill the screen again.
    Constant(d, 3, 0, 0, 0, 1);
}

const std::vector<Case> Cases = {
    {"transform-by-c0-c3",
     [](IDirect3DDevice9* d, Kept& kept) {
         Use(d, kept, Transform);
         HalfScale(d);
         // Opaque green, which the program copies to oD0.
         Constant(d, 4, 0, 1, 0, 1);
         Draw(d, Square(-1, -1, 1, 1));
     },
     // The screen-filling square shrinks to pixels 16..48 x 12..36.
     {{32, 24, 0xFF00FF00}, {20, 14, 0xFF00FF00}, {10, 24, Black}, {52, 24, Black}, {32, 6, Black}, {32, 42, Black}}},
    {"light-term-dp3-max-mul",
     [](IDirect3DDevice9* d, Kept& kept) {
         // The dot product of normal and light lands in r0.x, max raises negative results to c1.x,
         // and the rest scales the light colour. Alpha needs its own mov because the mul writes
         // xyz alone.
         Use(d, kept, "vs_1_1\ndcl_position v0\ndcl_normal v2\nmov oPos, v0\n"
                      "dp3 r0.x, v2, c0\nmax r0.x, r0.x, c1.x\nmul oD0.xyz, c2, r0.x\nmov oD0.w, c2.w\n");
         // The light vector points along +z, the same way as the default normal, so the untouched
         // vertex gets the full term of 1.
         Constant(d, 0, 0, 0, 1, 0);
         Constant(d, 1, 0, 0, 0, 0);
         Constant(d, 2, 1.0f, 0.5f, 0.25f, 1.0f);
         Vertex facing;
         // In bytes 127.5 becomes 128 (0x80) and 63.75 becomes 64 (0x40), hence the probe
         // 0xFFFF8040.
         Draw(d, Square(-1, -1, -0.34f, 1, facing)); // N . L = 1: (255, 127.5, 63.75)
         Vertex tilted;
         // (0, 0.6, 0.8) still has length 1, so the dot product with the light is the plain 0.8,
         // and the bytes 204, 102, 51 are 0xCC, 0x66, 0x33.
         tilted.ny = 0.6f;
         tilted.nz = 0.8f;
         // The small gaps between -0.34 and -0.33, and between 0.33 and 0.34, keep the three
         // squares from overlapping, so each probe belongs to one normal.
         Draw(d, Square(-0.33f, -1, 0.33f, 1, tilted)); // 0.8: (204, 102, 51)
         Vertex away;
         // The product is -1, which max turns into 0. Alpha comes from c2.w, so the result is
         // opaque black.
         away.nz = -1.0f;
         Draw(d, Square(0.34f, -1, 1, 1, away)); // negative: clamped to 0
     },
     {{8, 24, 0xFFFF8040}, {32, 24, 0xFFCC6633}, {56, 24, 0xFF000000}}},
    {"texture-coordinates-passed",
     [](IDirect3DDevice9* d, Kept& kept) {
         // The program writes no oD0; the pixels come from the texture that FourTexels selects for
         // stage 0.
         Use(d, kept, "vs_1_1\ndcl_position v0\ndcl_texcoord v9\nmov oPos, v0\nmov oT0, v9\n");
         d->SetTexture(0, FourTexels(d, kept));
         std::vector<Vertex> square = Square(-1, -1, 1, 1);
         for (Vertex& v : square) {
             // Clip x runs -1 to 1 while u runs 0 to 1, and y points up while v points down. The
             // top left corner (-1, 1) therefore gets (0, 0), the red texel.
             v.u = (v.x + 1) * 0.5f;
             v.v = (1 - v.y) * 0.5f;
         }
         Draw(d, square);
     },
     {{10, 8, 0xFFFF0000}, {54, 8, 0xFF00FF00}, {10, 40, 0xFF0000FF}, {54, 40, 0xFFFFFFFF}}},
    {"texture-coordinates-generated",
     [](IDirect3DDevice9* d, Kept& kept) {
         // u = x / 2 + 1/2, v = y / 2 + 1/2: the texture upside down against the passed case.
         Use(d, kept, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmad r0.xy, v0, c0.x, c0.x\nmov oT0.xy, r0\n");
         d->SetTexture(0, FourTexels(d, kept));
         // The one value 0.5 is both factor and addend of the mad: x = -1 gives 0 and x = 1 gives
         // 1. With y = 1 at the top giving v = 1, the lower texels appear at the top, so the
         // probes swap rows.
         Constant(d, 0, 0.5f, 0, 0, 0);
         Draw(d, Square(-1, -1, 1, 1));
     },
     {{10, 40, 0xFFFF0000}, {54, 40, 0xFF00FF00}, {10, 8, 0xFF0000FF}, {54, 8, 0xFFFFFFFF}}},
    {"skinning-relative-a0",
     [](IDirect3DDevice9* d, Kept& kept) {
         // Bone rows from c10 at three registers a bone; bone 0 moves x by -0.5, bone 1 (c13) by +0.5.
         Use(d, kept, "vs_1_1\ndcl_position v0\ndcl_blendindices v7\nmov a0.x, v7.x\n"
                      "dp4 oPos.x, v0, c[a0.x + 10]\ndp4 oPos.y, v0, c[a0.x + 11]\nmov oPos.zw, c0\nmov oD0, c1\n");
         // Supplies z = 0 and w = 1 to oPos.zw, because the program reads just the x and y rows of
         // a bone.
         Constant(d, 0, 0, 0, 0, 1);
         Constant(d, 1, 1, 1, 1, 1);
         // The row (1, 0, 0, -0.5) against (x, y, 0, 1) gives x - 0.5, which puts the centre of
         // the square at pixel 16; c13 puts it at pixel 48. The third register of a bone, c12
         // here, is not read and stays unset.
         Constant(d, 10, 1, 0, 0, -0.5f);
         Constant(d, 11, 0, 1, 0, 0);
         Constant(d, 13, 1, 0, 0, 0.5f);
         Constant(d, 14, 0, 1, 0, 0);
         Vertex first;
         Draw(d, Square(-0.2f, -0.2f, 0.2f, 0.2f, first));
         Vertex second;
         // The index in the vertex is a register offset and not a bone number: 3 makes a0.x + 10
         // reach c13. UBYTE4 hands the byte over as 3.0, without scaling it to the range 0 to 1.
         second.bones[0] = 3;
         // Both squares have the same positions, so any sideways move comes from the constants.
         // The black probe at the centre shows that neither was drawn unmoved.
         Draw(d, Square(-0.2f, -0.2f, 0.2f, 0.2f, second));
     },
     {{16, 24, 0xFFFFFFFF}, {48, 24, 0xFFFFFFFF}, {32, 24, Black}}},
    {"skinning-vs-2-0-mova-def",
     [](IDirect3DDevice9* d, Kept& kept) {
         // As the object shadows' skinned programs: mova rounds 2.6 to 3 (the second bone).
         Use(d, kept, "vs_2_0\ndef c2, 2.6, 0, 0, 1\ndcl_position v0\nmova a0.x, c2.x\n"
                      "dp4 oPos.x, v0, c[a0.x + 10]\ndp4 oPos.y, v0, c[a0.x + 11]\nsge r0.w, v0.x, v0.x\n"
                      "mov oPos.z, c2.y\nmov oPos.w, r0.w\nmov oD0, c2.wwww\n");
         // The def in the program fills c2 with the index 2.6, the z of 0 and the white colour;
         // sge of v0.x with itself gives the w of 1. Rounding down would give offset 2 and read
         // rows from c12 and c13, so the square would miss pixel 48.
         Constant(d, 10, 1, 0, 0, -0.5f);
         Constant(d, 11, 0, 1, 0, 0);
         Constant(d, 13, 1, 0, 0, 0.5f);
         Constant(d, 14, 0, 1, 0, 0);
         Draw(d, Square(-0.2f, -0.2f, 0.2f, 0.2f));
     },
     {{48, 24, 0xFFFFFFFF}, {16, 24, Black}}},
    {"fog-output",
     [](IDirect3DDevice9* d, Kept& kept) {
         // oFog is the share of the vertex colour that remains: red is 0.25 x 255 = 63.75, or
         // 0x40, and blue is 0.75 x 255 = 191.25, or 0xBF.
         Use(d, kept, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oFog, c1.x\n");
         Constant(d, 0, 1, 0, 0, 1);
         Constant(d, 1, 0.25f, 0, 0, 0);
         d->SetRenderState(D3DRS_FOGENABLE, TRUE);
         d->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
         Draw(d, Square(-1, -1, 1, 1));
         d->SetRenderState(D3DRS_FOGENABLE, FALSE);
     },
     // A quarter of the red, three quarters of the fog's blue.
     {{32, 24, 0xFF4000BF}}},
    {"near-plane-cut",
     [](IDirect3DDevice9* d, Kept& kept) {
         Use(d, kept, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n");
         Constant(d, 0, 1, 1, 0, 1);
         // The apex lies before the near plane (z < 0): the edges are cut at z = 0, at (-+0.25, 0, 0, 0.75),
         // which the divide puts at pixels (21.3, 24) and (42.7, 24).
         std::vector<Vertex> triangle(3);
         // The base corners land on pixels (16, 36) and (48, 36). Without the cut the apex would
         // divide to (0, 1), the top edge of the screen, and the triangle would cover both black
         // probes; with it a strip between y = 24 and y = 36 remains.
         triangle[0] = {-0.5f, -0.5f, 0.5f, 1};
         triangle[1] = {0, 0.5f, -0.5f, 0.5f};
         triangle[2] = {0.5f, -0.5f, 0.5f, 1};
         Draw(d, triangle);
     },
     {{32, 30, 0xFFFFFF00}, {24, 34, 0xFFFFFF00}, {32, 20, Black}, {32, 4, Black}}},
    {"culling-counter-clockwise",
     [](IDirect3DDevice9* d, Kept& kept) {
         Use(d, kept, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n");
         Constant(d, 0, 1, 1, 1, 1);
         // The test has already set D3DCULL_NONE, and this replaces it. D3DCULL_CCW drops
         // triangles that run counter-clockwise on screen, so the right one goes.
         d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
         Draw(d, MirroredPair());
     },
     {{10, 30, 0xFFFFFFFF}, {54, 30, Black}}},
    {"culling-clockwise",
     [](IDirect3DDevice9* d, Kept& kept) {
         Use(d, kept, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n");
         Constant(d, 0, 1, 1, 1, 1);
         // The opposite setting on the same vertices, so the two probes trade their colours.
         d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
         Draw(d, MirroredPair());
     },
     {{10, 30, Black}, {54, 30, 0xFFFFFFFF}}},
};

TEST(VertexProgramTest, CasesDrawThePixelsWorkedOutByHand) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case keeps constants, render states and textures from reaching
        // the next one.
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        // Without a device nothing else can run, so a failure here ends the whole test and not
        // just this case.
        ASSERT_NE(d, nullptr);
        {
            // The inner block ends before the fixture goes, which releases the case's objects
            // while the device is still there.
            Kept kept;
            ASSERT_EQ(d->BeginScene(), D3D_OK);
            // With no depth test later triangles cover earlier ones, and the clear below can leave
            // the depth buffer out. With no culling, winding matters just to the cases that set a
            // mode.
            d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
            c.draw(d, kept);
            // Texture, program and declaration are unbound before Kept releases them at the end of
            // the block.
            d->SetTexture(0, nullptr);
            d->SetVertexShader(nullptr);
            d->SetVertexDeclaration(nullptr);
            EXPECT_EQ(d->EndScene(), D3D_OK);
        }
        const TestImage image = ReadBackBuffer(*d);
        // The image is written before the probes are compared, so it is there to look at when one
        // of them fails.
        image.Write(std::string("dx9-vertex-program-") + c.name);
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(PixelIs(image, probe.x, probe.y, probe.colour, probe.tolerance)) << probe.x << ", " << probe.y;
        // A draw can return D3D_OK without being rasterised, so the two counters must agree; the
        // device's reason is printed when they do not.
        EXPECT_EQ(d->Counters().rasterised, d->Counters().draws) << d->LastUnrasterisedReason();
    }
}

// Indexed draws from two streams (positions in stream 0, colours at an offset in stream 1) with a base
// vertex, 16- and 32-bit indices: only the vertices from the base on are drawn.
TEST(VertexProgramTest, IndexedDrawsReadTheirStreamsFromTheBaseVertex) {
    // The same scene is drawn with both index widths and has to give the same pixels.
    for (const D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        SCOPED_TRACE(format);
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        {
            Kept kept;
            ASSERT_EQ(d->BeginScene(), D3D_OK);
            d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                D3DDECL_END,
            };
            IDirect3DVertexDeclaration9* declaration = nullptr;
            ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
            d->SetVertexDeclaration(kept.Keep(declaration));
            // Use is not called, because it would bind the 44-byte single-stream declaration in
            // place of the one above.
            d->SetVertexShader(Program(d, kept, "vs_1_1\ndcl_position v0\ndcl_color v3\nmov oPos, v0\nmov oD0, v3\n"));
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            // Vertices 0-3: the whole screen in red; 4-7: the left half in green.
            const float positions[8][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                           {-1, 1, 0}, {0, 1, 0}, {0, -1, 0}, {-1, -1, 0}};
            // Entry 0 is padding that the 4-byte offset of stream 1 skips. Vertex n reads
            // colours[n + 1], so vertex 4 gets colours[5], the first green.
            const D3DCOLOR colours[9] = {0, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                         0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
            IDirect3DVertexBuffer9* streams[2] = {};
            ASSERT_EQ(d->CreateVertexBuffer(sizeof positions, 0, 0, D3DPOOL_MANAGED, &streams[0], nullptr), D3D_OK);
            ASSERT_EQ(d->CreateVertexBuffer(sizeof colours, 0, 0, D3DPOOL_MANAGED, &streams[1], nullptr), D3D_OK);
            void* bytes = nullptr;
            streams[0]->Lock(0, 0, &bytes, 0);
            std::memcpy(bytes, positions, sizeof positions);
            streams[0]->Unlock();
            streams[1]->Lock(0, 0, &bytes, 0);
            std::memcpy(bytes, colours, sizeof colours);
            streams[1]->Unlock();
            d->SetStreamSource(0, kept.Keep(streams[0]), 0, 12);
            d->SetStreamSource(1, kept.Keep(streams[1]), 4, 4);
            const bool wide = format == D3DFMT_INDEX32;
            const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            IDirect3DIndexBuffer9* index = nullptr;
            // Six indices take 24 bytes at 32 bits or 12 bytes at 16 bits.
            ASSERT_EQ(d->CreateIndexBuffer(wide ? 24 : 12, 0, format, D3DPOOL_MANAGED, &index, nullptr), D3D_OK);
            index->Lock(0, 0, &bytes, 0);
            for (int i = 0; i < 6; ++i) {
                if (wide)
                    std::memcpy(static_cast<std::uint8_t*>(bytes) + 4 * i, &indices[i], 4);
                else {
                    // The value is narrowed first, so that the two bytes copied are a complete
                    // 16-bit index.
                    const auto narrow = static_cast<std::uint16_t>(indices[i]);
                    std::memcpy(static_cast<std::uint8_t*>(bytes) + 2 * i, &narrow, 2);
                }
            }
            index->Unlock();
            d->SetIndices(kept.Keep(index));
            // Base vertex 4 is added to each index, so 0, 1, 2, 0, 2, 3 fetch vertices 4, 5, 6, 4,
            // 6, 7. The minimum index 0 and the count 4 are given before the base is added. With a
            // base of 0 the red square would cover both probes.
            EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
            // The bindings are cleared while the buffers are still held by Kept, whose references
            // end with the block.
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetStreamSource(1, nullptr, 0, 0);
            d->SetIndices(nullptr);
            d->SetVertexShader(nullptr);
            d->SetVertexDeclaration(nullptr);
            EXPECT_EQ(d->EndScene(), D3D_OK);
        }
        const TestImage image = ReadBackBuffer(*d);
        EXPECT_TRUE(PixelIs(image, 16, 24, 0xFF00FF00));
        EXPECT_TRUE(PixelIs(image, 48, 24, Black));
        EXPECT_EQ(d->Counters().rasterised, 1u) << d->LastUnrasterisedReason();
    }
}

// Without a program the fixed-function transform takes world, view and projection from SetTransform.
TEST(VertexProgramTest, TheFixedFunctionPathTransformsByWorldViewAndProjection) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    // World moves x by +0.5, view scales by a half, projection is the identity: the square [-1, 1]
    // lands on x in [-0.25, 0.75], y in [-0.5, 0.5], pixels 24..56 x 12..36.
    D3DMATRIX world{}, view{}, projection{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = projection.m[i][i] = 1.0f;
    // Direct3D multiplies row vectors, so the translation stands in the fourth row. World applies
    // before view: the right edge goes from 1 to 1.5 and then to 0.75, the left edge from -1 to
    // -0.5 and then to -0.25.
    world.m[3][0] = 0.5f;
    view.m[0][0] = view.m[1][1] = 0.5f;
    // The last diagonal element stays 1, since halving w too would undo the scaling in the divide.
    view.m[2][2] = view.m[3][3] = 1.0f;
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    // The members follow the order that the FVF codes below prescribe, position and then diffuse
    // colour, 16 bytes a vertex.
    struct Plain {
        float x, y, z;
        D3DCOLOR colour;
    };
    const Plain square[6] = {{-1, 1, 0, 0xFF0000FF}, {1, 1, 0, 0xFF0000FF}, {1, -1, 0, 0xFF0000FF},
                             {-1, 1, 0, 0xFF0000FF}, {1, -1, 0, 0xFF0000FF}, {-1, -1, 0, 0xFF0000FF}};
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, square, sizeof(Plain)), D3D_OK);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    const TestImage image = ReadBackBuffer(*d);
    EXPECT_TRUE(PixelIs(image, 40, 24, 0xFF0000FF));
    EXPECT_TRUE(PixelIs(image, 20, 24, Black));
    EXPECT_TRUE(PixelIs(image, 40, 8, Black));
    EXPECT_EQ(d->Counters().rasterised, 1u) << d->LastUnrasterisedReason();
}

// A program the device cannot run is recorded, and the draw says why.
TEST(VertexProgramTest, ProgramsCompiledFromHlslStayRecordedWithTheirReason) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    const char* text = "float4 main(float4 p : POSITION) : POSITION { return p; }";
    ID3DBlob* code = nullptr;
    ASSERT_EQ(D3DCompile(text, std::strlen(text), nullptr, nullptr, nullptr, "main", "vs_2_0", 0, 0, &code, nullptr),
              S_OK);
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    // The bytecode blob is released right after creation; the draw below uses the shader without
    // it.
    code->Release();
    EXPECT_EQ(shader->Machine(), nullptr);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->SetVertexShader(shader);
    d->SetFVF(D3DFVF_XYZ);
    const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The draw returns D3D_OK although nothing is rasterised. A caller learns of it from the
    // counter and the reason checked below.
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    // The text is compared word for word, so a change to the device's message has to be made here
    // too.
    EXPECT_STREQ(d->LastUnrasterisedReason(), "the vertex program was compiled from HLSL, which the device does not run");
    EXPECT_EQ(d->Counters().rasterised, 0u);
    d->SetVertexShader(nullptr);
    shader->Release();
    EXPECT_EQ(d->EndScene(), D3D_OK);
}

} // namespace vertex_program_test
