// Small scenes drawn by the device's rasteriser into a 64 x 48 back buffer, with the colours the rules
// give at known pixels. Every scene writes its picture to the build folder's test-images.
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadBackBuffer;
using Karnwick::Testing::TestImage;

// Vertices arrive already in screen space with rhw, so they bypass the transforms. The bit flags
// fix the order in memory as position and rhw, then diffuse colour, then one pair of texture
// coordinates, which is the order ScreenVertex declares.
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The scene test clears the back buffer to this before a scene draws, so a probe that expects
// Black says that nothing reached the pixel. Its alpha is 0xFF, which matters in the scenes that
// blend.
constexpr D3DCOLOR Black = 0xFF000000u;

// Laid out byte for byte as ScreenFvf describes: the position and rhw take 16 bytes, the colour
// sits at offset 16, u and v at 20, and the stride is 28. Reordering or adding a field breaks the
// draws here, as well as the hand-written declaration in DrawSources that reads the colour at
// offset 16.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
using Quad = std::array<ScreenVertex, 4>;

// A quad over the pixels [left, right) x [top, bottom), corners shifted by -0.5 as the platform needs,
// in clockwise order for a fan.
Quad PixelQuad(float left, float top, float right, float bottom, D3DCOLOR colour, float u0 = 0, float v0 = 0,
               float u1 = 1, float v1 = 1, float z = 0) {
    // Pixel centres lie on whole coordinates in Direct3D 9. A quad for pixels 8 to 23 is given as
    // 8 and 24 and becomes 7.5 to 23.5, so it holds exactly the centres 8 to 23. The shift also
    // puts the texture coordinates right: across 16 pixels the first centre gets u = 0.5 / 16, the
    // middle of its sixteenth.
    left -= 0.5f;
    top -= 0.5f;
    right -= 0.5f;
    bottom -= 0.5f;
    return {{{left, top, z, 1, colour, u0, v0},
             {right, top, z, 1, colour, u1, v0},
             {right, bottom, z, 1, colour, u1, v1},
             {left, bottom, z, 1, colour, u0, v1}}};
}

// Draws the corners as the triangles 0, 1, 2 and 0, 2, 3. The FVF is set again for each draw and
// replaces whatever vertex format was bound, so a draw that needs its own declaration can't go
// through here.
void DrawFan(IDirect3DDevice9* d, const Quad& quad) {
    d->SetFVF(ScreenFvf);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex)), D3D_OK);
}

// Stage 0 passes the vertex colour and alpha on.
void UseDiffuse(IDirect3DDevice9* d) {
    // SELECTARG1 hands on the first argument alone, so the second needs no setting and any bound
    // texture has no influence on the result.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Stage 0 passes the texture's colour and alpha on.
void UseTexture(IDirect3DDevice9* d) {
    // Used with blending off, this writes the sampled alpha to the target unchanged as well, which
    // lets probes check the texture's alpha and not just its colour.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// Sets both the minifying and the magnifying filter, so a scene gets the same filtering however
// its quad is scaled. The mip filter is left alone; the mipmaps scene sets that itself.
void Filter(IDirect3DDevice9* d, DWORD filter, DWORD address) {
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
}

// The objects a scene made, released before the device goes.
struct Owned {
    // Holds one reference per entry, the one the creating call returned. Nothing is added with
    // AddRef, so an object kept here must not also be released by the scene.
    std::vector<IUnknown*> objects;
    // Takes over the caller's reference and returns the same pointer with its type, so creation
    // and use fit in one expression. The pointer must not be null, because the destructor calls
    // Release on the entries without checking; DrawSources therefore asserts creation before it
    // keeps an object.
    template <class T> T* Keep(T* object) {
        objects.push_back(object);
        return object;
    }
    // Releases the newest object first, so a surface taken from a texture goes before the texture
    // itself. The scene has to be over by then, with the device still alive, which is why the
    // tests declare this in a block inside the fixture's lifetime.
    ~Owned() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
    }
};

// A managed texture with the texels of level 0 (and of the further levels when given), row by row.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* d, Owned& owned, UINT width, UINT height, D3DFORMAT format,
                               const std::vector<std::vector<std::uint8_t>>& levels) {
    // The number of vectors in levels becomes the texture's level count, so one vector means no
    // mipmaps. Each vector has to hold its level's rows without padding, since the copy below
    // reads rows times rowBytes from it.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(d->CreateTexture(width, height, static_cast<UINT>(levels.size()), 0, format, D3DPOOL_MANAGED,
                               &texture, nullptr),
              D3D_OK);
    for (UINT level = 0; level < levels.size(); ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        const FormatInfo info = DescribeFormat(format);
        // A compressed format is stored in rows of 4 x 4 blocks, with sizes rounded up to whole
        // blocks. An 8 x 4 DXT1 level is (8 + 3) / 4 = 2 blocks wide and (4 + 3) / 4 = 1 row high,
        // so 16 bytes are copied in one go. A 2 x 2 A8R8G8B8 level is two rows of 8 bytes.
        const std::size_t rowBytes = IsCompressed(format) ? (desc.Width + 3) / 4 * info.unitBytes
                                                          : std::size_t{desc.Width} * info.unitBytes;
        const UINT rows = IsCompressed(format) ? (desc.Height + 3) / 4 : desc.Height;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // The copy goes row by row because the locked memory advances by Pitch, which may be
        // larger than rowBytes, while the source rows follow each other directly.
        for (UINT r = 0; r < rows; ++r)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                            static_cast<std::ptrdiff_t>(r) * locked.Pitch,
                        levels[level].data() + r * rowBytes, rowBytes);
        texture->UnlockRect(level);
    }
    return owned.Keep(texture);
}

// Copies the 32-bit values in the machine's own byte order. On a little-endian machine that gives
// blue, green, red, alpha in memory, the layout of A8R8G8B8 and X8R8G8B8, so texels can be written
// as 0xAARRGGBB.
std::vector<std::uint8_t> Texels(const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> bytes(argb.size() * 4);
    std::size_t i = 0;
    for (std::uint32_t value : argb)
        std::memcpy(bytes.data() + 4 * i++, &value, 4);
    return bytes;
}

// Fills a whole level with one colour, count being width times height. The mipmaps scene gives
// each level its own colour this way, so the colour on screen tells which level was read.
std::vector<std::uint8_t> Repeated(std::uint32_t argb, std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + 4 * i, &argb, 4);
    return bytes;
}

// Red, green / blue, white.
IDirect3DTexture9* FourColours(IDirect3DDevice9* d, Owned& owned) {
    return MakeTexture(d, owned, 2, 2, D3DFMT_A8R8G8B8,
                       {Texels({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF})});
}

// Assembles a ps_2_0 program whose whole output is constant c0. Its scene uses it to provoke a
// draw that the rasteriser turns down, so the program's result never appears in a picture.
IDirect3DPixelShader9* PixelProgram(IDirect3DDevice9* d, Owned& owned) {
    const char* text = "ps_2_0\nmov oC0, c0\n";
    ID3DBlob* code = nullptr;
    EXPECT_EQ(D3DAssemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, nullptr), S_OK);
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(d->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    code->Release();
    return owned.Keep(shader);
}

// Assembles a program that passes the position straight through. DrawSources binds it together
// with a POSITIONT declaration, where the vertices are already transformed and the program must
// have no effect.
IDirect3DVertexShader9* VertexProgram(IDirect3DDevice9* d, Owned& owned) {
    const char* text = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
    ID3DBlob* code = nullptr;
    EXPECT_EQ(D3DAssemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, nullptr), S_OK);
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    code->Release();
    return owned.Keep(shader);
}

// One expected pixel. Tolerance stays 0 where the rules give an exact colour; the gouraud and
// perspective scenes use 1 because their colours are interpolated and rounded.
struct Probe {
    UINT x, y;
    D3DCOLOR colour;
    std::uint32_t tolerance = 0;
};

// One picture and what to expect of it. The draw function gets a device with an open scene, depth
// testing off and a black target, and must leave the scene open. The initialisers in the table go
// by position, so a scene with a check but no reason has to spell out the nullptr between them.
struct Scene {
    const char* name;
    Dx9DeviceOptions options;
    std::function<void(IDirect3DDevice9*, Owned&)> draw;
    std::vector<Probe> probes;
    // Why the draws leave the target alone; null when every draw goes through the rasteriser.
    const char* unrasterised = nullptr;
    // Runs after the probes on the whole picture, for rules that a few pixels can't prove, such as
    // the number of pixels covered.
    std::function<void(const TestImage&)> check = nullptr;
};

// The remaining options keep their defaults, so the D24S8 and D16 scenes differ in the depth
// format alone and share the same draw function and probes.
Dx9DeviceOptions WithDepth(D3DFORMAT format) {
    Dx9DeviceOptions options;
    options.depthFormat = format;
    return options;
}

Dx9DeviceOptions WithTarget(D3DFORMAT format) {
    Dx9DeviceOptions options;
    options.backBufferFormat = format;
    return options;
}

// Five quads against a depth buffer cleared to 0.5: equal depth passes LESSEQUAL, deeper fails, nearer
// passes LESS, a quad without depth writes leaves the depth for the next.
void DepthScene(IDirect3DDevice9* d, Owned&) {
    // The test turns depth testing off before it calls a scene, so a scene that wants it has to
    // turn it on here.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Clears the depth alone; the black that the test put into the target stays.
    d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    UseDiffuse(d);
    DrawFan(d, PixelQuad(0, 0, 32, 48, 0xFFFF0000, 0, 0, 1, 1, 0.5f));
    // Fails along its whole width: 0.6 lies behind the red quad's 0.5 in columns 16 to 31 and
    // behind the cleared 0.5 beyond them. That is why the probe at x = 20 still finds red.
    DrawFan(d, PixelQuad(16, 0, 48, 48, 0xFF00FF00, 0, 0, 1, 1, 0.6f));
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawFan(d, PixelQuad(24, 0, 64, 48, 0xFF0000FF, 0, 0, 1, 1, 0.25f));
    // With writes off, the yellow quad passes at 0.1 but leaves blue's 0.25 stored. The white quad
    // at 0.2 then passes LESS against 0.25; had yellow stored its 0.1, white would fail and the
    // probe at x = 56 would read yellow.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawFan(d, PixelQuad(40, 0, 64, 48, 0xFFFFFF00, 0, 0, 1, 1, 0.1f));
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawFan(d, PixelQuad(48, 0, 64, 48, 0xFFFFFFFF, 0, 0, 1, 1, 0.2f));
}
const std::vector<Probe> DepthProbes = {
    {8, 8, 0xFFFF0000}, {20, 8, 0xFFFF0000}, {30, 8, 0xFF0000FF}, {44, 8, 0xFFFFFF00}, {56, 8, 0xFFFFFFFF}};

// A depth buffer cleared to 1.0, the far end, takes what lies up to it: a 24-bit depth of 1.0 stays inside
// its 24 bits (a rounding past them would wrap the stored depth to 0 and fail every test).
void FarClearScene(IDirect3DDevice9* d, Owned&) {
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    UseDiffuse(d);
    DrawFan(d, PixelQuad(0, 0, 32, 48, 0xFFFF0000, 0, 0, 1, 1, 0.999f));
    // Exactly as far as the cleared depth, so it passes by the equal part of LESSEQUAL. This needs
    // the cleared 1.0 and the vertex depth of 1.0 to reach the same stored value in both depth
    // formats.
    DrawFan(d, PixelQuad(32, 0, 64, 48, 0xFF00FF00, 0, 0, 1, 1, 1.0f));
    // Not nearer than the 1.0 now stored: the green stays.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawFan(d, PixelQuad(48, 0, 64, 48, 0xFF0000FF, 0, 0, 1, 1, 1.0f));
}
const std::vector<Probe> FarClearProbes = {{8, 8, 0xFFFF0000}, {40, 8, 0xFF00FF00}, {56, 8, 0xFF00FF00}};

// One DXT1 block of four colours (red, blue and their thirds) and one of three with transparent black;
// both with indices 0, 1, 2, 3 across every row.
std::vector<std::uint8_t> DxtBlocks() {
    return {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
}

// The same quad of four colours through every kind of draw and vertex input, each in its own place.
void DrawSources(IDirect3DDevice9* d, Owned& owned) {
    // The four quads are 8 pixels wide and start at x = 0, 10, 20 and 30, each in its own colour.
    // A source that reads the wrong vertices therefore shows up at its own probe, and x = 44 lies
    // beyond them all and stays black.
    UseDiffuse(d);
    const Quad quad = PixelQuad(0, 0, 8, 8, 0xFFFF0000);
    auto moved = [&](float dx, D3DCOLOR colour) {
        Quad q = quad;
        for (ScreenVertex& v : q) {
            v.x += dx;
            v.colour = colour;
        }
        return q;
    };
    // A vertex buffer drawn as a strip (corners 0, 1, 3, 2).
    IDirect3DVertexBuffer9* buffer = nullptr;
    // ASSERT leaves this function at once on failure, so a null buffer is neither kept nor locked.
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, ScreenFvf, D3DPOOL_MANAGED,
                                    &buffer, nullptr),
              D3D_OK);
    owned.Keep(buffer);
    const Quad strip = moved(0, 0xFFFF0000);
    // A strip builds its second triangle from its last three vertices. With the corners ordered 0,
    // 1, 3, 2 the triangles are 0, 1, 3 and 1, 2, 3, which fill the quad and both face the viewer;
    // the fan's own order would leave part of it uncovered.
    const ScreenVertex stripOrder[4] = {strip[0], strip[1], strip[3], strip[2]};
    void* bytes = nullptr;
    buffer->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, stripOrder, sizeof stripOrder);
    buffer->Unlock();
    d->SetFVF(ScreenFvf);
    d->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);

    // Indexed from buffers, with a base vertex.
    IDirect3DVertexBuffer9* listBuffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Room for five vertices though the quad has four: the quad goes into slots 1 to 4, and slot 0
    // is left unwritten. The draw below passes base vertex 1, so index 0 has to read slot 1, and a
    // draw that ignored the base would pick up slot 0.
    ASSERT_EQ(d->CreateVertexBuffer(5 * sizeof(ScreenVertex), 0, 0, D3DPOOL_MANAGED, &listBuffer, nullptr),
              D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    owned.Keep(listBuffer);
    owned.Keep(indices);
    const Quad second = moved(10, 0xFF00FF00);
    listBuffer->Lock(0, 0, &bytes, 0);
    std::memcpy(static_cast<std::uint8_t*>(bytes) + sizeof(ScreenVertex), second.data(), sizeof second);
    listBuffer->Unlock();
    const std::uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    indices->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, list, sizeof list);
    indices->Unlock();
    d->SetStreamSource(0, listBuffer, 0, sizeof(ScreenVertex));
    d->SetIndices(indices);
    // The arguments after the type are base vertex 1, lowest index 0, four vertices, first index 0
    // and two triangles. The lowest index counts from the base vertex, so it stays 0 although the
    // data starts at slot 1. The vertex format is still the one set for the strip.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3D_OK);

    // Indexed from user memory with 32-bit indices.
    const Quad third = moved(20, 0xFF0000FF);
    const std::uint32_t wide[6] = {0, 1, 2, 0, 2, 3};
    // The same index order as before, but held in 32 bits and with no base vertex, because the
    // vertices are passed directly.
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_INDEX32, third.data(),
                                        sizeof(ScreenVertex)),
              D3D_OK);

    // A declaration with POSITIONT: drawn without its vertex program.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    owned.Keep(declaration);
    // Replaces the FVF as the description of the vertices. The declaration leaves out the texture
    // coordinates, yet the draw's stride must still be the full 28 bytes of a ScreenVertex to step
    // from corner to corner.
    d->SetVertexDeclaration(declaration);
    d->SetVertexShader(VertexProgram(d, owned));
    const Quad fourth = moved(30, 0xFFFFFFFF);
    // Drawn directly and not through DrawFan, whose SetFVF would replace the declaration under
    // test.
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fourth.data(), sizeof(ScreenVertex)), D3D_OK);
    // The program and the declaration are taken off the device here because the test's own cleanup
    // unbinds just the texture, the stream and the indices before Owned releases its objects.
    d->SetVertexShader(nullptr);
    d->SetVertexDeclaration(nullptr);
}

// Each entry gets a fresh device, so no state carries over and the order of the entries doesn't
// matter. The name becomes part of the picture's file name, so it has to be unique and fit for
// one. Empty braces stand for the default options.
const Scene Scenes[] = {
    {"flat-triangle",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Corners on pixel centres: the top and left edges are drawn, the long right edge is not.
         const ScreenVertex triangle[3] = {{10, 10, 0, 1, 0xFF20C040, 0, 0},
                                           {40, 10, 0, 1, 0xFF20C040, 0, 0},
                                           {10, 40, 0, 1, 0xFF20C040, 0, 0}};
         // The long edge is the line x + y = 50. Pixels (24, 25), (39, 10) and (10, 39) add up to
         // 49 and are drawn; (25, 25), (40, 10) and (10, 40) lie exactly on the edge, which is
         // neither a top nor a left one, and stay black.
         UseDiffuse(d);
         d->SetFVF(ScreenFvf);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
     },
     {{10, 10, 0xFF20C040},
      {9, 10, Black},
      {10, 9, Black},
      {39, 10, 0xFF20C040},
      {40, 10, Black},
      {24, 25, 0xFF20C040},
      {25, 25, Black},
      {10, 39, 0xFF20C040},
      {10, 40, Black}}},
    {"shared-edge",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Two triangles of a quad on pixel centres, added up: no pixel of the shared edge twice.
         const ScreenVertex quad[4] = {{8, 8, 0, 1, 0xFF404040, 0, 0},
                                       {24, 8, 0, 1, 0xFF404040, 0, 0},
                                       {24, 24, 0, 1, 0xFF404040, 0, 0},
                                       {8, 24, 0, 1, 0xFF404040, 0, 0}};
         UseDiffuse(d);
         // ONE and ONE add the source to the target, so the colour counts how often a pixel was
         // drawn: 0x40 for once, 0x80 for twice. The alpha saturates at 0xFF either way. Pixel
         // (12, 12) lies on the diagonal that the two triangles share.
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         d->SetFVF(ScreenFvf);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
     },
     {{8, 8, 0xFF404040}, {23, 23, 0xFF404040}, {12, 12, 0xFF404040}, {24, 8, Black}, {8, 24, Black}},
     nullptr,
     [](const TestImage& image) {
         // Counting the pixels also catches gaps along the diagonal, which the colour check alone
         // lets through as black. Columns and rows 8 to 23 are covered, 16 by 16, since the right
         // and bottom edges at 24 are left out.
         int drawn = 0;
         for (std::uint32_t pixel : image.Pixels()) {
             EXPECT_TRUE(pixel == Black || pixel == 0xFF404040u) << std::hex << pixel;
             drawn += pixel == 0xFF404040u;
         }
         EXPECT_EQ(drawn, 16 * 16);
     }},
    {"texture-modulate2x",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // The UI's rule: a halved vertex colour times the texture, doubled.
         d->SetTexture(0, MakeTexture(d, owned, 2, 2, D3DFMT_A8R8G8B8,
                                      {Texels({0xFFFF8040, 0xFF00FF00, 0x80FFFFFF, 0xFF0000FF})}));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         // The probe for red 0x80 fixes the rounding: 128 * 127 / 255 is 63.75, which rounded to
         // 64 and then doubled gives 128, or 0x80, while doubling first gives 127.5 less a little
         // and would round to 127. A full 255 becomes 127 * 2 = 254, or 0xFE. The alpha is
         // modulated without doubling, so 0x80 stays 0x80.
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
         d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
         d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
         DrawFan(d, PixelQuad(8, 8, 40, 40, 0xFF7F7F7F));
     },
     {{16, 16, 0xFFFE8040},
      {32, 16, 0xFF00FE00},
      {16, 32, 0x80FEFEFE},
      {32, 32, 0xFF0000FE},
      {41, 16, Black}}},
    {"texture-bilinear",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         d->SetTexture(0, MakeTexture(d, owned, 2, 1, D3DFMT_X8R8G8B8, {Texels({0x00000000, 0x00FFFFFF})}));
         // Two texels spread over four pixels put the samples at texel positions -0.25, 0.25, 0.75
         // and 1.25, counted from the first texel's centre. Clamping makes the outer two pure
         // black and white; the inner two are 255 * 0.25 = 0x40 and 255 * 0.75 = 0xBF. No stage
         // state is set, as the defaults multiply the texture by the vertex colour and white
         // changes nothing.
         Filter(d, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
         DrawFan(d, PixelQuad(8, 8, 12, 10, 0xFFFFFFFF));
     },
     {{8, 8, 0xFF000000}, {9, 8, 0xFF404040}, {10, 8, 0xFFBFBFBF}, {11, 9, 0xFFFFFFFF}}},
    {"blend-source-alpha",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Source alpha 128 against opaque blue: red is 255 * 128 / 255 = 0x80 and blue is 255 *
         // 127 / 255 = 0x7F. Alpha goes through the same factors, 128 * 128 / 255 + 127 = 191, or
         // 0xBF.
         d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
         UseDiffuse(d);
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0x80FF0000));
     },
     {{8, 8, 0xBF80007F}, {23, 23, 0xBF80007F}, {24, 24, 0xFF0000FF}}},
    {"alpha-test",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         UseDiffuse(d);
         d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
         // GREATER rejects the reference itself, so alpha 0x7F fails and 0x80, the next value up,
         // passes. Blending is off, so the passing alpha lands in the target as it is.
         d->SetRenderState(D3DRS_ALPHAREF, 0x7F);
         DrawFan(d, PixelQuad(0, 0, 32, 48, 0x7FFFFFFF));
         DrawFan(d, PixelQuad(32, 0, 64, 48, 0x80FFFFFF));
     },
     {{8, 8, Black}, {40, 8, 0x80FFFFFF}}},
    {"depth-d24s8", WithDepth(D3DFMT_D24S8), DepthScene, DepthProbes},
    {"depth-d16", WithDepth(D3DFMT_D16), DepthScene, DepthProbes},
    {"depth-far-clear-d24s8", WithDepth(D3DFMT_D24S8), FarClearScene, FarClearProbes},
    {"depth-far-clear-d16", WithDepth(D3DFMT_D16), FarClearScene, FarClearProbes},
    {"colour-write-rgb",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // The background's alpha of 0x40 differs from the quad's 0xFF, so the probe tells whether
         // the masked alpha channel was left alone.
         d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40102030, 1.0f, 0);
         UseDiffuse(d);
         d->SetRenderState(D3DRS_COLORWRITEENABLE,
                           D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0xFFFFFFFF));
     },
     {{8, 8, 0x40FFFFFF}, {30, 30, 0x40102030}}},
    {"dxt1",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         d->SetTexture(0, MakeTexture(d, owned, 8, 4, D3DFMT_DXT1, {DxtBlocks()}));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         UseTexture(d);
         // Each texel covers 4 x 4 pixels, so the probe columns 2, 6, 10 and 14 read texels 0 to 3
         // of the first block, and 18 to 30 those of the second. The last one expects alpha 0 on
         // the screen too, because UseTexture passes the texture's alpha on and nothing blends.
         DrawFan(d, PixelQuad(0, 0, 32, 16, 0xFFFFFFFF));
     },
     {{2, 2, 0xFFFF0000},
      {6, 2, 0xFF0000FF},
      {10, 6, 0xFFAA0055},
      {14, 14, 0xFF5500AA},
      {18, 2, 0xFF0000FF},
      {22, 2, 0xFFFF0000},
      {26, 2, 0xFF7F007F},
      {30, 2, 0x00000000}}},
    {"address-wrap",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         d->SetTexture(0, FourColours(d, owned));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_WRAP);
         UseTexture(d);
         // The coordinates run from -0.5 to 1.5 over 16 pixels, four pixels to a texel. Pixel 8
         // has u = -0.5 + 0.5 / 8 = -0.4375, which wraps to 0.5625 and reads the second column;
         // pixel 12 has 0.0625 and reads the first. The clamp and border scenes draw the same
         // quad, so just the address mode tells them apart.
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f, 1.5f));
     },
     {{8, 12, 0xFF00FF00}, {12, 12, 0xFFFF0000}, {12, 8, 0xFF0000FF}}},
    {"texels-inside",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // The middle texels of a 4 x 4 texture, red and green counting columns and rows: no texel of the
         // run lies at an edge, so the address mode never applies.
         std::vector<std::uint32_t> texels;
         // Red is 64 times the column and green 64 times the row, so a probe's colour names the
         // texel it came from: 0x80 in red and 0x40 in green is column 2, row 1.
         for (std::uint32_t y = 0; y < 4; ++y)
             for (std::uint32_t x = 0; x < 4; ++x)
                 texels.push_back(0xFF000020u | (x * 64) << 16 | (y * 64) << 8);
         d->SetTexture(0, MakeTexture(d, owned, 4, 4, D3DFMT_A8R8G8B8, {Texels(texels)}));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_WRAP);
         UseTexture(d);
         // A quarter to three quarters of four texels is texels 1 and 2, each four pixels wide.
         // Pixel 11 still reads column 1 and pixel 12 is the first to read column 2.
         DrawFan(d, PixelQuad(8, 8, 16, 16, 0xFFFFFFFF, 0.25f, 0.25f, 0.75f, 0.75f));
     },
     {{8, 8, 0xFF404020}, {11, 11, 0xFF404020}, {12, 8, 0xFF804020}, {15, 15, 0xFF808020}}},
    {"address-clamp",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         d->SetTexture(0, FourColours(d, owned));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         UseTexture(d);
         // Coordinates below 0 are held at the first texel, so all three probes read the red
         // corner, where wrapping gives green and blue for two of them.
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f, 1.5f));
     },
     {{8, 12, 0xFFFF0000}, {12, 12, 0xFFFF0000}, {12, 8, 0xFFFF0000}}},
    {"address-border",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         d->SetTexture(0, FourColours(d, owned));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_BORDER);
         // Stands in for texels wherever u or v leaves the range 0 to 1. Probe (12, 12) has both
         // inside and still reads the texture's red.
         d->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF00FFFF);
         UseTexture(d);
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f, 1.5f));
     },
     {{8, 12, 0xFF00FFFF}, {12, 12, 0xFFFF0000}, {12, 8, 0xFF00FFFF}}},
    {"scissor",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         UseDiffuse(d);
         // The right and bottom of the rectangle are exclusive: 10 to 19 is drawn in both
         // directions, and 20 is not.
         const RECT scissor{10, 10, 20, 20};
         d->SetScissorRect(&scissor);
         d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
         DrawFan(d, PixelQuad(0, 0, 64, 48, 0xFFFFFFFF));
     },
     {{10, 10, 0xFFFFFFFF}, {19, 19, 0xFFFFFFFF}, {9, 10, Black}, {20, 19, Black}, {19, 20, Black}}},
    {"viewport",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         UseDiffuse(d);
         // Vertices given in screen space are not moved or scaled by the viewport, merely clipped
         // to it. The full-screen quad therefore fills columns 16 to 31 and rows 8 to 23 and
         // nothing else.
         const D3DVIEWPORT9 viewport{16, 8, 16, 16, 0.0f, 1.0f};
         d->SetViewport(&viewport);
         DrawFan(d, PixelQuad(0, 0, 64, 48, 0xFFFFFFFF));
     },
     {{16, 8, 0xFFFFFFFF}, {31, 23, 0xFFFFFFFF}, {15, 8, Black}, {32, 8, Black}, {16, 24, Black}}},
    {"culling",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Counter-clockwise on screen is the back face that D3DCULL_CCW removes.
         UseDiffuse(d);
         Quad backwards = PixelQuad(0, 0, 32, 48, 0xFFFFFFFF);
         // Exchanging corners 1 and 3 walks the same quad the other way round, so its area stays
         // and its facing flips. The cull mode is still the device's default, D3DCULL_CCW.
         std::swap(backwards[1], backwards[3]);
         DrawFan(d, backwards);
         DrawFan(d, PixelQuad(32, 0, 64, 48, 0xFFFFFFFF));
         // Now clockwise faces are the ones removed, so the red quad must vanish and (40, 4) keeps
         // its white.
         d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
         DrawFan(d, PixelQuad(0, 0, 64, 8, 0xFFFF0000));
     },
     {{8, 16, Black}, {40, 16, 0xFFFFFFFF}, {40, 4, 0xFFFFFFFF}}},
    {"gouraud",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         UseDiffuse(d);
         Quad quad = PixelQuad(0, 0, 64, 48, 0xFF000000);
         // Corners 1 and 2 are the right side, so red rises from left to right by (x + 0.5) / 64:
         // 2 at x = 0, 125.5 at x = 31 and 253 at x = 63. The rows don't matter.
         quad[1].colour = quad[2].colour = 0xFFFF0000;
         DrawFan(d, quad);
     },
     {{0, 8, 0xFF020000, 1}, {31, 8, 0xFF7E0000, 1}, {63, 40, 0xFFFD0000, 1}}},
    {"perspective",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // The right side lies four times as far: its colour reaches the middle of the screen as
         // (255 * 0.25 * t) / ((1 - t) + 0.25 * t) at t = 31.5 / 64.
         UseDiffuse(d);
         Quad quad = PixelQuad(0, 0, 64, 48, 0xFF000000);
         quad[1].colour = quad[2].colour = 0xFFFF0000;
         // At x = 31 the formula above gives 49.7, or 0x32, where a plain linear blend would give
         // 0x7E as in the gouraud scene. At x = 63, with t = 63.5 / 64, it gives 247, or 0xF7.
         quad[1].rhw = quad[2].rhw = 0.25f;
         DrawFan(d, quad);
     },
     {{31, 8, 0xFF320000, 1}, {63, 8, 0xFFF70000, 1}}},
    {"texture-perspective",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // The right side four times as far: u reaches 0.5, the texels' edge, at t = 0.8 across the
         // screen (x = 50.7) instead of the middle.
         d->SetTexture(0, FourColours(d, owned));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         UseTexture(d);
         Quad quad = PixelQuad(0, 0, 64, 48, 0xFFFFFFFF);
         // The probes at x = 48 and 54 lie on both sides of the shifted edge, with u near 0.44 and
         // 0.59. Without the division by rhw both would read the right-hand texels.
         quad[1].rhw = quad[2].rhw = 0.25f;
         DrawFan(d, quad);
     },
     {{48, 8, 0xFFFF0000}, {54, 8, 0xFF00FF00}, {20, 40, 0xFF0000FF}, {54, 40, 0xFFFFFFFF}}},
    {"stages-tfactor-specular",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Diffuse, times the factor's alpha in stage 1, plus the specular colour.
         struct Vertex {
             // Diffuse before specular, as the FVF set below demands; the stride is 24 bytes and
             // there are no texture coordinates.
             float x, y, z, rhw;
             D3DCOLOR diffuse, specular;
         };
         const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFF808080, 0x00101010},
                                 {63.5f, -0.5f, 0, 1, 0xFF808080, 0x00101010},
                                 {63.5f, 47.5f, 0, 1, 0xFF808080, 0x00101010},
                                 {-0.5f, 47.5f, 0, 1, 0xFF808080, 0x00101010}};
         UseDiffuse(d);
         d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
         d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
         // ALPHAREPLICATE spreads the factor's alpha of 0x80 over the colour channels; its own
         // white would change nothing. So 128 * 128 / 255 = 64, or 0x40, and the specular 0x10 is
         // added after the stages to give 0x50.
         d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE);
         d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFF);
         d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
         d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
     },
     {{20, 20, 0xFF505050}}},
    {"render-target-texture",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // Drawn into a render-target texture, which the back buffer then shows twice as large.
         IDirect3DTexture9* target = nullptr;
         ASSERT_EQ(d->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
                   D3D_OK);
         owned.Keep(target);
         IDirect3DSurface9* level = nullptr;
         IDirect3DSurface9* back = nullptr;
         target->GetSurfaceLevel(0, &level);
         // Fetched before the target changes, so that the back buffer can be put back below.
         d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
         owned.Keep(level);
         owned.Keep(back);
         d->SetRenderTarget(0, level);
         d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
         UseDiffuse(d);
         DrawFan(d, PixelQuad(0, 0, 8, 16, 0xFFFF0000));
         // Drawing has to leave the texture before it is sampled, as a surface can't be render
         // target and source at once. Setting a render target also resets the viewport to its full
         // size, so the last quad isn't confined to 16 x 16.
         d->SetRenderTarget(0, back);
         d->SetTexture(0, target);
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         UseTexture(d);
         // Sixteen texels over 32 pixels: pixel 4 reads texel 2 in the red left half, pixel 24
         // reads texel 12 in the green that the clear left.
         DrawFan(d, PixelQuad(0, 0, 32, 32, 0xFFFFFFFF));
         d->SetTexture(0, nullptr);
     },
     {{4, 4, 0xFFFF0000}, {24, 28, 0xFF00FF00}, {40, 4, Black}}},
    {"mipmaps",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // An 8 x 8 texture on 4 x 4 pixels reads level 1 when mipmaps are filtered, level 0 when not.
         d->SetTexture(0, MakeTexture(d, owned, 8, 8, D3DFMT_A8R8G8B8,
                                      {Repeated(0xFFFF0000, 64), Repeated(0xFF00FF00, 16),
                                       Repeated(0xFF0000FF, 4), Repeated(0xFFFFFFFF, 1)}));
         Filter(d, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
         UseTexture(d);
         // Eight texels across four pixels is a step of two texels per pixel, and log2(2) = 1
         // picks level 1, the green one. With the filter at NONE the step is ignored and level 0
         // gives red.
         d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         DrawFan(d, PixelQuad(8, 8, 12, 12, 0xFFFFFFFF));
         d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
         DrawFan(d, PixelQuad(16, 8, 20, 12, 0xFFFFFFFF));
     },
     {{9, 9, 0xFF00FF00}, {17, 9, 0xFFFF0000}}},
    {"opaque-target-alpha",
     WithTarget(D3DFMT_X8R8G8B8),
     [](IDirect3DDevice9* d, Owned&) {
         // The alpha of an X8R8G8B8 target reads opaque.
         d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
         // Destination alpha is the sole factor on the source here. Read as opaque, it keeps the
         // quad white; if the cleared 0 were used, the quad would come out black.
         UseDiffuse(d);
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
         DrawFan(d, PixelQuad(8, 8, 24, 24, 0xFFFFFFFF));
     },
     {{8, 8, 0xFFFFFFFF}}},
    {"draw-sources",
     {},
     DrawSources,
     {{4, 4, 0xFFFF0000}, {14, 4, 0xFF00FF00}, {24, 4, 0xFF0000FF}, {34, 4, 0xFFFFFFFF}, {44, 4, Black}}},
    {"pixel-program-2-0",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         // The draw is accepted by the API but leaves no pixels, so the probes expect the test's
         // black clear. The reason string in the entry must equal the device's word for word.
         d->SetPixelShader(PixelProgram(d, owned));
         DrawFan(d, PixelQuad(0, 0, 64, 48, 0xFFFFFFFF));
         d->SetPixelShader(nullptr);
     },
     {{8, 8, Black}, {40, 40, Black}},
     "the pixel machine runs ps.1.x programs only"},
    {"untransformed-lit",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Lighting is on by default and isn't touched here, which is what sets this scene apart
         // from the next one.
         const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
         d->SetFVF(D3DFVF_XYZ);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
     },
     {{0, 0, Black}},
     "fixed-function lighting is not done"},
    {"untransformed",
     {},
     [](IDirect3DDevice9* d, Owned&) {
         // Identity transforms: the triangle (0, 0), (1, 0), (0, 1) covers pixels (32, 24), (64, 24), (32, 0).
         const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
         d->SetRenderState(D3DRS_LIGHTING, FALSE);
         // On screen the corners run right and then up to the left, which is counter-clockwise, so
         // the default culling would remove the triangle. The vertices have no colour of their
         // own, and the missing diffuse counts as white.
         d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
         UseDiffuse(d);
         d->SetFVF(D3DFVF_XYZ);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
     },
     {{36, 20, 0xFFFFFFFF}, {60, 4, Black}, {20, 20, Black}}},
};

// Runs each scene on its own device, reads the picture back and compares it in three ways: by
// probes, by the scene's own check if it has one, and by the device's counters, which show whether
// the draws went through the rasteriser at all. The picture is written before the probes are
// checked, so it's there to look at when they fail.
TEST(RasterizerTest, ScenesHaveTheColoursTheRulesGive) {
    for (const Scene& scene : Scenes) {
        SCOPED_TRACE(scene.name);
        Dx9DeviceFixture fixture(scene.options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        {
            // The block ends the life of the scene's objects while the fixture and its device
            // still exist.
            Owned owned;
            ASSERT_EQ(d->BeginScene(), D3D_OK);
            // The options may give the device a depth buffer, so depth testing is switched off to
            // give the scenes the same start. Scenes that test depth turn it back on.
            d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
            scene.draw(d, owned);
            // Takes the scene's texture, stream and indices off the device before Owned releases
            // them at the end of the block. Other bindings, such as shaders, are up to the scene
            // that made them.
            d->SetTexture(0, nullptr);
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetIndices(nullptr);
            EXPECT_EQ(d->EndScene(), D3D_OK);
        }
        const TestImage image = ReadBackBuffer(*d);
        image.Write(std::string("dx9-raster-") + scene.name);
        for (const Probe& probe : scene.probes)
            EXPECT_TRUE(PixelIs(image, probe.x, probe.y, probe.colour, probe.tolerance));
        if (scene.check)
            scene.check(image);
        if (scene.unrasterised) {
            // Not a single draw may have been rasterised, so a scene with a reason can't mix in
            // draws that work.
            EXPECT_EQ(d->Counters().rasterised, 0u);
            EXPECT_STREQ(d->LastUnrasterisedReason(), scene.unrasterised);
        } else {
            // Catches a draw that was silently skipped even if the probes happen to match, and
            // prints the device's reason for it.
            EXPECT_EQ(d->Counters().rasterised, d->Counters().draws) << d->LastUnrasterisedReason();
        }
    }
}

// The UI's draws: one stage modulating an 8 x 8 texture of every kind of alpha (0 and 255 among them)
// with the vertex colour, blended by source alpha over a background with its own colours and alpha.
std::vector<std::uint32_t> UiTexels() {
    // The multiplier spreads the alphas over the range, while the first and last texel are forced
    // to 0 and 255 so that both ends of the blend occur. Texel 1 is alpha 73, red 29, green 251
    // and blue 255, or 0x491DFBFF. The values are fixed, so the pictures can be compared from run
    // to run.
    std::vector<std::uint32_t> texels;
    for (std::uint32_t i = 0; i < 64; ++i)
        texels.push_back((i == 0    ? 0u
                          : i == 63 ? 255u
                                    : (i * 73) & 0xFF)
                             << 24 |
                         (i * 29 & 0xFF) << 16 | (255 - i * 4) << 8 | (i % 3 ? 0xFFu : i * 11));
    return texels;
}

// Sets the texture, sampler, stage 0 and blending in one go. The caller gives the filter, address
// mode and colour operation, while the alpha is always modulated. The texture goes to owned, so it
// lives until the scene's block ends.
void UiState(IDirect3DDevice9* d, Owned& owned, DWORD colourOp, DWORD filter, DWORD address) {
    d->SetTexture(0, MakeTexture(d, owned, 8, 8, D3DFMT_A8R8G8B8, {Texels(UiTexels())}));
    Filter(d, filter, address);
    d->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Quads of odd sizes at fractional places, overlapping and reaching past the texture's edges; one
// halved grey at three-quarter alpha as the UI sends it, one white that MODULATE2X saturates.
void UiQuads(IDirect3DDevice9* d) {
    // Overlaps the second quad in roughly columns 18 to 40 and rows 12 to 30, where the second
    // blends over what the first left. The first quad leaves the range 0 to 1 on all sides and so
    // exercises the address mode; the second stays inside.
    DrawFan(d, PixelQuad(3.3f, 2.6f, 40.7f, 31.2f, 0xC07F7F7F, -0.3f, -0.2f, 1.4f, 1.1f));
    DrawFan(d, PixelQuad(17.5f, 11.25f, 62.9f, 46.6f, 0xFFFFFFFF, 0.1f, 0.05f, 0.9f, 0.8f));
}

// Has no probes: the expected picture is the same scene drawn by the general passes.
struct OnePassScene {
    const char* name;
    Dx9DeviceOptions options;
    std::function<void(IDirect3DDevice9*, Owned&)> draw;
};

// An unblended scene: the UI's texture with the stage's operations and colour writes, drawn texel for
// pixel, then stretched with a colour per corner.
struct OpaqueStages {
    // In both argument pairs the first entry is ARG1 and the second ARG2. An operation that
    // selects one argument ignores the other, but both are still set. The writes field is the mask
    // of channels that reach the target.
    DWORD filter, address;
    DWORD colourOp;
    std::array<DWORD, 2> colourArgs;
    DWORD alphaOp;
    std::array<DWORD, 2> alphaArgs;
    DWORD writes;
};

OnePassScene OpaqueScene(const char* name, Dx9DeviceOptions options, OpaqueStages stages) {
    // The stages are captured by value because the function is stored in the table and runs long
    // after OpaqueScene has returned.
    return {name, options, [stages](IDirect3DDevice9* d, Owned& owned) {
                // Comes first because the lines below replace its colour and alpha arguments, its
                // alpha operation and its blending. Called later, it would undo them.
                UiState(d, owned, stages.colourOp, stages.filter, stages.address);
                d->SetTextureStageState(0, D3DTSS_COLORARG1, stages.colourArgs[0]);
                d->SetTextureStageState(0, D3DTSS_COLORARG2, stages.colourArgs[1]);
                d->SetTextureStageState(0, D3DTSS_ALPHAOP, stages.alphaOp);
                d->SetTextureStageState(0, D3DTSS_ALPHAARG1, stages.alphaArgs[0]);
                d->SetTextureStageState(0, D3DTSS_ALPHAARG2, stages.alphaArgs[1]);
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                d->SetRenderState(D3DRS_COLORWRITEENABLE, stages.writes);
                // Eight pixels for eight texels, on whole pixels, so each sample falls on a
                // texel's centre. The next quad has fractional corners and coordinates beyond 0
                // and 1, so it takes in between positions and the address mode too.
                DrawFan(d, PixelQuad(3, 2, 11, 10, 0xC0FFFFFF));
                Quad quad = PixelQuad(13.5f, 4.25f, 58.75f, 44.5f, 0x20FF0000, -0.3f, -0.2f, 1.4f, 1.1f);
                quad[1].colour = 0xFF00FF80;
                quad[2].colour = 0x80FFFFFF;
                DrawFan(d, quad);
            }};
}

constexpr DWORD WriteRgb = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
constexpr DWORD WriteAll = WriteRgb | D3DCOLORWRITEENABLE_ALPHA;
// ARG1 comes first, so the pair has to be read together with the operation: SELECTARG1 on
// DiffuseTexture passes the vertex value, and SELECTARG2 on TextureDiffuse does the same.
constexpr std::array<DWORD, 2> TextureDiffuse{D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr std::array<DWORD, 2> DiffuseTexture{D3DTA_DIFFUSE, D3DTA_TEXTURE};

// The entries vary the filter, address mode, operations, channel writes and target format. A scene
// added here may contain only draws that the one-pass run can take, because DrawOnePassScene
// checks that none of them fell back to the general passes.
const OnePassScene OnePassScenes[] = {
    {"modulate2x-bilinear-clamp",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         UiState(d, owned, D3DTOP_MODULATE2X, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
         UiQuads(d);
     }},
    {"modulate-point-wrap-gouraud",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         UiState(d, owned, D3DTOP_MODULATE, D3DTEXF_POINT, D3DTADDRESS_WRAP);
         // The coordinates span 3.75 repeats across and 2.25 down, so the texture wraps several
         // times, in the negative range as well, while colour and alpha change from corner to
         // corner.
         Quad quad = PixelQuad(1.5f, 0.5f, 60.25f, 45.75f, 0x20FF0000, -1.25f, -0.5f, 2.5f, 1.75f);
         quad[1].colour = 0xFF00FF80;
         quad[2].colour = 0x80FFFFFF;
         DrawFan(d, quad);
     }},
    {"opaque-target-alpha", WithTarget(D3DFMT_X8R8G8B8),
     [](IDirect3DDevice9* d, Owned& owned) {
         UiState(d, owned, D3DTOP_MODULATE2X, D3DTEXF_LINEAR, D3DTADDRESS_WRAP);
         UiQuads(d);
     }},
    {"perspective-triangle",
     {},
     [](IDirect3DDevice9* d, Owned& owned) {
         UiState(d, owned, D3DTOP_MODULATE, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
         // Three different rhw values make the steps in colour and coordinates uneven from pixel
         // to pixel, and the slanted edges give each row its own start and length.
         const ScreenVertex triangle[3] = {{2.2f, 5.7f, 0, 1.0f, 0xFFFFFFFF, 0, 0},
                                           {61.4f, 1.3f, 0, 0.3f, 0xC0806040, 1, 0.2f},
                                           {20.9f, 46.1f, 0, 0.6f, 0x40FFFFFF, 0.4f, 1}};
         d->SetFVF(ScreenFvf);
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
     }},
    // The full-screen copy's state: texture times the vertex colour, the vertex alpha, colour writes only.
    OpaqueScene("copy-state", {},
                {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_MODULATE, TextureDiffuse, D3DTOP_SELECTARG1,
                 DiffuseTexture, WriteRgb}),
    OpaqueScene("texture-colour-point-wrap-alpha-disabled", {},
                {D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTOP_SELECTARG1, TextureDiffuse, D3DTOP_DISABLE,
                 TextureDiffuse, WriteAll}),
    OpaqueScene("diffuse-colour-texture-alpha", {},
                {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_SELECTARG2, TextureDiffuse, D3DTOP_SELECTARG1,
                 TextureDiffuse, WriteAll}),
    OpaqueScene("modulate2x-opaque-target-green-and-alpha-writes", WithTarget(D3DFMT_X8R8G8B8),
                {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_MODULATE2X, DiffuseTexture, D3DTOP_MODULATE,
                 TextureDiffuse, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA}),
};

// Draws the scene over its background, with or without the one-pass run, and returns the picture.
TestImage DrawOnePassScene(const OnePassScene& scene, bool onePass) {
    Dx9DeviceFixture fixture(scene.options);
    IDirect3DDevice9* d = fixture.Device();
    if (!d)
        return TestImage(1, 1);
    // Has to be set before the first draw; the rest of the function is the same for both pictures,
    // so a difference between them comes from this switch.
    d->AllowOnePassSpans(onePass);
    {
        Owned owned;
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        UseDiffuse(d);
        // A different colour and alpha in each corner means that the target under the scene varies
        // from pixel to pixel. A run that blends with the wrong destination pixel, or writes a
        // masked channel, then shows up.
        Quad background = PixelQuad(0, 0, 64, 48, 0x00FF0000);
        background[1].colour = 0xFF00FF00;
        background[2].colour = 0x800000FF;
        background[3].colour = 0x40FFFFFF;
        DrawFan(d, background);
        // Taken after the background, which may or may not count as one-pass, so that the
        // difference below covers the scene's own draws.
        const std::uint64_t before = d->Counters().onePass;
        scene.draw(d, owned);
        EXPECT_EQ(d->Counters().rasterised, d->Counters().draws) << d->LastUnrasterisedReason();
        // The 1 taken off is the background. With two quads in the scene there are three draws, so
        // the count has to grow by 2 when the runs are allowed and by 0 when they are not. Without
        // this check, a run that was never used would match the general passes trivially.
        EXPECT_EQ(d->Counters().onePass - before, onePass ? d->Counters().draws - 1 : 0);
        d->SetTexture(0, nullptr);
        EXPECT_EQ(d->EndScene(), D3D_OK);
    }
    return ReadBackBuffer(*d);
}

// Draws each scene twice, on separate devices, and demands equal pictures down to the last bit.
// The general passes serve as the reference, and the picture from the one-pass runs is the one
// written out.
TEST(RasterizerTest, OnePassRunsMatchTheGeneralPassesPixelForPixel) {
    for (const OnePassScene& scene : OnePassScenes) {
        SCOPED_TRACE(scene.name);
        const TestImage fast = DrawOnePassScene(scene, true);
        const TestImage general = DrawOnePassScene(scene, false);
        fast.Write(std::string("dx9-raster-one-pass-") + scene.name);
        ASSERT_EQ(fast.Pixels().size(), general.Pixels().size());
        // Counts all the pixels that differ but prints the first three alone, as the increment
        // happens before the comparison with 3. A scene that is wrong everywhere thus gives a
        // short message and still the full count.
        int differing = 0;
        for (std::size_t i = 0; i < fast.Pixels().size(); ++i)
            if (fast.Pixels()[i] != general.Pixels()[i] && ++differing <= 3)
                ADD_FAILURE() << "pixel " << i % fast.Width() << ", " << i / fast.Width() << ": " << std::hex
                              << fast.Pixels()[i] << " against " << general.Pixels()[i];
        EXPECT_EQ(differing, 0);
    }
}

// A texture drawn texel for pixel reads its texels in place: the picture holds them unchanged (the
// alpha of X8R8G8B8 reads opaque), with point and bilinear filtering, either address mode, with the
// one-pass runs and the general passes; a quarter texel off, bilinear filtering blends again.
TEST(RasterizerTest, TexelForPixelQuadsHoldTheTexelsUnchanged) {
    struct Case {
        D3DFORMAT format;
        DWORD filter;
        DWORD address;
        bool onePass;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true},
        {D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false},
        {D3DFMT_X8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_CLAMP, false},
        {D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true},
    };
    // The texels and the expected values come from the same call, so the test needs no table of
    // colours of its own.
    const std::vector<std::uint32_t> texels = UiTexels();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", filter " << c.filter << ", address "
                                        << c.address << (c.onePass ? ", one pass" : ", general passes"));
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        d->AllowOnePassSpans(c.onePass);
        {
            Owned owned;
            EXPECT_EQ(d->BeginScene(), D3D_OK);
            // No blending is turned on, and UseTexture passes colour and alpha on, so what lands
            // in the target is the sample itself.
            d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            d->SetTexture(0, MakeTexture(d, owned, 8, 8, c.format, {Texels(texels)}));
            Filter(d, c.filter, c.address);
            UseTexture(d);
            // Each pixel centre of the 8 x 8 quad falls on a texel's centre, where bilinear
            // filtering gives that texel the full weight. The second quad's first pixel has u =
            // (1.25 + 0.5) / 8, a quarter texel past the centre of texel 1, and its single row
            // stays on the centre of row 0.
            DrawFan(d, PixelQuad(5, 3, 13, 11, 0xFFFFFFFF));
            // The same texels a quarter texel to the right from the second column on.
            DrawFan(d, PixelQuad(20, 3, 27, 4, 0xFFFFFFFF, 1.25f / 8, 0, 8.25f / 8, 1.0f / 8));
            d->SetTexture(0, nullptr);
            EXPECT_EQ(d->EndScene(), D3D_OK);
        }
        const TestImage image = ReadBackBuffer(*d);
        // Set over the expected texels for X8R8G8B8, whose unused top byte holds the generated
        // alphas but must read as 0xFF.
        const std::uint32_t opaque = c.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 8; ++x)
                EXPECT_TRUE(PixelIs(image, 5 + x, 3 + y, texels[y * 8 + x] | opaque));
        // Texels 1 and 2 of the top row, three quarters and one quarter of each channel.
        const std::uint32_t left = texels[1] | opaque;
        const std::uint32_t right = texels[2] | opaque;
        // Worked out per channel in 256ths, with 192 and 64 for three quarters and one quarter and
        // 128 added to round. The alphas 73 and 146 give (73 * 192 + 146 * 64 + 128) >> 8 = 91.
        // Two opaque alphas give 255 again, so the same sum serves both formats.
        std::uint32_t blended = 0;
        for (int shift = 0; shift < 32; shift += 8)
            blended |= (((left >> shift) & 0xFF) * 192 + ((right >> shift) & 0xFF) * 64 + 128) >> 8 << shift;
        // With point filtering the sample at 1.75 texels still lies inside texel 1, so the left
        // texel is expected unblended.
        EXPECT_TRUE(PixelIs(image, 20, 3, c.filter == D3DTEXF_LINEAR ? blended : left));
    }
}

} // namespace
