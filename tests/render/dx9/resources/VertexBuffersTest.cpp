/*
 * Puts the render context's vertex and index buffers, its vertex declarations and its deferred
 * stream binding through their life on a fixture's device. Each test brings up its own renderer,
 * asks the context's static functions for buffers, then compares three things: the returned
 * record, the context's own lists, and what the device holds or was called with. Released buffers
 * move from the live containers to release lists, which the end of the frame empties, so the order
 * of release, reset and frame end matters. The recorder behind the fixture supplies the call trace
 * and can make a chosen device call fail.
 */
#include "render/dx9/resources/VertexBuffers.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/resources/VertexDeclarations.h"

#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// Only the ring test needs the call trace, since it checks lock arguments that leave no mark on
// the buffer itself; the other tests use the fixture's default options.
Dx9RendererOptions Traced() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

// The ring: 60 of 100 from 0 (discard), committed; 60 more wrap to 0 and discard again; then 30 append
// without overwriting; more than the capacity grows the buffer to exactly that many and restarts at 0.
TEST(VertexBuffersTest, DynamicBuffersFillAsARing) {
    Dx9RendererFixture fixture(Traced());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    DynamicVertexBuffer* buffer = PcRenderContext::AcquireDynamicVertexBuffer(context, 100, 16, 338);
    // The last argument is the key. A second request with key 338 returns the existing buffer and
    // adds a reference; its own 5 and 8 are ignored, so the capacity stays 100.
    EXPECT_EQ(PcRenderContext::AcquireDynamicVertexBuffer(context, 5, 8, 338), buffer);
    EXPECT_EQ(buffer->references, 2);
    EXPECT_EQ(buffer->capacity, 100);

    // Drops the calls made by start-up and creation, so that the three locks counted below come
    // from the steps alone.
    fixture.Layer().Recorder().ClearTrace();
    struct Step {
        std::int32_t n;
        std::uint32_t start;
        DWORD lockFlag;
    };
    // The cursor goes 0 to 60; 60 + 60 = 120 exceeds 100, so the second step restarts at 0; then
    // 60 + 30 = 90 fits and the third starts at 60. Discarding lets the driver hand out fresh
    // memory, while no-overwrite promises that vertices already submitted are left alone, so it is
    // right only for an append.
    const Step steps[] = {{60, 0, D3DLOCK_DISCARD}, {60, 0, D3DLOCK_DISCARD}, {30, 60, D3DLOCK_NOOVERWRITE}};
    for (const Step& step : steps) {
        std::uint8_t* at = PcRenderContext::ReserveDynamicVertices(context, buffer, step.n);
        // The caller writes into the buffer's CPU-side bytes at start * 16, not into locked device
        // memory. The third step gets byte 960.
        EXPECT_EQ(at, buffer->bytes.data() + step.start * 16);
        EXPECT_EQ(buffer->lastStart, step.start);
        std::memset(at, 0x5A, std::size_t(step.n) * 16);
        buffer->Commit();
        EXPECT_EQ(buffer->writeCursor, step.start + std::uint32_t(step.n));
    }
    const auto locks = Only(fixture.Layer().Trace(), {Method::Lock});
    ASSERT_EQ(locks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Value 1 is the byte offset, 2 the byte size and 4 the flags. Only the reserved range is
        // locked: the third step locks 480 bytes from 960.
        EXPECT_EQ(locks[i].args.values[1], steps[i].start * 16);
        EXPECT_EQ(locks[i].args.values[2], std::uint64_t(steps[i].n) * 16);
        EXPECT_EQ(locks[i].args.values[4], D3DLOCK_NOSYSLOCK | steps[i].lockFlag);
    }

    // 150 exceeds the whole capacity, so restarting at 0 would not be enough. The CPU copy grows
    // along with it, to 150 * 16 = 2400 bytes.
    PcRenderContext::ReserveDynamicVertices(context, buffer, 150);
    EXPECT_EQ(buffer->capacity, 150);
    EXPECT_EQ(buffer->lastStart, 0u);
    EXPECT_EQ(buffer->bytes.size(), 150u * 16);

    // The result is the number of references left. At zero the key leaves the map and the buffer
    // moves to the release list; the single entry there also shows that growing put nothing in
    // that list.
    EXPECT_EQ(PcRenderContext::ReleaseDynamicVertexBuffer(context, buffer), 1);
    EXPECT_EQ(PcRenderContext::ReleaseDynamicVertexBuffer(context, buffer), 0);
    EXPECT_EQ(context->dynamicBuffers.count(338), 0u);
    EXPECT_EQ(context->dynamicBuffersToRelease.size(), 1u);
}

// Static and index buffers keep their CPU copies: a released one waits for the frame's end, and after a
// reset the device buffers hold the copies again.
TEST(VertexBuffersTest, StaticBuffersSurviveAResetAndWaitForTheFramesEnd) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    IndexBuffer* quad = PcRenderContext::QuadIndexBuffer(context);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(quad->indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(PcRenderContext::QuadIndexBuffer(context), quad);
    EXPECT_EQ(quad->references, 2);

    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 4, 12);
    const float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 12 floats are 48 bytes, which fills the 4 vertices of 12 bytes exactly. With dirty clear
    // afterwards, nothing is left waiting for upload.
    vertices->SetData(data, sizeof data);
    EXPECT_FALSE(vertices->dirty);

    // A reset as the frame's end makes it: outside the scene, which begins again after.
    context->device->EndScene();
    // EndScene was called on the device directly, so the context's flag has to be set by hand to
    // agree with it.
    context->inScene = false;
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    context->inScene = SUCCEEDED(context->device->BeginScene());
    ASSERT_NE(vertices->buffer, nullptr);
    void* bytes = nullptr;
    // Reads the device buffer, not the CPU copy, so equal bytes prove that the reset uploaded the
    // data again. Offset and size 0 lock the whole buffer.
    ASSERT_EQ(vertices->buffer->Lock(0, 0, &bytes, 0), S_OK);
    EXPECT_EQ(std::memcmp(bytes, data, sizeof data), 0);
    vertices->buffer->Unlock();
    // The quad slot and the post-effect set let the old record go and hold a new live one.
    IndexBuffer* restoredQuad = context->quadIndexBuffer;
    ASSERT_NE(restoredQuad, nullptr);
    EXPECT_NE(restoredQuad, quad);
    ASSERT_NE(restoredQuad->buffer, nullptr);
    EXPECT_EQ(restoredQuad->references, 2);
    // The old quad record is not gone after the reset; like any released index buffer it waits in
    // the list for the end of the frame.
    EXPECT_EQ(context->indexBuffersToRelease, (std::vector<IndexBuffer*>{quad}));

    const std::uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    IndexGroup* group = PcRenderContext::CreateIndexGroup(context, 2, triangles);
    EXPECT_EQ(group->indexCount, -1);
    // Appends one triangle as a child and keeps the first 3 entries of the second array as extra
    // data, hence {0, 1, 2}. The group's indexCount was -1 before this.
    PcRenderContext::AppendIndexGroup(context, group, 1, triangles, triangles, 3);
    EXPECT_EQ(group->children.size(), 1u);
    EXPECT_EQ(group->extraArrays[0], (std::vector<std::uint16_t>{0, 1, 2}));
    PcRenderContext::FreeIndexGroup(context, group);
    // The old quad is still waiting, and freeing the group adds two more entries, one for the
    // group and one for its child: 1 + 2 = 3.
    EXPECT_EQ(context->indexBuffersToRelease.size(), 3u);

    // No context is passed, yet the buffer lands in this context's release list. The list is
    // emptied by EndFrame, which takes no context either and works on the active one.
    EXPECT_EQ(ReleaseStaticVertexBuffer(vertices), 0);
    EXPECT_EQ(context->staticBuffersToRelease.size(), 1u);
    vur::render::PcRenderContext::EndFrame();
    EXPECT_TRUE(context->staticBuffersToRelease.empty());
    EXPECT_TRUE(context->indexBuffersToRelease.empty());
}

TEST(VertexBuffersTest, CreationFailuresThrowTheirText) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    struct Case {
        Method method;
        const char* text;
        void (*create)(PcRenderContext*);
    };
    // Each case pairs a device call with the text expected when it fails; 0x8876086C is
    // D3DERR_INVALIDCALL. Key 7 has to be unused, because a known key would only add a reference
    // and create nothing.
    const Case cases[] = {
        {Method::CreateIndexBuffer, "Unable to create index buffer (HRESULT 0x8876086C)",
         [](PcRenderContext* c) { PcRenderContext::CreateIndexBuffer(c, 6); }},
        {Method::CreateVertexBuffer, "Unable to create static vertex buffer (HRESULT 0x8876086C)",
         [](PcRenderContext* c) { PcRenderContext::CreateStaticVertexBuffer(c, 4, 12); }},
        {Method::CreateVertexBuffer, "Unable to create dynamic vertex buffer (HRESULT 0x8876086C)",
         [](PcRenderContext* c) { PcRenderContext::AcquireDynamicVertexBuffer(c, 4, 12, 7); }},
    };
    // Device start's own buffers (the post-effect quad buffers among them) stay as they are.
    const std::size_t indexBuffers = context->indexBuffers.size();
    const std::size_t staticBuffers = context->staticBuffers.size();
    const std::size_t dynamicBuffers = context->dynamicBuffers.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fixture.Layer().Recorder().FailCall(c.method, 1, D3DERR_INVALIDCALL);
        try {
            c.create(context);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // Cases two and three fail the same method, so each must start with no failure still
        // armed.
        fixture.Layer().Recorder().DisarmAll();
    }
    // Unchanged counts show that a failed creation leaves no half-made record in the context's
    // containers.
    EXPECT_EQ(context->indexBuffers.size(), indexBuffers);
    EXPECT_EQ(context->staticBuffers.size(), staticBuffers);
    EXPECT_EQ(context->dynamicBuffers.size(), dynamicBuffers);
}

// The device's declarations hold the format tables; slot 18 is format 10's.
TEST(VertexBuffersTest, DeclarationsHoldTheFormatTables) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Stride in bytes by format number, 0 to 16. A new format needs its entry here, since the loop
    // runs to VertexFormatCount.
    const std::uint32_t strides[] = {20, 20, 32, 52, 32, 32, 44, 64, 44, 36, 24, 20, 28, 36, 52, 20, 44};
    for (std::uint32_t format = 0; format < VertexFormatCount; ++format) {
        SCOPED_TRACE(format);
        IDirect3DVertexDeclaration9* declaration = context->declarations[format];
        ASSERT_NE(declaration, nullptr);
        D3DVERTEXELEMENT9 elements[16];
        UINT count = 16;
        ASSERT_EQ(declaration->GetDeclaration(elements, &count), S_OK);
        const auto table = VertexFormatElements(format);
        // GetDeclaration also counts the closing end marker, which the table does not hold, hence
        // the + 1. The array has room for 16 entries including that marker.
        ASSERT_EQ(count, table.size() + 1);
        EXPECT_EQ(std::memcmp(elements, table.data(), table.size_bytes()), 0);
        // Stream 0's last element ends at the format's stride.
        const D3DVERTEXELEMENT9* last = nullptr;
        for (const auto& element : table)
            if (element.Stream == 0)
                last = &element;
        // Byte size by D3DDECLTYPE: one to four floats, a colour, two types given as 0, then four
        // shorts. A two-float element at offset 12 ends at 12 + 8 = 20. The last element in table
        // order is taken as the furthest, so stream 0 must be listed by rising offset.
        const std::uint32_t sizes[] = {4, 8, 12, 16, 4, 0, 0, 8};
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Offset + sizes[last->Type], strides[format]);
    }
    EXPECT_EQ(context->declarations[17], nullptr);
    // Slot 18 holds the same pointer as slot 10, not a second equal declaration.
    EXPECT_EQ(context->declarations[18], context->declarations[10]);
    EXPECT_EQ(VertexFormatTexcoordSets(14), 4u);
}

} // namespace

namespace {

// A binding is recorded, sent once at the next apply and not again while unchanged; the pending
// vertex-program key follows the format's inputs.
TEST(VertexBuffersTest, BindingsAreSentWhenTheyChange) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 3, 32);
    PcRenderContext::BindVertexBuffers(context, 2, vertices, nullptr, false);
    // Binding only records the request and raises the flag; the device sees it when
    // ApplyTextureStages runs.
    EXPECT_TRUE(context->renderMode.dirtyGroups & DirtyGroup::VertexBinding);
    PcRenderContext::ApplyTextureStages(context, 0);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    context->device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, vertices->buffer);
    EXPECT_EQ(stride, 32u);
    // The device's getters add a reference to what they return, so the test gives it back here and
    // for the declaration below.
    if (stream)
        stream->Release();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    context->device->GetVertexDeclaration(&declaration);
    EXPECT_EQ(declaration, context->declarations[2]);
    if (declaration)
        declaration->Release();
    // A reference, not a copy: the checks after the second apply read the updated key through it.
    const VertexShaderVariantKey& key = context->vertexShaders.pendingKey;
    EXPECT_EQ(key.normal, 1);
    EXPECT_EQ(key.vertexColor, 0);
    EXPECT_EQ(key.transform, 1);
    EXPECT_EQ(key.texcoordCount, 1u);

    PcRenderContext::BindVertexBuffers(context, 2, vertices, nullptr, false);
    EXPECT_FALSE(context->renderMode.dirtyGroups & DirtyGroup::VertexBinding);
    // The same buffer with another format counts as a change, because the declaration and the
    // shader key depend on the format.
    PcRenderContext::BindVertexBuffers(context, 12, vertices, nullptr, false);
    EXPECT_TRUE(context->renderMode.dirtyGroups & DirtyGroup::VertexBinding);
    PcRenderContext::ApplyTextureStages(context, 0);
    EXPECT_EQ(key.transform, 0) << "a pre-transformed format";
    EXPECT_EQ(key.vertexColor, 1);
    EXPECT_EQ(key.texcoordCount, 1u);

    // Format 17 has no declaration, so this binds nothing. Together with the empty binding set on
    // the device state, it lets go of the buffer before its last reference is released.
    PcRenderContext::BindVertexBuffers(context, 17, nullptr, nullptr, false);
    PcRenderContext::ApplyTextureStages(context, 0);
    DeviceState::SetVertexBinding(context->device, {});
    EXPECT_EQ(ReleaseStaticVertexBuffer(vertices), 0);
}

} // namespace
