/*
 * Checks that draws held back in a queue are drawn later with the state they were issued under,
 * and that their records always find their way back to the pool. A test builds a DeferredSetup,
 * begins a queue, defers triangles, replays and ends the queue, in that order. It then judges the
 * result from the recorded device calls, the pixels and the flags on the pool's records. The pool
 * and the current queue are reached through static functions and so are shared between tests,
 * which is why the setup empties them when it goes. Some tests make a chosen device call fail to
 * see what survives.
 */
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/deferred/DeferringDraws.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Trace.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Only;
using Karnwick::Testing::ReadBackBuffer;
using Method = Engine::Render::DX9::D3D9::Method;

// Positions are already in pixels, and the member order matches ScreenFvf: position with rhw, then
// the diffuse colour.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A triangle over the left half of the 64 x 48 target (pixels 0-31 of every row).
std::vector<ScreenVertex> LeftHalf(std::uint32_t colour) {
    // Direct3D 9 puts pixel centres at whole coordinates, so edges at -0.5 and 31.5 take in
    // columns 0 to 31 exactly, and 47.5 ends after row 47. Two triangles make up the rectangle.
    return {{-0.5f, -0.5f, 0.5f, 1, colour}, {31.5f, -0.5f, 0.5f, 1, colour},
            {31.5f, 47.5f, 0.5f, 1, colour}, {-0.5f, -0.5f, 0.5f, 1, colour},
            {31.5f, 47.5f, 0.5f, 1, colour}, {-0.5f, 47.5f, 0.5f, 1, colour}};
}

// A device in the state a deferred draw needs, the pool following it, a scene begun; the pool and the
// current queue are empty again at the end.
struct DeferredSetup {
    // Must stay declared before device, whose initialiser calls it. Traced is static because it
    // runs while the setup is still being built.
    Dx9DeviceFixture fixture{Traced()};
    IDirect3DDevice9* device = fixture.Device();
    static Dx9DeviceOptions Traced() {
        Dx9DeviceOptions options;
        options.trace = true;
        return options;
    }
    // The trace is cleared last, so the counts in a test begin with its own calls and leave out
    // the setup's.
    DeferredSetup() {
        StateBlockPool::SetDevice(device);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        Baseline();
        fixture.Recorder().ClearTrace();
    }
    ~DeferredSetup() {
        // A test that stops at an ASSERT can leave queues open, nested ones too. Ending a queue
        // makes the one before it current, so the loop runs until none is left. This comes before
        // the pool lets go of the device, since open queues still use its records.
        while (DeferredDrawQueue* queue = DeferredDrawQueue::Current())
            DeferredDrawQueue::End(queue);
        StateBlockPool::SetDevice(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->EndScene();
    }
    // Sets states that DeviceState::MatchesBaseline accepts. Blending has to be on to match, so
    // ONE and ZERO make it write the source colour unchanged; write mask 7 is red, green and blue
    // without alpha. The two depth biases are not set here.
    void Baseline() {
        device->SetFVF(ScreenFvf);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    // The count is in triangles, so the six vertices of LeftHalf are passed as 2. The result tells
    // whether the draw was taken into the queue.
    bool Defer(const std::vector<ScreenVertex>& vertices) {
        return DeferUserPointerDraw(device, vertices.data(), static_cast<std::uint32_t>(vertices.size() / 3),
                                    sizeof(ScreenVertex));
    }
    // Counts calls since the trace was last cleared, not since the device was made.
    std::size_t Count(Method method) const { return Only(fixture.Trace(), {method}).size(); }
    // Alpha is masked off because the baseline does not write it; expected values therefore have
    // six digits.
    std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) {
        return ReadBackBuffer(*device).At(x, y) & 0xFFFFFFu;
    }
};

TEST(DeferredDrawQueueTest, BaselineAcceptsOnlyStatesThatReadNoDestinationAlpha) {
    struct Case {
        const char* name;
        D3DRENDERSTATETYPE state;
        DWORD value;
        bool matches;
    };
    // Each row changes one state of the baseline; the first sets the value it already has and so
    // tests the baseline itself. The bias states take the bits of a float, and 0x3F800000 is 1.0.
    const Case cases[] = {
        {"baseline", D3DRS_SRCBLEND, D3DBLEND_ONE, true},
        {"both source alpha", D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA, true},
        {"saturated source alpha", D3DRS_SRCBLEND, D3DBLEND_SRCALPHASAT, false},
        {"destination alpha", D3DRS_DESTBLEND, D3DBLEND_DESTALPHA, false},
        {"inverse destination alpha", D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA, false},
        {"colour write 7", D3DRS_COLORWRITEENABLE, 7, true},
        {"colour write 15", D3DRS_COLORWRITEENABLE, 15, false},
        {"colour write 8", D3DRS_COLORWRITEENABLE, 8, false},
        {"no blending", D3DRS_ALPHABLENDENABLE, FALSE, false},
        {"depth write", D3DRS_ZWRITEENABLE, TRUE, false},
        {"no depth test", D3DRS_ZENABLE, D3DZB_FALSE, false},
        {"depth bias", D3DRS_DEPTHBIAS, 0x3F800000u, false},
        {"slope bias", D3DRS_SLOPESCALEDEPTHBIAS, 0x3F800000u, false},
    };
    DeferredSetup setup;
    for (const Case& c : cases) {
        setup.Baseline();
        // Baseline leaves the biases alone, so they are reset here. Otherwise the depth bias of
        // one row would still be set in the slope bias row, which would then fail to match for the
        // wrong reason.
        setup.device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        setup.device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
        setup.device->SetRenderState(c.state, c.value);
        EXPECT_EQ(DeviceState::MatchesBaseline(setup.device), c.matches) << c.name;
    }
}

TEST(DeferredDrawQueueTest, WithoutACurrentQueueNothingIsDeferredAndThePoolStaysEmpty) {
    DeferredSetup setup;
    EXPECT_FALSE(setup.Defer(LeftHalf(0xFF00FF00u)));
    EXPECT_TRUE(StateBlockPool::Records().empty());
    // The refusal comes before a state block is made, so a draw outside a queue costs the pool
    // nothing.
    EXPECT_EQ(setup.Count(Method::CreateStateBlock), 0u);
}

TEST(DeferredDrawQueueTest, AQueuedDrawIsDrawnAtReplayWithItsOwnStateAndTheStateIsPutBack) {
    DeferredSetup setup;
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
    // Later draws change the state; the queued draw keeps what it had.
    setup.device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 0u);
    EXPECT_EQ(setup.Pixel(10, 10), 0u);

    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    Karnwick::Testing::ReadBackBuffer(*setup.device).Write("dx9-deferred-replay");
    EXPECT_EQ(setup.Pixel(10, 10), 0x00FF00u);
    EXPECT_EQ(setup.Pixel(50, 10), 0u);
    // Starts at a value the state does not hold, so a read that wrote nothing would show.
    DWORD colourWrite = 99;
    setup.device->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrite);
    // The replay put back the mask set after deferring, not the 7 it drew with.
    EXPECT_EQ(colourWrite, 0u);
    ASSERT_EQ(StateBlockPool::Records().size(), 1u);
    EXPECT_FALSE(StateBlockPool::Records()[0]->inUse);
    EXPECT_TRUE(StateBlockPool::Records()[0]->drawn);
    // Replaying already takes the queue off the current position, but End is still called for it
    // below.
    EXPECT_EQ(DeferredDrawQueue::Current(), nullptr);

    // A second replay draws nothing; the next frame captures into the kept state block.
    setup.fixture.Recorder().ClearTrace();
    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 0u);
    DeferredDrawQueue::End(queue);
    // The write mask is still 0 from above and would not match the baseline, so the next draw
    // would be refused.
    setup.Baseline();
    DeferredDrawQueue* next = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF0000FFu)));
    EXPECT_EQ(setup.Count(Method::CreateStateBlock), 0u);
    EXPECT_EQ(setup.Count(Method::Capture), 1u);
    DeferredDrawQueue::End(next);
}

TEST(DeferredDrawQueueTest, AQueueWithoutEntriesReplaysWithoutTouchingTheDevice) {
    DeferredSetup setup;
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.device);
    // Cleared after Begin, so that the empty trace speaks for the replay alone.
    setup.fixture.Recorder().ClearTrace();
    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    EXPECT_TRUE(setup.fixture.Trace().empty()) << Karnwick::Testing::Describe(setup.fixture.Trace());
    DeferredDrawQueue::End(queue);
}

TEST(DeferredDrawQueueTest, AReplayOntoAChangedTargetDrawsNothingAndReturnsItsRecords) {
    DeferredSetup setup;
    IDirect3DTexture9* texture = nullptr;
    // The second target has the size of the first, so the replay has to notice the different
    // surface itself.
    ASSERT_EQ(setup.device->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* other = nullptr;
    texture->GetSurfaceLevel(0, &other);
    IDirect3DSurface9* back = nullptr;
    // GetRenderTarget and GetSurfaceLevel each add a reference, which the test releases once the
    // back buffer is bound again.
    setup.device->GetRenderTarget(0, &back);
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
    setup.device->SetRenderTarget(0, other);
    // Nothing more is deferred onto the other target.
    EXPECT_FALSE(setup.Defer(LeftHalf(0xFF00FF00u)));
    EXPECT_FALSE(DeferredDrawQueue::Replay(queue));
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 0u);
    // One record, not two: the refused draw took none from the pool.
    ASSERT_EQ(StateBlockPool::Records().size(), 1u);
    const DeferredDrawRecord& record = *StateBlockPool::Records()[0];
    EXPECT_FALSE(record.inUse);
    EXPECT_EQ(record.stateBlock, nullptr); // its next use makes a new one
    DeferredDrawQueue::End(queue);
    setup.device->SetRenderTarget(0, back);
    back->Release();
    other->Release();
    texture->Release();

    setup.fixture.Recorder().ClearTrace();
    DeferredDrawQueue* next = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
    // The record lost its state block in the refused replay, so this capture has to make one,
    // unlike after a successful replay.
    EXPECT_EQ(setup.Count(Method::CreateStateBlock), 1u);
    DeferredDrawQueue::End(next);
}

TEST(DeferredDrawQueueTest, InjectedFailuresDrawAtOnceOrFailTheReplayButReturnEveryRecord) {
    struct Case {
        const char* name;
        Method method;
        // Which call of the method fails, counted from when the failure is armed, after Begin.
        unsigned nth;
        bool deferred;
        bool replayed;
    };
    // With two draws deferred, creations 1 and 2 belong to the records and 3 to the saved device
    // state; applies 1 and 2 belong to the records and 3 puts the saved state back. A failure at
    // the first creation refuses the first draw, and the replay then succeeds with the second
    // alone.
    const Case cases[] = {
        {"state block not made", Method::CreateStateBlock, 1, false, true},
        {"device state not saved", Method::CreateStateBlock, 3, true, false},
        {"record state not applied", Method::Apply, 1, true, false},
        {"saved state not applied", Method::Apply, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeferredSetup setup;
        DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.device);
        setup.fixture.Recorder().FailCall(c.method, c.nth, D3DERR_INVALIDCALL);
        const bool first = setup.Defer(LeftHalf(0xFF00FF00u));
        EXPECT_EQ(first, c.deferred);
        // The failure hits one call, so the second draw is taken in each row.
        EXPECT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
        EXPECT_EQ(DeferredDrawQueue::Replay(queue), c.replayed);
        // A failed record draw does not stop the others.
        EXPECT_GE(setup.Count(Method::DrawPrimitiveUP), c.replayed || c.method == Method::Apply ? 1u : 0u);
        for (const auto& record : StateBlockPool::Records()) {
            EXPECT_FALSE(record->inUse);
            // The flag follows the result of the whole replay: when the saved state cannot be put
            // back, both records were drawn and still read false.
            EXPECT_EQ(record->drawn, c.replayed);
        }
        // After a failed replay the saved state is dropped and not kept for the next one.
        if (!c.replayed)
            EXPECT_EQ(StateBlockPool::SavedState(), nullptr);
        // Failures are disarmed first, so the cleanup that follows meets a working device.
        setup.fixture.Recorder().DisarmAll();
        DeferredDrawQueue::End(queue);
    }
}

TEST(DeferredDrawQueueTest, VertexBuffersGrowToTwiceTheirCapacityOrTheNeededSize) {
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t capacity;
    };
    // The new capacity is the larger of twice the old and the size needed: 1500 after 1000 gives
    // 2000, 2500 gives 2500 because 2000 is too small, and 800 fits, so 1000 stays.
    const Case cases[] = {{1000, 1500, 2000}, {1000, 2500, 2500}, {1000, 800, 1000}};
    DeferredSetup setup;
    const std::vector<std::uint8_t> bytes(4000, 7);
    for (const Case& c : cases) {
        // The record is local and not one of the pool's, so DestroyRecord must free its buffers at
        // the end of each row.
        DeferredDrawRecord record;
        ASSERT_TRUE(
            StateBlockPool::UploadVertices(setup.device, record, 0, {nullptr, bytes.data(), c.first}));
        ASSERT_TRUE(
            StateBlockPool::UploadVertices(setup.device, record, 0, {nullptr, bytes.data(), c.second}));
        EXPECT_EQ(record.vertexCapacity[0], c.capacity);
        // The size is read from the buffer as well, to show that the recorded capacity is the real
        // one.
        D3DVERTEXBUFFER_DESC desc{};
        record.vertexBuffers[0]->GetDesc(&desc);
        EXPECT_EQ(desc.Size, c.capacity);
        StateBlockPool::DestroyRecord(record);
    }
}

TEST(DeferredDrawQueueTest, FailedUploadsKeepOrDropTheBufferAsTheStepThatFailed) {
    struct Case {
        const char* name;
        Method method;
        std::uint32_t capacityAfter;
        bool bufferKept;
    };
    // The first upload makes 100 triangles x 3 indices x 2 bytes = 600 bytes. A refused growth or
    // lock leaves that buffer usable, while a failed unlock drops it and sets the capacity to 0.
    const Case cases[] = {{"growth refused", Method::CreateIndexBuffer, 600, true},
                          {"lock refused", Method::Lock, 600, true},
                          {"unlock refused", Method::Unlock, 0, false}};
    DeferredSetup setup;
    const std::vector<std::uint16_t> indices(600, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeferredDrawRecord record;
        ASSERT_TRUE(StateBlockPool::UploadIndices(setup.device, record, {indices.data(), 100}));
        // Armed after the first upload, so the failure falls in the second.
        setup.fixture.Recorder().FailCall(c.method, 1, D3DERR_INVALIDCALL);
        // 150 primitives need 900 bytes: a new buffer of 1200 unless it fails.
        const std::uint32_t primitives = c.method == Method::CreateIndexBuffer ? 150 : 100;
        EXPECT_FALSE(StateBlockPool::UploadIndices(setup.device, record, {indices.data(), primitives}));
        EXPECT_EQ(record.indexCapacity, c.capacityAfter);
        EXPECT_EQ(record.indexBuffer != nullptr, c.bufferKept);
        setup.fixture.Recorder().DisarmAll();
        StateBlockPool::DestroyRecord(record);
    }
}

TEST(DeferredDrawQueueTest, ANestedQueueRestoresTheOuterOneAndTheOuterEndDropsUnusedState) {
    DeferredSetup setup;
    DeferredDrawQueue* outer = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
    DeferredDrawQueue* inner = DeferredDrawQueue::Begin(setup.device);
    EXPECT_EQ(inner->previous, outer);
    // Goes into the inner queue, the current one, while the outer draw keeps waiting.
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF0000FFu)));
    EXPECT_TRUE(DeferredDrawQueue::Replay(inner));
    // The inner replay makes the outer queue current again, and the End after it must not step
    // back a second time.
    EXPECT_EQ(DeferredDrawQueue::Current(), outer);
    DeferredDrawQueue::End(inner);
    EXPECT_EQ(DeferredDrawQueue::Current(), outer);
    EXPECT_TRUE(DeferredDrawQueue::Replay(outer));
    DeferredDrawQueue::End(outer);
    EXPECT_EQ(DeferredDrawQueue::Current(), nullptr);
    // Two records are needed because the outer draw still held the first when the inner one was
    // captured.
    ASSERT_EQ(StateBlockPool::Records().size(), 2u);
    EXPECT_NE(StateBlockPool::SavedState(), nullptr);

    // A frame that defers nothing lets both records' state blocks go, and then the saved state.
    DeferredDrawQueue::End(DeferredDrawQueue::Begin(setup.device));
    for (const auto& record : StateBlockPool::Records())
        EXPECT_EQ(record->stateBlock, nullptr);
    EXPECT_EQ(StateBlockPool::SavedState(), nullptr);
}

TEST(DeferredDrawQueueTest, AnEndWithoutReplayReturnsTheRecordsUndrawn) {
    DeferredSetup setup;
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.device);
    ASSERT_TRUE(setup.Defer(LeftHalf(0xFF00FF00u)));
    // Ending takes over what the replay would have done for the records: they become free again,
    // but nothing is drawn.
    DeferredDrawQueue::End(queue);
    EXPECT_EQ(DeferredDrawQueue::Current(), nullptr);
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 0u);
    ASSERT_EQ(StateBlockPool::Records().size(), 1u);
    EXPECT_FALSE(StateBlockPool::Records()[0]->inUse);
    // The free record stays in the pool for reuse until Clear removes it.
    StateBlockPool::Clear();
    EXPECT_TRUE(StateBlockPool::Records().empty());
}

} // namespace
