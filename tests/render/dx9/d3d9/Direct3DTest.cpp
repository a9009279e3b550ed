/*
 * Checks what the Direct3D object reports about its adapters and how it creates devices. Adapters
 * come from a list of displays, and their capabilities, formats and vendor come from a profile in
 * the fixture's options. A test that needs another adapter edits those options before it
 * constructs the fixture, then asks the Direct3D object or the device made from it. Queries for
 * something the adapter lacks return D3DERR_NOTAVAILABLE, while invalid arguments return
 * D3DERR_INVALIDCALL and are announced as expected faults.
 */
#include "core/platform/NativeHandles.h"

#include "support/Dx9DeviceFixture.h"
#include "support/FakeDisplays.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::FakeDisplay;
using Karnwick::Testing::FakeDisplays;

TEST(Direct3DTest, OneAdapterPerDisplayWithItsMonitor) {
    // The ids skip 3, so an adapter's index cannot be turned into its display id by adding one
    // throughout.
    std::vector<FakeDisplay> list(3);
    list[0].id = 1;
    list[1].id = 2;
    list[2].id = 4;
    // Declared before the fixture, so the displays exist when it is built and are destroyed after
    // it.
    FakeDisplays displays(list);
    Dx9DeviceOptions options;
    options.displays.clear(); // the scripted displays serve
    Dx9DeviceFixture fixture(options);
    IDirect3D9* d3d = fixture.Direct3D();
    ASSERT_NE(d3d, nullptr);
    ASSERT_EQ(d3d->GetAdapterCount(), 3u);
    for (UINT adapter = 0; adapter < 3; ++adapter) {
        // Adapters 0 and 1 belong to displays 1 and 2, but adapter 2 belongs to display 4.
        const std::uint32_t display = adapter == 2 ? 4 : adapter + 1;
        EXPECT_EQ(static_cast<void*>(d3d->GetAdapterMonitor(adapter)),
                  Engine::Platform::DisplayMonitor(display));
        // Needed beside the comparison above, which two null handles would also satisfy.
        EXPECT_NE(d3d->GetAdapterMonitor(adapter), nullptr);
    }
    // One past the last adapter gives a null monitor. No fault is announced for it, unlike the
    // invalid adapter passed to GetAdapterIdentifier in the next test.
    EXPECT_EQ(d3d->GetAdapterMonitor(3), nullptr);
    // The adapter whose monitor is display 4's is found as the renderer finds it.
    UINT found = 99;
    for (UINT adapter = 0; adapter < d3d->GetAdapterCount(); ++adapter)
        if (static_cast<void*>(d3d->GetAdapterMonitor(adapter)) == Engine::Platform::DisplayMonitor(4)) {
            // If no monitor matched, the starting value 99 would remain, which is not a valid
            // index here.
            found = adapter;
            break;
        }
    EXPECT_EQ(found, 2u);
    // Direct3DCreate9 takes the SDK version, which is 32 for Direct3D 9. Another number yields no
    // object.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

// The default adapter passes every check the renderer makes of a device.
TEST(Direct3DTest, DefaultProfilePassesTheRenderersChecks) {
    Dx9DeviceFixture fixture;
    IDirect3D9* d3d = fixture.Direct3D();
    ASSERT_NE(d3d, nullptr);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The version macros place the major number above the minor one under a fixed prefix, so
    // shader versions of one kind can be compared as plain integers.
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
    EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
    EXPECT_TRUE(caps.DeclTypes & D3DDTCAPS_UBYTE4N);
    EXPECT_GT(caps.MaxPrimitiveCount, 0u);
    // The three checks up to the depth match belong together: R16F as a render target texture, D16
    // as a depth surface, and the two used as a pair.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_R16F),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R16F, D3DFMT_D16),
              D3D_OK);
    // Differs from the D16 check above only in the resource type. By default D16 serves as a
    // surface but not as a texture, which the scripted profile changes.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_TEXTURE, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    // The scripted profile uses this id together with D16 depth textures, so the default adapter
    // must not report it.
    EXPECT_NE(identifier.VendorId, 0x10DEu);
    EXPECT_STREQ(identifier.Description, "Karnwick software adapter");
    fixture.ExpectFaults(1);
    // The default fixture has a single adapter, so index 1 is already out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
}

// Tests script other adapters: few constants, the depth-texture vendor with D16 textures, no R16F.
TEST(Direct3DTest, ScriptedProfiles) {
    Dx9DeviceOptions options;
    options.profile.caps.MaxVertexShaderConst = 96;
    options.profile.vendorId = 0x10DE;
    // Format support is a list of resource type, format and usage. Adding one entry makes D16
    // usable as a depth texture, and removing the R16F entries makes that format unavailable.
    options.profile.formats.push_back({D3DRTYPE_TEXTURE, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL});
    std::erase_if(options.profile.formats, [](const FormatSupport& f) { return f.format == D3DFMT_R16F; });
    // Lists a colour and depth pair that must not match. Pairs outside the list are unaffected, so
    // R5G6B5 still matches D16 below.
    options.profile.depthMismatches.push_back({D3DFMT_R5G6B5, D3DFMT_D24S8});
    Dx9DeviceFixture fixture(options);
    IDirect3D9* d3d = fixture.Direct3D();
    D3DADAPTER_IDENTIFIER9 identifier{};
    d3d->GetAdapterIdentifier(0, 0, &identifier);
    EXPECT_EQ(identifier.VendorId, 0x10DEu);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_TEXTURE, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_R16F),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    D3DCAPS9 caps{};
    // The device must report the same scripted limit as the profile, not the default 256.
    d->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
    const float constants[4] = {};
    // With 96 registers the last is 95. One register written at 96 would end at 97, so it is
    // refused, although the default profile would have room for it.
    EXPECT_EQ(d->SetVertexShaderConstantF(95, constants, 1), D3D_OK);
    fixture.ExpectFaults(1);
    EXPECT_EQ(d->SetVertexShaderConstantF(96, constants, 1), D3DERR_INVALIDCALL);
    IDirect3DTexture9* shadow = nullptr;
    // Works because the profile lists D16 textures with depth usage. The texture's level then
    // serves as the depth surface.
    ASSERT_EQ(
        d->CreateTexture(16, 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, &shadow, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    shadow->GetSurfaceLevel(0, &level);
    EXPECT_EQ(d->SetDepthStencilSurface(level), D3D_OK);
    // Unbinds the surface first, so that the device's binding does not keep it alive after the
    // releases below.
    d->SetDepthStencilSurface(nullptr);
    level->Release();
    shadow->Release();
}

// Runs a table of refused creations, then one that succeeds with the same behaviour flags, which
// shows that the flags were not what caused the refusals.
TEST(Direct3DTest, DeviceCreationChecksItsArguments) {
    Dx9DeviceOptions options;
    options.trace = true;
    Dx9DeviceFixture fixture(options);
    IDirect3D9* d3d = fixture.Direct3D();
    IDirect3DDevice9* device = nullptr;
    // Each case starts from valid parameters and alters one thing. An empty change leaves the
    // parameters alone, for cases where the adapter or the behaviour flags are at fault.
    struct Case {
        const char* what;
        std::function<void(D3DPRESENT_PARAMETERS&)> change;
        UINT adapter;
        DWORD behaviour;
        HRESULT expected;
    };
    const DWORD hardware =
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
    const Case cases[] = {
        {"no adapter 1", {}, 1, hardware, D3DERR_INVALIDCALL},
        {"two kinds of vertex processing",
         {},
         0,
         hardware | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
        {"no window", [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }, 0, hardware,
         D3DERR_INVALIDCALL},
        {"depth format not a depth format",
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, 0, hardware,
         D3DERR_INVALIDCALL},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }, 0, hardware,
         D3DERR_INVALIDCALL},
        {"multisampling", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE; }, 0,
         hardware, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case, since the change edits the parameters and CreateDevice can
        // write to them as well.
        D3DPRESENT_PARAMETERS p = fixture.Parameters();
        // Calling an empty std::function throws, so the cases without a change must skip this.
        if (c.change) {
            c.change(p);
            // A device without a window is made against the focus window; take both away.
        }
        const HWND focus = c.change && p.hDeviceWindow == nullptr ? nullptr : fixture.Window();
        EXPECT_EQ(d3d->CreateDevice(c.adapter, D3DDEVTYPE_HAL, focus, c.behaviour, &p, &device), c.expected)
            << c.what;
        // One pointer is shared by all cases and must still be null after each refusal, so no
        // half-made device is handed out.
        EXPECT_EQ(device, nullptr) << c.what;
        // Multisampling is valid but unsupported. It returns D3DERR_NOTAVAILABLE, for which no
        // fault is expected.
        if (c.expected == D3DERR_INVALIDCALL)
            fixture.ExpectFaults(1);
    }
    D3DPRESENT_PARAMETERS p = fixture.Parameters();
    // Zero back buffers is accepted as a request for one, and the count actually used is written
    // back into the caller's struct.
    p.BackBufferCount = 0;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, fixture.Window(), hardware, &p, &device), D3D_OK);
    EXPECT_EQ(p.BackBufferCount, 1u) << "the parameters come back completed";
    // The device must report the adapter index and the full set of behaviour flags it was created
    // with.
    EXPECT_EQ(device->Adapter(), 0u);
    EXPECT_EQ(device->Behaviour(), hardware);
    device->Release();
}

} // namespace
