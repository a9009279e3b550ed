/*
 * Drives a Direct3D 9 device through its ordinary interface and checks what its call recorder
 * keeps: a trace of calls with arguments and results, failures armed in advance, and faults for
 * refused calls. Each test builds its own fixture, so tracing, armed failures and fault counts do
 * not carry over to the next. Order matters: tracing must be on, or a failure armed, before the
 * call it should affect. Refused calls are announced with ExpectFaults, whereas armed failures
 * need no such announcement.
 */
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;

TEST(CallTraceTest, OffByDefaultThenRecordsMethodArgumentsAndResult) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(fixture.Recorder().Active());
    // Made while tracing is off, so this call must also be missing from the exact list compared
    // further down.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    EXPECT_TRUE(fixture.Trace().empty());

    fixture.Recorder().SetTracing(true);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // 3 is not a render state. The call is refused and counts as a fault, yet it still enters the
    // trace with its error result.
    d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(3), 1);
    fixture.ExpectFaults(1);
    d->SetTransform(D3DTS_VIEW, nullptr);
    fixture.ExpectFaults(1);
    // 0x3F800000 is the bit pattern of 1.0f. The expected call below is written with the float, so
    // a float argument has to match a DWORD by its bits.
    d->SetRenderState(D3DRS_DEPTHBIAS, 0x3F800000);
    const auto trace = fixture.Trace();
    // EqualsCalls compares the whole filtered list, so an extra or a missing SetRenderState fails,
    // not just a wrong one.
    EXPECT_TRUE(EqualsCalls(Only(trace, {Method::SetRenderState}),
                            {Call(Method::SetRenderState, D3DRS_CULLMODE, D3DCULL_NONE).Returning(D3D_OK),
                             Call(Method::SetRenderState, 3u, 1u).Returning(D3DERR_INVALIDCALL),
                             Call(Method::SetRenderState, D3DRS_DEPTHBIAS, 1.0f)}));
    // ContainsInOrder tolerates other calls in between: the refused SetRenderState lies between
    // these two.
    EXPECT_TRUE(ContainsInOrder(
        trace, {Call(Method::SetSamplerState, 0u, D3DSAMP_MIPFILTER, AnyArg),
                Call(Method::SetTransform, D3DTS_VIEW, nullptr).Returning(D3DERR_INVALIDCALL)}));
    // The same two methods the other way round must not match, which shows that the order is
    // really checked.
    EXPECT_FALSE(ContainsInOrder(trace, {Call(Method::SetTransform), Call(Method::SetSamplerState)}));
    // The first traced call is the cull mode: D3DRS_CULLMODE is 22, D3DCULL_NONE is 1 and D3D_OK
    // prints as eight zeros.
    EXPECT_EQ(trace.front().ToString(), "SetRenderState(22, 1) = 0x00000000");
    fixture.Recorder().SetTracing(false);
    fixture.Recorder().ClearTrace();
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    EXPECT_TRUE(fixture.Trace().empty());
    EXPECT_FALSE(fixture.Recorder().Active());
}

// An armed failure returns its result and leaves the device as it was; the n-th call fails once, a
// failure of every call stays until disarmed.
TEST(CallTraceTest, ChosenCallsFail) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // The 2 counts calls from the moment of arming: the first succeeds, the second fails, and the
    // third succeeds again because the failure is used up. After that the recorder is no longer
    // active.
    fixture.Recorder().FailCall(Method::SetRenderState, 2, E_OUTOFMEMORY);
    EXPECT_TRUE(fixture.Recorder().Active());
    EXPECT_EQ(d->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    EXPECT_EQ(d->SetRenderState(D3DRS_FOGENABLE, FALSE), E_OUTOFMEMORY);
    // Starts at 0, so the TRUE read back comes from the device and shows that the failed call did
    // not store its FALSE.
    DWORD fog = 0;
    d->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, static_cast<DWORD>(TRUE));
    EXPECT_EQ(d->SetRenderState(D3DRS_FOGENABLE, FALSE), D3D_OK);
    EXPECT_FALSE(fixture.Recorder().Active());

    // A count of 0 means every call, so all three attempts in the loop fail and the pointer stays
    // null.
    fixture.Recorder().FailCall(Method::CreateTexture, 0, D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DTexture9* texture = nullptr;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    // Armed while the texture failure is still in force. Disarming one method must leave the other
    // armed, which the first Lock below confirms.
    fixture.Recorder().FailCall(Method::Lock, 1, D3DERR_WASSTILLDRAWING);
    fixture.Recorder().Disarm(Method::CreateTexture);
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_WASSTILLDRAWING);
    // A Lock that failed is not counted as a lock, so no Unlock is owed for it; only the second
    // Lock is paired with one.
    EXPECT_EQ(buffer->Memory().LockCount(), 0u);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    buffer->Unlock();
    buffer->Release();
    texture->Release();
    EXPECT_EQ(fixture.Recorder().FaultCount(), 0u) << "armed failures are not faults";
}

// A program that keeps making a refused call keeps counting it, but keeps only the first reasons.
TEST(CallTraceTest, KeptFaultsAreBounded) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Six more than the recorder keeps, so the count and the kept list must differ. Each EndScene
    // is refused because no scene was begun.
    const std::size_t calls = CallRecorder::MaxKeptFaults + 6;
    for (std::size_t i = 0; i < calls; ++i)
        d->EndScene();
    fixture.ExpectFaults(calls);
    EXPECT_EQ(fixture.Recorder().FaultCount(), calls);
    const auto faults = fixture.Recorder().Faults();
    ASSERT_EQ(faults.size(), CallRecorder::MaxKeptFaults);
    EXPECT_EQ(faults.back().method, Method::EndScene);
    EXPECT_EQ(faults.back().reason, "EndScene outside a scene");
}

// Creating the device goes through the same recorder: a scripted failure of CreateDevice returns its
// result and makes nothing.
TEST(CallTraceTest, DeviceCreationCanFail) {
    Dx9DeviceOptions options;
    options.trace = true;
    Dx9DeviceFixture fixture(options);
    fixture.Recorder().FailCall(Method::CreateDevice, 1, D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS p = fixture.Parameters();
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(fixture.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, fixture.Window(),
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    // The fixture makes its device when asked here, after the armed failure has been spent on the
    // direct call. The trace therefore shows the failed CreateDevice before the successful one.
    ASSERT_NE(fixture.Device(), nullptr);
    EXPECT_TRUE(ContainsInOrder(fixture.Trace(), {Call(Method::CreateDevice).Returning(D3DERR_NOTAVAILABLE),
                                                  Call(Method::CreateDevice).Returning(D3D_OK)}));
}

} // namespace
