/*
 * Checks which state calls the DeviceState cache sends to the device, holds back or drops. A table
 * of cases each runs a short sequence on a newly bound device, then counts how often one method
 * reached it in the trace. Calls made directly on the device are counted too, so the clean-up
 * lines in some cases are part of the expected number. The remaining tests cover the mapping from
 * samplers to cache slots and the nesting depths that FrameScope and StateScope keep.
 */
#include "render/dx9/device/DeviceState.h"

#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;

// Matches D3DFVF_XYZRHW, the format set before each case: four floats, 16 bytes, already in screen
// space, so a draw needs no transforms.
struct Quad {
    float x, y, z, rhw;
};

const Quad triangle[3] = {{0, 0, 0, 1}, {8, 0, 0, 1}, {0, 8, 0, 1}};

// Draws through the cache rather than the device, because this is the path that flushes deferred
// bindings and forgets stream 0.
HRESULT Draw(IDirect3DDevice9* d) {
    return DeviceState::DrawPrimitiveUP(d, D3DPT_TRIANGLELIST, 1, triangle, sizeof(Quad));
}

// COM has no call that only reads the count. Release returns the new value, so adding a reference
// and dropping it reports the count and leaves it unchanged.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// run makes the calls, method is the one to count and deviceCalls is how many of them must show up
// in the trace.
struct Case {
    const char* name;
    // Runs on a bound device in a scene with the FVF set; faults the layer is expected to refuse.
    std::function<void(IDirect3DDevice9*, Dx9DeviceFixture&)> run;
    Method method;
    std::size_t deviceCalls;
};

// The cache's rules, each case on a freshly bound device: how many calls of the method reach the device.
TEST(Dx9StateCacheTest, CachedDeferredAndPassedThroughCalls) {
    const Case cases[] = {
        {"an unchanged render state is sent once",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
         },
         Method::SetRenderState, 1},
        {"inside a state scope every call is sent, and the next one after it",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
             {
                 // The scope bypasses the cache: one call before it, two inside and the first one
                 // after it make 4. That first one is sent because the cache no longer relies on
                 // what it knew before the scope; the last is dropped as unchanged.
                 StateScope scope(d);
                 DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
                 DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
             }
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
         },
         Method::SetRenderState, 4},
        {"a failed call is sent again",
         [](IDirect3DDevice9* d, Dx9DeviceFixture& f) {
             // The value of a refused call must not be remembered, or the second call would be
             // dropped and the device would never get the state.
             f.Recorder().FailCall(Method::SetRenderState, 1, E_FAIL);
             EXPECT_EQ(DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1), E_FAIL);
             EXPECT_EQ(DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1), D3D_OK);
         },
         Method::SetRenderState, 2},
        {"the displacement and vertex samplers have slots",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             // Two rounds over two samplers make four calls, of which only the first round is
             // sent. Without slots of their own all four would get through.
             for (int i = 0; i < 2; ++i) {
                 DeviceState::SetSamplerState(d, D3DDMAPSAMPLER, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
                 DeviceState::SetSamplerState(d, D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
             }
         },
         Method::SetSamplerState, 2},
        {"a stage or stage state without a slot is passed through at once inside a frame",
         [](IDirect3DDevice9* d, Dx9DeviceFixture& f) {
             // The layer refuses both calls: stages run from 0 to 7, and 33 is past the last stage
             // state. The frame would defer a valid call, so AnyPending being false shows that
             // these were not queued.
             f.ExpectFaults(2);
             FrameScope frame(true);
             DeviceState::SetTextureStageState(d, 8, D3DTSS_COLOROP, D3DTOP_DISABLE);
             DeviceState::SetTextureStageState(d, 0, static_cast<D3DTEXTURESTAGESTATETYPE>(33), 0);
             EXPECT_FALSE(DeviceState::AnyPending());
         },
         Method::SetTextureStageState, 2},
        {"constants past register 255 are passed through and make their registers stale",
         [](IDirect3DDevice9* d, Dx9DeviceFixture& f) {
             f.ExpectFaults(1);
             // Ten registers of four floats. The first call is sent and the second dropped; the
             // third runs from 250 to 259, past the last register, and is sent and refused. Since
             // 250 is then stale, the fourth is sent too, which makes 3.
             const float ten[40] = {};
             DeviceState::SetVertexShaderConstantF(d, 250, ten, 1);
             DeviceState::SetVertexShaderConstantF(d, 250, ten, 1);
             DeviceState::SetVertexShaderConstantF(d, 250, ten, 10);
             DeviceState::SetVertexShaderConstantF(d, 250, ten, 1);
         },
         Method::SetVertexShaderConstantF, 3},
        {"a draw from user memory unbinds stream 0",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             IDirect3DVertexBuffer9* buffer = nullptr;
             ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
             DeviceState::SetStreamSourceLocked(d, 0, buffer, 0, 16);
             DeviceState::SetStreamSourceLocked(d, 0, buffer, 0, 16);
             // DrawPrimitiveUP leaves stream 0 unbound in Direct3D 9. The cache has to follow, or
             // the same binding set next would be dropped and later draws would have no buffer.
             EXPECT_EQ(Draw(d), D3D_OK);
             DeviceState::SetStreamSourceLocked(d, 0, buffer, 0, 16);
             // Made directly on the device, and the third counted call after the first binding and
             // the one following the draw.
             d->SetStreamSource(0, nullptr, 0, 0);
             buffer->Release();
         },
         Method::SetStreamSource, 3},
        {"a texture set away and back within a frame is not sent, and no reference is held",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             IDirect3DTexture9* a = nullptr;
             IDirect3DTexture9* b = nullptr;
             ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
             ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
             // Sent at once, as no frame is open yet. Together with the direct unbinding at the
             // end it accounts for both expected calls; the frame itself adds none.
             DeviceState::SetTexture(d, 0, a);
             const ULONG bReferences = References(b);
             {
                 FrameScope frame(true);
                 DeviceState::SetTexture(d, 0, a);
                 DeviceState::SetTexture(d, 0, b);
                 // A deferred texture is kept alive by a reference of its own until it is flushed
                 // or replaced, so a caller may release it in between.
                 EXPECT_EQ(References(b), bReferences + 1) << "held while pending";
                 DeviceState::SetTexture(d, 0, a);
                 EXPECT_EQ(Draw(d), D3D_OK);
             }
             EXPECT_EQ(References(b), bReferences);
             d->SetTexture(0, nullptr);
             a->Release();
             b->Release();
         },
         Method::SetTexture, 2},
        {"a draw whose flush fails is not made, and the next draw sends the binding again",
         [](IDirect3DDevice9* d, Dx9DeviceFixture& f) {
             IDirect3DTexture9* a = nullptr;
             ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
             {
                 FrameScope frame(true);
                 DeviceState::SetTexture(d, 0, a);
                 // The first draw's flush fails, so Draw returns that error and the draw count
                 // stays 0. The binding stays pending and the second draw sends it again; with the
                 // final unbinding that makes 3 calls.
                 f.Recorder().FailCall(Method::SetTexture, 1, E_FAIL);
                 EXPECT_EQ(Draw(d), E_FAIL);
                 EXPECT_EQ(d->Counters().draws, 0u);
                 EXPECT_EQ(Draw(d), D3D_OK);
                 EXPECT_EQ(d->Counters().draws, 1u);
             }
             d->SetTexture(0, nullptr);
             a->Release();
         },
         Method::SetTexture, 3},
        {"an epoch wrap clears the cache",
         [](IDirect3DDevice9* d, Dx9DeviceFixture&) {
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
             // One more invalidation overflows the counter. The epoch ends at 1 rather than 0, and
             // the cache is emptied, since entries from long ago could otherwise match a small
             // epoch again.
             DeviceState::SetEpochForTesting(std::numeric_limits<std::uint64_t>::max());
             DeviceState::InvalidateAll();
             EXPECT_EQ(DeviceState::Epoch(), 1u);
             DeviceState::SetRenderState(d, D3DRS_ZENABLE, 1);
         },
         Method::SetRenderState, 2},
        {"another device is passed through uncached",
         [](IDirect3DDevice9*, Dx9DeviceFixture& f) {
             IDirect3DDevice9* other = nullptr;
             D3DPRESENT_PARAMETERS p = f.Parameters();
             ASSERT_EQ(f.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow,
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
                       D3D_OK);
             // Only one device can be bound at a time. Binding a second is refused, unbinding it
             // must not disturb the first, and its equal calls both go through.
             EXPECT_FALSE(DeviceState::BindDevice(other));
             DeviceState::UnbindDevice(other);
             DeviceState::SetRenderState(other, D3DRS_ZENABLE, 1);
             DeviceState::SetRenderState(other, D3DRS_ZENABLE, 1);
             other->Release();
         },
         Method::SetRenderState, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that no cached state or armed failure carries over.
        Dx9DeviceOptions options;
        options.trace = true;
        Dx9DeviceFixture fixture(options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        ASSERT_EQ(d->SetFVF(D3DFVF_XYZRHW), D3D_OK);
        ASSERT_TRUE(DeviceState::BindDevice(d));
        // The setup calls above must not count towards the case.
        fixture.Recorder().ClearTrace();
        c.run(d, fixture);
        const auto calls = Only(fixture.Trace(), {c.method});
        EXPECT_EQ(calls.size(), c.deviceCalls) << Karnwick::Testing::Describe(calls);
        DeviceState::UnbindDevice(d);
        EXPECT_EQ(DeviceState::BoundDevice(), nullptr);
        d->EndScene();
    }
}

TEST(Dx9StateCacheTest, SamplerSlots) {
    // Samplers 0 to 15 keep their number, and 256 to 260 follow directly as slots 16 to 20, so 260
    // becomes 260 - 240 = 20. Everything else gives -1 and has no slot.
    const std::pair<std::uint32_t, int> slots[] = {{0, 0},    {15, 15},  {16, -1},  {255, -1}, {256, 16},
                                                   {257, 17}, {260, 20}, {261, -1}, {300, -1}};
    for (const auto& [sampler, slot] : slots) {
        EXPECT_EQ(DeviceState::SamplerSlot(sampler), slot) << sampler;
        // SlotSampler is the inverse for real slots only; -1 must not be passed to it.
        if (slot >= 0)
            EXPECT_EQ(DeviceState::SlotSampler(slot), sampler);
    }
}

TEST(Dx9StateCacheTest, ScopesSetAndRestoreTheThreadsDepthsAndANullDeviceIsRefused) {
    EXPECT_EQ(DeviceState::SetRenderState(nullptr, D3DRS_ZENABLE, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(DeviceState::FlushPending(nullptr), D3DERR_INVALIDCALL);
    {
        // Both scopes raise the lock depth, but only the one given true raises the deferral depth,
        // hence 2 and 1.
        FrameScope outer(true);
        FrameScope inner(false);
        EXPECT_EQ(DeviceState::FrameLockDepth(), 2);
        EXPECT_EQ(DeviceState::DeferDepth(), 1);
        {
            // The bypass depth counts the scope even without a device, and closing the scope
            // brings it back to 0.
            StateScope scope(nullptr);
            EXPECT_EQ(DeviceState::BypassDepth(), 1);
        }
        EXPECT_EQ(DeviceState::BypassDepth(), 0);
    }
    EXPECT_EQ(DeviceState::FrameLockDepth(), 0);
    EXPECT_EQ(DeviceState::DeferDepth(), 0);
}

} // namespace
