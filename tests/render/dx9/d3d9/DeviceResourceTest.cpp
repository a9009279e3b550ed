/*
 * Checks how resources are laid out, locked, created, cleared and copied, mostly by comparing
 * bytes in their memory with values worked out by hand. The tests create resources through the
 * device, fill them by Lock, by Clear or by writing to Memory() directly, and read them back
 * through Row(), which finds a row whatever the pitch. Refusals are matched with ExpectFaults,
 * either before or after the call. Tests that bind their own render target put the back buffer in
 * its place before they release it.
 */
#include "support/Dx9DeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;

// Levels down to 1 x 1, and DXT levels in rows of 4x4 blocks whatever their size.
TEST(DeviceResourceTest, LevelGeometry) {
    // The first four values are the request, expectLevels is the resulting chain length, and the
    // rest describe the one level that is examined.
    struct Case {
        D3DFORMAT format;
        UINT width, height, levels;
        UINT expectLevels;
        UINT level;
        UINT expectWidth, expectHeight;
        INT expectPitch;
        UINT expectRows;
    };
    // A request for 0 levels means the full chain: 64 x 16 halves through 32, 16, 8, 4 and 2 to 1,
    // which is 7 levels, with the shorter side stopping at 1. The 15-pixel R5G6B5 level has a
    // pitch of 30, so rows are not padded to four bytes. For DXT1, 64 pixels are 16 blocks of 8
    // bytes, a pitch of 128, and 32 lines are 8 block rows. Its 2 x 1 level still takes one whole
    // block. DXT3 at 12 x 8 has 3 blocks of 16 bytes in each of 2 rows.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 64, 16, 0, 7, 0, 64, 16, 256, 16}, {D3DFMT_A8R8G8B8, 64, 16, 0, 7, 6, 1, 1, 4, 1},
        {D3DFMT_R5G6B5, 30, 10, 2, 2, 1, 15, 5, 30, 5},      {D3DFMT_DXT1, 64, 32, 0, 7, 0, 64, 32, 128, 8},
        {D3DFMT_DXT1, 64, 32, 0, 7, 5, 2, 1, 8, 1},          {D3DFMT_DXT5, 16, 16, 3, 3, 2, 4, 4, 16, 1},
        {D3DFMT_DXT3, 12, 8, 1, 1, 0, 12, 8, 48, 2},
    };
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            d->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        EXPECT_EQ(texture->GetLevelCount(), c.expectLevels);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(c.level, &desc);
        EXPECT_EQ(desc.Width, c.expectWidth);
        EXPECT_EQ(desc.Height, c.expectHeight);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(c.level, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.expectPitch);
        // For DXT formats this counts rows of blocks, not of pixels.
        EXPECT_EQ(texture->Level(c.level)->Memory().Geometry().rows, c.expectRows);
        // Touches every byte that the level should have, so an allocation shorter than pitch times
        // rows can show up here.
        std::memset(locked.pBits, 0xAB, static_cast<std::size_t>(c.expectPitch) * c.expectRows);
        texture->UnlockRect(c.level);
        texture->Release();
    }
}

// Tests pad the rows or store them bottom-up; every copy still lands row by row.
TEST(DeviceResourceTest, PaddedAndNegativePitch) {
    // The three layouts are 12 bytes of padding, bottom-up without padding, and bottom-up with 8
    // bytes. A 4-pixel row takes 16 bytes, so the pitches are 28, -16 and -24.
    for (const MemoryLayout layout :
         {MemoryLayout{12, false}, MemoryLayout{0, true}, MemoryLayout{8, true}}) {
        Dx9DeviceOptions options;
        // The layout goes in through the options because it must be known when the fixture creates
        // the device.
        options.profile.surfaceLayout = layout;
        Dx9DeviceFixture fixture(options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        IDirect3DTexture9* source = nullptr;
        IDirect3DTexture9* target = nullptr;
        // UpdateTexture copies from system memory into the default pool, which fixes the pools of
        // the two textures.
        ASSERT_EQ(d->CreateTexture(4, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
        ASSERT_EQ(d->CreateTexture(4, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const INT row = 16 + static_cast<INT>(layout.rowPadding);
        EXPECT_EQ(locked.Pitch, layout.bottomUp ? -row : row);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Every pixel gets its own value, so a swapped or shifted row cannot pass
                // unnoticed.
                const std::uint32_t pixel = static_cast<std::uint32_t>(y * 16 + x);
                // pBits points at the top row in either layout. With a negative pitch, y * Pitch
                // steps backwards in memory, so the offset has to stay signed.
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &pixel, 4);
            }
        source->UnlockRect(0);
        ASSERT_EQ(d->UpdateTexture(source, target), D3D_OK);
        const PixelMemory& copied = target->Level(0)->Memory();
        std::uint32_t pixel = 0;
        // Reads the last pixel of the last row, x = 3 and y = 2, where an error in the pitch would
        // have added up the most. The value expected is 2 * 16 + 3 = 35.
        std::memcpy(&pixel, copied.Row(2) + 3 * 4, 4);
        EXPECT_EQ(pixel, 2u * 16 + 3);
        source->Release();
        target->Release();
    }
}

// The platform's lock rules for buffers and surfaces; each refused lock counts one fault.
TEST(DeviceResourceTest, LockRules) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DVertexBuffer9* fixed = nullptr;
    IDirect3DVertexBuffer9* dynamic = nullptr;
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* blocks = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &fixed, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_DEFAULT,
                                    &dynamic, nullptr),
              D3D_OK);
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(
        d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &blocks, nullptr), D3D_OK);
    void* data = nullptr;
    D3DLOCKED_RECT locked{};
    // Right and bottom are exclusive. The first rectangle covers columns 4 to 7 and rows 0 to 3,
    // which fits an 8 x 8 level and is also exactly one DXT block. The second runs one column past
    // the edge. The third lies within the level but starts in the middle of a block.
    const RECT inside{4, 0, 8, 4};
    const RECT outside{4, 0, 9, 4};
    const RECT unaligned{2, 0, 8, 4};
    // A refused case leaves unlock empty. That works because the loop calls it only for allowed
    // cases, and calling an empty std::function throws.
    struct Case {
        const char* what;
        std::function<HRESULT()> lock;
        std::function<HRESULT()> unlock;
        bool allowed;
    };
    // The entries run in order on the same five resources, so each allowed lock has to be undone
    // before the next entry. The last two put an unlock in the lock slot and depend on nothing
    // being locked by then. For buffers, offset 0 with size 0 locks everything, and the range that
    // starts at 128 with 129 bytes ends at 257, one past the 256 available.
    const Case cases[] = {
        {"whole static buffer", [&] { return fixed->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK); },
         [&] { return fixed->Unlock(); }, true},
        {"DISCARD on a static buffer", [&] { return fixed->Lock(0, 0, &data, D3DLOCK_DISCARD); }, {}, false},
        {"NOOVERWRITE on a static buffer",
         [&] { return fixed->Lock(0, 16, &data, D3DLOCK_NOOVERWRITE); },
         {},
         false},
        {"READONLY on a write-only buffer",
         [&] { return fixed->Lock(0, 16, &data, D3DLOCK_READONLY); },
         {},
         false},
        {"range past the end", [&] { return fixed->Lock(128, 129, &data, 0); }, {}, false},
        {"offset past the end", [&] { return fixed->Lock(257, 0, &data, 0); }, {}, false},
        {"DISCARD on a dynamic buffer", [&] { return dynamic->Lock(0, 36, &data, D3DLOCK_DISCARD); },
         [&] { return dynamic->Unlock(); }, true},
        {"NOOVERWRITE on a dynamic buffer",
         [&] { return dynamic->Lock(36, 36, &data, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK); },
         [&] { return dynamic->Unlock(); }, true},
        {"DISCARD with NOOVERWRITE",
         [&] { return dynamic->Lock(0, 36, &data, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE); },
         {},
         false},
        {"managed texture", [&] { return managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY); },
         [&] { return managed->UnlockRect(0); }, true},
        {"rectangle inside", [&] { return managed->LockRect(0, &locked, &inside, 0); },
         [&] { return managed->UnlockRect(0); }, true},
        {"rectangle outside", [&] { return managed->LockRect(0, &locked, &outside, 0); }, {}, false},
        {"DISCARD on a texture that is not dynamic",
         [&] { return managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD); },
         {},
         false},
        {"level past the chain", [&] { return managed->LockRect(1, &locked, nullptr, 0); }, {}, false},
        {"render target", [&] { return target->LockRect(0, &locked, nullptr, 0); }, {}, false},
        {"DXT rectangle on blocks", [&] { return blocks->LockRect(0, &locked, &inside, 0); },
         [&] { return blocks->UnlockRect(0); }, true},
        {"DXT rectangle off the blocks",
         [&] { return blocks->LockRect(0, &locked, &unaligned, 0); },
         {},
         false},
        {"unlock without lock", [&] { return managed->UnlockRect(0); }, {}, false},
        {"buffer unlock without lock", [&] { return fixed->Unlock(); }, {}, false},
    };
    for (const Case& c : cases) {
        // Comparing the count around each call ties a fault to its case, which a total at the end
        // could not do.
        const std::size_t before = fixture.Recorder().FaultCount();
        const HRESULT result = c.lock();
        if (c.allowed) {
            EXPECT_EQ(result, D3D_OK) << c.what;
            // Unlocking must succeed too, and the pair together may add no fault.
            EXPECT_EQ(c.unlock(), D3D_OK) << c.what;
            EXPECT_EQ(fixture.Recorder().FaultCount(), before) << c.what;
        } else {
            EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.what;
            EXPECT_EQ(fixture.Recorder().FaultCount(), before + 1) << c.what;
            // Announced after the call, once the case is known to be a refused one.
            fixture.ExpectFaults(1);
        }
    }
    ASSERT_EQ(managed->LockRect(0, &locked, &inside, 0), D3D_OK);
    // pBits points at the corner of the locked rectangle, not at the start of the surface: column
    // 4 times 4 bytes is 16 bytes into row 0.
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits), managed->Level(0)->Memory().Row(0) + 16);
    fixture.ExpectFaults(1);
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    // Ends the first lock, which the refused second one left in place.
    managed->UnlockRect(0);
    for (IUnknown* object : std::initializer_list<IUnknown*>{fixed, dynamic, managed, target, blocks})
        object->Release();
}

TEST(DeviceResourceTest, CreationChecks) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DSurface9* surface = nullptr;
    struct Case {
        const char* what;
        std::function<HRESULT()> create;
    };
    // Among the less obvious entries, a 4 x 4 texture has the levels 4, 2 and 1, so asking for
    // four is one too many. The 16-byte buffer is refused for its FVF and not for being small, as
    // a buffer without an FVF has no vertex size to meet.
    const Case refused[] = {
        {"zero width",
         [&] { return d->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"too many levels",
         [&] { return d->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"managed render target",
         [&] {
             return d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr);
         }},
        {"D16 depth texture on the default adapter",
         [&] {
             return d->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, &texture,
                                     nullptr);
         }},
        {"DXT render target",
         [&] {
             return d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture,
                                     nullptr);
         }},
        {"past the size limit",
         [&] {
             return d->CreateTexture(8192, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"empty buffer", [&] { return d->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr); }},
        {"buffer smaller than its FVF's vertex",
         [&] { return d->CreateVertexBuffer(16, 0, 0x152, D3DPOOL_DEFAULT, &buffer, nullptr); }},
        {"depth surface of a colour format",
         [&] {
             return d->CreateDepthStencilSurface(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &surface, nullptr);
         }},
        {"managed plain surface",
         [&] {
             return d->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface, nullptr);
         }},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(c.create(), D3DERR_INVALIDCALL) << c.what;
        fixture.ExpectFaults(1);
    }
    // The refused calls share these three pointers, so one check after the loop shows that none of
    // them handed out an object.
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(surface, nullptr);
    // A resource past what the device holds is out of video memory, as the platform answers; not a fault.
    EXPECT_EQ(d->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // Running out of memory must leave the pointer null as well, just as a refused argument does.
    EXPECT_EQ(buffer, nullptr);
}

TEST(DeviceResourceTest, ClearFillsTheViewportOfTargetAndDepth) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* target = nullptr;
    // The target is 8 x 8 and R5G6B5, while the depth surface is the fixture's automatic one, so a
    // single Clear has to handle two surfaces of different formats.
    ASSERT_EQ(
        d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    ASSERT_EQ(d->SetRenderTarget(0, surface), D3D_OK);
    // Covers columns and rows 4 to 7. It is set after the render target, because SetRenderTarget
    // resets the viewport to the whole surface.
    const D3DVIEWPORT9 corner{4, 4, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(d->SetViewport(&corner), D3D_OK);
    ASSERT_EQ(
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFF0000, 0.5f, 7),
        D3D_OK);
    std::uint16_t pixel = 0;
    // Pixel (5, 5) lies inside the viewport, at two bytes per pixel. Full red fills the top five
    // bits of R5G6B5, which gives 0xF800.
    std::memcpy(&pixel, surface->Memory().Row(5) + 5 * 2, 2);
    EXPECT_EQ(pixel, 0xF800);
    // Pixel (3, 3) lies just outside the viewport and must keep the zero it was created with.
    std::memcpy(&pixel, surface->Memory().Row(3) + 3 * 2, 2);
    EXPECT_EQ(pixel, 0);
    IDirect3DSurface9* depth = nullptr;
    d->GetDepthStencilSurface(&depth);
    std::uint32_t value = 0;
    // Stencil sits in the low 8 bits and depth in the upper 24. Half of 16777215 is 8388607.5,
    // which rounds up to 0x800000.
    std::memcpy(&value, depth->Memory().Row(4) + 4 * 4, 4);
    EXPECT_EQ(value & 0xFF, 7u);
    EXPECT_EQ(value >> 8, 0x800000u);
    depth->Release();
    // With no depth surface bound, a request to clear depth is a fault and not a silent no-op.
    d->SetDepthStencilSurface(nullptr);
    fixture.ExpectFaults(1);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* back = nullptr;
    d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Puts the back buffer in place of the test's surface, so the device no longer has it bound
    // when the references are released below.
    d->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    target->Release();
}

// Clear writes every unit of its rectangles, cut to the viewport and the surfaces, and no other: colour
// into 16- and 32-bit targets, depth and stencil apart (each keeping the other's bits) or together.
TEST(DeviceResourceTest, ClearWritesExactlyTheUnitsOfItsRectangles) {
    struct Case {
        const char* name;
        D3DFORMAT target;
        D3DFORMAT depth;
        DWORD flags;
        std::vector<D3DRECT> rects;
    };
    // Rectangles are x1, y1, x2, y2 with exclusive ends, and an empty list means the whole
    // viewport. In the second case {6, 0, 40, 3} runs past both the viewport and the surface and
    // is cut to columns 6 to 9 and rows 1 to 2, while {4, 4, 4, 6} has no width and must clear
    // nothing. In the last case the row from 0 to 13 is cut to columns 1 to 9.
    const Case cases[] = {
        {"whole-viewport-depth-keeps-stencil",
         D3DFMT_A8R8G8B8,
         D3DFMT_D24S8,
         D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
         {}},
        {"two-rects-stencil-keeps-depth",
         D3DFMT_R5G6B5,
         D3DFMT_D24S8,
         D3DCLEAR_TARGET | D3DCLEAR_STENCIL,
         {{0, 2, 5, 7}, {6, 0, 40, 3}, {4, 4, 4, 6}}},
        {"one-pixel-d16", D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCLEAR_ZBUFFER, {{3, 3, 4, 4}}},
        {"depth-and-stencil-row",
         D3DFMT_A8R8G8B8,
         D3DFMT_D24S8,
         D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
         {{0, 5, 13, 6}}},
    };
    constexpr UINT Width = 12, Height = 9;
    // Covers columns 1 to 9 and rows 1 to 7 of the 12 x 9 surfaces. This leaves untouched pixels
    // on all four sides, where a write that strays would be seen.
    const D3DVIEWPORT9 viewport{1, 1, 9, 7, 0.0f, 1.0f};
    // The four channels all differ, so swapped channels change the bytes.
    const D3DCOLOR colour = 0x80C04020;
    // Gives the old content of any byte from its index alone, so the check can work it out again
    // without a saved copy. The factor 37 is odd, so 256 consecutive indices give 256 different
    // bytes, starting 11, 48, 85.
    const auto pattern = [](std::size_t i) { return static_cast<std::uint8_t>(i * 37 + 11); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(d->CreateTexture(Width, Height, 1, D3DUSAGE_RENDERTARGET, c.target, D3DPOOL_DEFAULT,
                                   &texture, nullptr),
                  D3D_OK);
        IDirect3DSurface9* target = nullptr;
        texture->GetSurfaceLevel(0, &target);
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(d->CreateDepthStencilSurface(Width, Height, c.depth, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                               nullptr),
                  D3D_OK);
        // The surfaces bound at the start are fetched before they are replaced, so that they can
        // be bound again at the end.
        IDirect3DSurface9* back = nullptr;
        d->GetRenderTarget(0, &back);
        IDirect3DSurface9* oldDepth = nullptr;
        d->GetDepthStencilSurface(&oldDepth);
        d->SetRenderTarget(0, target);
        d->SetDepthStencilSurface(depth);
        // This must come after SetRenderTarget, which would otherwise replace the viewport with
        // one over the whole target.
        ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
        const std::uint32_t targetBytes = DescribeFormat(c.target).unitBytes;
        const std::uint32_t depthBytes = DescribeFormat(c.depth).unitBytes;
        // Writes straight into the memory, because a render target like this one refuses LockRect.
        // Row() is asked for each row so that no pitch is assumed.
        for (UINT y = 0; y < Height; ++y) {
            for (UINT b = 0; b < Width * targetBytes; ++b)
                target->Memory().Row(y)[b] = pattern(y * 1000 + b);
            for (UINT b = 0; b < Width * depthBytes; ++b)
                depth->Memory().Row(y)[b] = pattern(y * 2000 + b);
        }
        const DWORD count = static_cast<DWORD>(c.rects.size());
        ASSERT_EQ(d->Clear(count, count ? c.rects.data() : nullptr, c.flags, colour, 0.25f, 0x5A), D3D_OK);

        std::uint8_t colourUnit[8] = {};
        // The expected bytes come from the format writer, so this test is about which pixels Clear
        // touches, not about how a colour is converted.
        WriteColour(c.target, colour, colourUnit);
        // Works out the expected area apart from Clear, with the viewport bounds written as
        // numbers. A pixel counts if any rectangle holds it, so overlaps do no harm and a
        // rectangle with x1 equal to x2 matches nothing. The casts keep the comparison with the
        // LONG edges signed.
        const auto cleared = [&](UINT x, UINT y) {
            const bool inViewport = x >= 1 && x < 10 && y >= 1 && y < 8;
            if (c.rects.empty())
                return inViewport;
            for (const D3DRECT& r : c.rects)
                if (inViewport && static_cast<LONG>(x) >= r.x1 && static_cast<LONG>(x) < r.x2 &&
                    static_cast<LONG>(y) >= r.y1 && static_cast<LONG>(y) < r.y2)
                    return true;
            return false;
        };
        int wrong = 0;
        for (UINT y = 0; y < Height; ++y)
            for (UINT x = 0; x < Width; ++x) {
                const bool in = cleared(x, y);
                for (UINT b = 0; b < targetBytes; ++b) {
                    const std::uint8_t before = pattern(y * 1000 + x * targetBytes + b);
                    const std::uint8_t expected = in && (c.flags & D3DCLEAR_TARGET) ? colourUnit[b] : before;
                    // The counter rises only on a mismatch, because && stops before it otherwise.
                    // The first three are reported in full and the rest only counted, with target
                    // and depth sharing the one counter.
                    if (target->Memory().Row(y)[x * targetBytes + b] != expected && ++wrong <= 3)
                        ADD_FAILURE() << "target byte " << b << " of (" << x << ", " << y << ")";
                }
                std::uint8_t beforeBytes[4] = {};
                for (UINT b = 0; b < depthBytes; ++b)
                    beforeBytes[b] = pattern(y * 2000 + x * depthBytes + b);
                // Both values start at zero because only depthBytes bytes are copied in. For D16
                // that leaves the upper half zero in both.
                std::uint32_t before = 0;
                std::uint32_t after = 0;
                std::memcpy(&before, beforeBytes, depthBytes);
                std::memcpy(&after, depth->Memory().Row(y) + x * depthBytes, depthBytes);
                std::uint32_t expected = before;
                if (in && c.depth == D3DFMT_D16 && (c.flags & D3DCLEAR_ZBUFFER))
                    expected = 0x4000; // 0.25 of 65535, rounded
                // A quarter of 16777215 is 4194303.75, which rounds to 0x400000 and moves up above
                // the stencil byte. That byte is kept from the old value.
                if (in && c.depth == D3DFMT_D24S8 && (c.flags & D3DCLEAR_ZBUFFER))
                    expected = (expected & 0xFFu) | 0x400000u << 8;
                // Works on the result of the depth step, so with both flags set the value becomes
                // 0x4000005A.
                if (in && c.depth == D3DFMT_D24S8 && (c.flags & D3DCLEAR_STENCIL))
                    expected = (expected & ~0xFFu) | 0x5Au;
                if (after != expected && ++wrong <= 3)
                    ADD_FAILURE() << "depth of (" << x << ", " << y << "): " << std::hex << after
                                  << " against " << expected;
            }
        // Fails for mismatches beyond the three that were reported as well.
        EXPECT_EQ(wrong, 0);
        // Binds the original surfaces again before the references to the test's own ones are given
        // up.
        d->SetRenderTarget(0, back);
        d->SetDepthStencilSurface(oldDepth);
        back->Release();
        if (oldDepth)
            oldDepth->Release();
        depth->Release();
        target->Release();
        texture->Release();
    }
}

// Render target to back buffer (whole surfaces, converting the format), and back to system memory.
TEST(DeviceResourceTest, StretchRectAndReadBack) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* frame = nullptr;
    // Half the size of the 64 x 48 back buffer in each direction, so the copy has to stretch as
    // well as convert.
    ASSERT_EQ(
        d->CreateTexture(32, 24, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &frame, nullptr),
        D3D_OK);
    IDirect3DSurface9* frameSurface = nullptr;
    frame->GetSurfaceLevel(0, &frameSurface);
    d->SetRenderTarget(0, frameSurface);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 0.0f, 0);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Makes the back buffer the target again. The frame is then only a source for the StretchRect
    // below.
    d->SetRenderTarget(0, back);
    ASSERT_EQ(d->StretchRect(frameSurface, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData neither scales nor converts, so this surface has the size and format of
    // the back buffer.
    ASSERT_EQ(d->CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(d->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t pixel = 0;
    // The bottom right pixel, (63, 47), is green only if the stretch reached the far corner of the
    // back buffer.
    std::memcpy(&pixel, static_cast<std::uint8_t*>(locked.pBits) + 47 * locked.Pitch + 63 * 4, 4);
    EXPECT_EQ(pixel, 0xFF00FF00u);
    copy->UnlockRect();
    IDirect3DSurface9* container = nullptr;
    // The container asked for is a texture, although the pointer is typed as a surface. It is used
    // only as an address to compare, never to call a method.
    EXPECT_EQ(frameSurface->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), S_OK);
    EXPECT_EQ(static_cast<void*>(container), static_cast<void*>(frame));
    // Gives back the reference that GetContainer added. The one from CreateTexture is released at
    // the end.
    frame->Release();
    // The back buffer belongs to no texture. The answer is E_NOINTERFACE and, unlike the three
    // calls below, it is not announced as a fault.
    EXPECT_EQ(back->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), E_NOINTERFACE);
    const RECT part{0, 0, 4, 4};
    // The three refusals are a stretch from part of the source, a stretch from a system memory
    // surface into the back buffer, and a read of the 32 x 24 frame into the 64 x 48 copy, which
    // also differs in format.
    fixture.ExpectFaults(3);
    EXPECT_EQ(d->StretchRect(frameSurface, &part, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->StretchRect(copy, nullptr, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->GetRenderTargetData(frameSurface, copy), D3DERR_INVALIDCALL);
    copy->Release();
    back->Release();
    frameSurface->Release();
    frame->Release();
}

} // namespace
