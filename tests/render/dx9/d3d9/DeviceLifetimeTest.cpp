/*
 * Puts one device through scene pairing, loss and reset, resource ownership, the gamma ramp and
 * the cursor, checking the result of each step. Every test builds its own Dx9DeviceFixture and
 * borrows the device from it. Inside a test the order of calls is part of the check, because each
 * call moves the device into the state that the next expectation relies on. Calls that are refused
 * as misuse are announced through ExpectFaults, while failures caused by a lost device are not.
 */
#include "support/Dx9DeviceFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;

TEST(DeviceLifetimeTest, ScenesPairAndPresentWaitsForTheEnd) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    // The three misuses are a BeginScene inside an open scene, a Present before EndScene and an
    // EndScene with no scene open.
    fixture.ExpectFaults(3);
    EXPECT_EQ(d->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The refused Present leaves the counter alone, so two calls give a count of 1.
    EXPECT_EQ(d->Counters().presents, 1u);
}

// The cooperative level follows its script; a lost device cannot be reset until it reports
// D3DERR_DEVICENOTRESET, and presents fail while it is lost.
TEST(DeviceLifetimeTest, CooperativeLevelScript) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Each TestCooperativeLevel call takes the next entry. The Present and Reset calls in between
    // take none, which is why the second DEVICELOST is still there for the query after them.
    d->ScriptCooperativeLevels({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
    D3DPRESENT_PARAMETERS p = fixture.Parameters();
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Reset(&p), D3DERR_DEVICELOST);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The script has run out here, and its last entry keeps being reported until a Reset succeeds.
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Reset(&p), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Reset refuses while anything of D3DPOOL_DEFAULT, a state block or a reference to the back buffer or the
// automatic depth surface is held; managed resources survive it.
TEST(DeviceLifetimeTest, ResetRefusesWhileDefaultPoolObjectsAreHeld) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    D3DPRESENT_PARAMETERS p = fixture.Parameters();
    // A size other than the current one makes a reset visible: the width stays 64 after a refused
    // Reset and becomes 40 after an accepted one.
    p.BackBufferWidth = 40;
    p.BackBufferHeight = 30;
    // Held through every Reset below, so it also shows that a managed texture does not block one.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);

    // Each take returns one reference that the caller must release. The pointers start as null and
    // the results of the calls are not checked, so the null check in the loop is what reports an
    // object that was not handed out.
    struct Holder {
        const char* what;
        std::function<IUnknown*()> take;
    };
    const Holder holders[] = {
        {"a render-target texture",
         [&]() -> IUnknown* {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             return t;
         }},
        {"a dynamic vertex buffer",
         [&]() -> IUnknown* {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"a depth-stencil surface",
         [&]() -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr);
             return s;
         }},
        {"the back buffer",
         [&]() -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
             return s;
         }},
        {"the automatic depth surface",
         [&]() -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->GetDepthStencilSurface(&s);
             return s;
         }},
        {"a state block",
         [&]() -> IUnknown* {
             IDirect3DStateBlock9* b = nullptr;
             d->CreateStateBlock(D3DSBT_ALL, &b);
             return b;
         }},
    };
    for (const Holder& holder : holders) {
        IUnknown* held = holder.take();
        ASSERT_NE(held, nullptr) << holder.what;
        // One refused Reset per holder, so six are announced by the end of the loop.
        fixture.ExpectFaults(1);
        EXPECT_EQ(d->Reset(&p), D3DERR_INVALIDCALL) << holder.what;
        D3DSURFACE_DESC desc{};
        IDirect3DSurface9* back = nullptr;
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->GetDesc(&desc);
        // This reference has to go before the next round. A held back buffer blocks Reset by
        // itself and would hide whether the next holder does.
        back->Release();
        EXPECT_EQ(desc.Width, 64u) << holder.what << ": a refused reset changes nothing";
        // With the object gone, the next round tests its own holder alone, and the Reset after the
        // loop can succeed.
        held->Release();
    }
    // A default-pool texture that only the device's binding holds goes with the reset.
    IDirect3DTexture9* bound = nullptr;
    ASSERT_EQ(
        d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &bound, nullptr),
        D3D_OK);
    d->SetTexture(0, bound);
    // Gives up the test's own reference, so stage 0 holds the last one. Unlike a reference held by
    // the caller, a binding does not make Reset refuse.
    bound->Release();
    // Moves lighting off its default of TRUE, so that the later check can tell a restored state
    // from one never touched.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(d->Reset(&p), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);
    EXPECT_EQ(desc.Height, 30u);
    back->Release();
    // The automatic depth surface and the viewport must take the new size along with the back
    // buffer.
    IDirect3DSurface9* depth = nullptr;
    d->GetDepthStencilSurface(&depth);
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);
    depth->Release();
    D3DVIEWPORT9 viewport{};
    d->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 40u);
    DWORD lighting = 0;
    d->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE)) << "a reset brings back the default states";
    // A non-null marker that is never dereferenced. It proves that GetTexture wrote a null, where
    // a pointer that started as null would pass even if nothing had been written.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    d->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    managed->Release();
}

// A leaked resource keeps the device alive after its last public reference: the fixture would report
// it, so this test takes the leak back itself.
TEST(DeviceLifetimeTest, ResourcesKeepTheirDevice) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DIndexBuffer9* buffer = nullptr;
    ASSERT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // Taken while both the device and the buffer are alive, as the mark that the count must fall
    // below once the public reference is dropped.
    const std::size_t live = LiveObjects();
    fixture.Release();
    EXPECT_LT(LiveObjects(), live);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice hands out a new reference, which makes the device usable again and needs its own
    // Release.
    ASSERT_EQ(buffer->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, d);
    D3DCAPS9 caps{};
    EXPECT_EQ(owner->GetDeviceCaps(&caps), D3D_OK);
    owner->Release();
    // The buffer goes last, since it is what keeps the device alive once owner has been released.
    buffer->Release();
}

// The ramp read first must already reach 0xFFFF at its top entry. One entry is then changed and
// the whole ramp set again. ShowCursor returns the previous visibility, so hiding twice gives TRUE
// for the initial state and then FALSE.
TEST(DeviceLifetimeTest, GammaRampAndCursor) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    D3DGAMMARAMP ramp{};
    d->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.green[255], 0xFFFF);
    ramp.red[10] = 77;
    d->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    EXPECT_EQ(d->CurrentGammaRamp().red[10], 77);
    EXPECT_EQ(d->ShowCursor(FALSE), TRUE);
    EXPECT_EQ(d->ShowCursor(FALSE), FALSE);
}

} // namespace
