/*
 * Checks which draws a Direct3D 9 device accepts, what it counts for them, and how occlusion
 * queries answer. Most draws use one small indexed mesh that binds itself to the device; the
 * others pass their vertices from user memory. The tests read results from return codes, from the
 * device's counters and from the recorder's faults, and a refused draw must be matched by an
 * ExpectFaults call. State set on the device stays until it is changed, so the order of calls
 * within a test matters, and drawing happens between BeginScene and EndScene.
 */
#include "support/Dx9DeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;

// A triangle list of 4 vertices (12-byte positions) and 6 indices in device buffers.
struct Geometry {
    // Besides creating the buffers this binds them, so a test can draw at once. Only the indices
    // are written, because the draw checks look at their values; 48 bytes are 4 vertices of 12,
    // and 12 bytes are 6 indices of 2.
    explicit Geometry(IDirect3DDevice9* d) {
        d->CreateVertexBuffer(48, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices, nullptr);
        d->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr);
        void* data = nullptr;
        indices->Lock(0, 0, &data, 0);
        const std::uint16_t list[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data, list, sizeof list);
        indices->Unlock();
        // The stride of 12 is exactly the three floats of D3DFVF_XYZ; a smaller one makes draws
        // invalid, as RefusedDraws shows.
        d->SetStreamSource(0, vertices, 0, 12);
        d->SetIndices(indices);
        d->SetFVF(D3DFVF_XYZ);
    }
    // Gives up the references from creation. A Geometry has to be declared after the fixture, so
    // that it is destroyed first, while the device still exists.
    ~Geometry() {
        vertices->Release();
        indices->Release();
    }
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
};

TEST(DeviceDrawTest, ValidDrawsAreCounted) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    Geometry geometry(d);
    d->BeginScene();
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Starting at index 3 the triangle is 2, 1, 3, which lies in the declared range of 3 vertices
    // from 1. The base of -1 shifts it to vertices 1, 0, 2, so a negative base is fine as long as
    // the sum stays inside the buffer.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 1, 3, 3, 1), D3D_OK);
    const float strip[4][4] = {};
    d->SetFVF(D3DFVF_XYZRHW);
    // Four vertices make a strip of two triangles, and 16 bytes are the four floats of XYZRHW. The
    // primitives of the three draws add up to 2 + 1 + 2 = 5.
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, 16), D3D_OK);
    d->EndScene();
    EXPECT_EQ(d->Counters().draws, 3u);
    EXPECT_EQ(d->Counters().primitives, 5u);
    // A draw from user memory leaves stream 0 unbound (and its buffer released).
    IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    // Non-zero to begin with, so the stride of 0 checked below must have been written by the call.
    UINT offset = 1, stride = 1;
    d->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);
}

// What makes a draw invalid: each row is refused with one fault and counts no draw.
TEST(DeviceDrawTest, RefusedDraws) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    Geometry geometry(d);
    // The 128 x 48 target has to exceed the fixture's depth surface in at least one direction, or
    // the row about depth size would not be refused.
    IDirect3DTexture9* wide = nullptr;
    ASSERT_EQ(
        d->CreateTexture(128, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &wide, nullptr),
        D3D_OK);
    IDirect3DSurface9* wideSurface = nullptr;
    wide->GetSurfaceLevel(0, &wideSurface);
    IDirect3DSurface9* back = nullptr;
    // Kept so that the same row can put the original render target back.
    d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);

    // A row breaks one thing, makes a draw that must fail, then mends what it broke. An empty
    // arrange or restore is skipped, which suits rows whose draw arguments alone are wrong.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<HRESULT()> draw;
        std::function<void()> restore;
    };
    // The reference draw, valid with the bindings made by Geometry. Rows that break state use it
    // as the failing draw, and the loop uses it after each row to show that the state is whole
    // again.
    auto draw = [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); };
    // The range rows go just past a limit of the mesh. Base 1 plus 4 vertices needs 5 of the 4
    // present; start 3 plus 6 indices needs 9 of 6; and with only 3 vertices declared, the index 3
    // at the end of the list is out of range. Row order matters, because the faults are looked up
    // by row number at the end.
    const Case cases[] = {
        {"outside a scene", [&] { d->EndScene(); }, draw, [&] { d->BeginScene(); }},
        {"no vertex input",
         [&] {
             // Either of the two can supply the vertex layout, so both have to be cleared for this
             // row.
             d->SetFVF(0);
             d->SetVertexDeclaration(nullptr);
         },
         draw, [&] { d->SetFVF(D3DFVF_XYZ); }},
        {"no index buffer", [&] { d->SetIndices(nullptr); }, draw, [&] { d->SetIndices(geometry.indices); }},
        {"no vertex buffer", [&] { d->SetStreamSource(0, nullptr, 0, 0); }, draw,
         [&] { d->SetStreamSource(0, geometry.vertices, 0, 12); }},
        {"stride below the vertex", [&] { d->SetStreamSource(0, geometry.vertices, 0, 8); }, draw,
         [&] { d->SetStreamSource(0, geometry.vertices, 0, 12); }},
        {"vertex range past the buffer",
         {},
         [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2); },
         {}},
        {"index range past the buffer",
         {},
         [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); },
         {}},
        {"index outside the declared vertices",
         {},
         [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2); },
         {}},
        {"no primitives", {}, [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 0); }, {}},
        {"unknown primitive type",
         {},
         [&] { return d->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 0, 4, 0, 2); },
         {}},
        {"depth smaller than the target", [&] { d->SetRenderTarget(0, wideSurface); }, draw,
         [&] { d->SetRenderTarget(0, back); }},
        {"locked vertex buffer",
         [&] {
             void* p;
             // The lock is left open across the draw; the row's restore step closes it.
             geometry.vertices->Lock(0, 0, &p, 0);
         },
         draw, [&] { geometry.vertices->Unlock(); }},
        {"user memory with no data",
         {},
         [&] { return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 12); },
         {}},
        {"user memory with a stride below the vertex",
         {},
         [&] {
             const float v[9] = {};
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8);
         },
         {}},
    };
    // The scene must be open before the loop, since the first row starts by ending it and its
    // restore step begins it again.
    d->BeginScene();
    for (const Case& c : cases) {
        if (c.arrange)
            c.arrange();
        // Read anew for each row, because the valid draw at the end of the previous row has raised
        // the counter.
        const std::uint64_t draws = d->Counters().draws;
        EXPECT_EQ(c.draw(), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(d->Counters().draws, draws) << c.what;
        fixture.ExpectFaults(1);
        if (c.restore)
            c.restore();
        // This also shows that a refused DrawPrimitiveUP leaves stream 0 bound. A successful one
        // unbinds it, and the indexed draw would then have no vertex buffer.
        EXPECT_EQ(draw(), D3D_OK) << "after " << c.what;
    }
    d->EndScene();
    const auto faults = fixture.Recorder().Faults();
    // One fault per row and none from the valid draws in between, so fault 1 belongs to the second
    // row, the missing vertex input.
    ASSERT_EQ(faults.size(), std::size(cases));
    EXPECT_EQ(faults[1].reason, "neither a vertex declaration nor an FVF code is set");
    // GetBackBuffer and GetSurfaceLevel each handed out a reference, which is returned here along
    // with the texture's own.
    back->Release();
    wideSurface->Release();
    wide->Release();
}

TEST(DeviceDrawTest, ShaderModelsMustFitTogether) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    Geometry geometry(d);
    // Returns a blob that the caller must release. EXPECT is used because an ASSERT returns
    // without a value and cannot stand in a function that returns one.
    auto make = [](const char* text) {
        ID3DBlob* code = nullptr;
        EXPECT_EQ(D3DAssemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, nullptr), S_OK)
            << text;
        return code;
    };
    ID3DBlob* vs3 = make("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    ID3DBlob* vs1 = make("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    ID3DBlob* ps2 = make("ps_2_0\nmov oC0, c0\n");
    ID3DBlob* ps3 = nullptr;
    const char* ps3Text = "float4 main() : COLOR { return 1; }";
    ASSERT_EQ(D3DCompile(ps3Text, std::strlen(ps3Text), "t", nullptr, nullptr, "main", "ps_3_0", 0, 0, &ps3,
                         nullptr),
              S_OK);
    IDirect3DVertexShader9* vertex3 = nullptr;
    IDirect3DVertexShader9* vertex1 = nullptr;
    IDirect3DPixelShader9* pixel2 = nullptr;
    IDirect3DPixelShader9* pixel3 = nullptr;
    // The shaders are created from the blobs' memory, so the blobs have to stay alive at least
    // until these calls are done.
    ASSERT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(vs3->GetBufferPointer()), &vertex3), D3D_OK);
    ASSERT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(vs1->GetBufferPointer()), &vertex1), D3D_OK);
    ASSERT_EQ(d->CreatePixelShader(static_cast<const DWORD*>(ps2->GetBufferPointer()), &pixel2), D3D_OK);
    ASSERT_EQ(d->CreatePixelShader(static_cast<const DWORD*>(ps3->GetBufferPointer()), &pixel3), D3D_OK);
    struct Pair {
        IDirect3DVertexShader9* vertex;
        IDirect3DPixelShader9* pixel;
        bool fits;
    };
    // A model 3 shader on one side needs a model 3 shader on the other. A null shader, meaning the
    // fixed pipeline, goes with the lower models but not with model 3, so both mixed rows with a
    // null are refused.
    const Pair pairs[] = {
        {nullptr, nullptr, true}, {vertex1, nullptr, true}, {vertex1, pixel2, true},
        {vertex3, pixel3, true},  {vertex3, pixel2, false}, {vertex3, nullptr, false},
        {vertex1, pixel3, false}, {nullptr, pixel3, false},
    };
    d->BeginScene();
    for (const Pair& pair : pairs) {
        d->SetVertexShader(pair.vertex);
        d->SetPixelShader(pair.pixel);
        DWORD passes = 0;
        // A bad pair gets a different code from each call: ValidateDevice names a conflict, the
        // draw is simply invalid. One fault is expected for the two together, the draw's.
        EXPECT_EQ(d->ValidateDevice(&passes), pair.fits ? D3D_OK : D3DERR_CONFLICTINGRENDERSTATE);
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2),
                  pair.fits ? D3D_OK : D3DERR_INVALIDCALL);
        if (!pair.fits)
            fixture.ExpectFaults(1);
    }
    d->EndScene();
    // Unbound first, so that the device does not hold on to the last pair when the test releases
    // its own references.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{vertex3, vertex1, pixel2, pixel3, vs3, vs1, ps2, ps3})
        object->Release();
}

// Occlusion queries read S_FALSE a scripted number of times, then their scripted sample counts.
TEST(DeviceDrawTest, OcclusionQueriesFollowTheirScript) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Two reads that are not ready, then 400 and 100 for the first two results, then 7 for any
    // result after the list has run out.
    d->ScriptOcclusion(OcclusionScript{2, {400, 100}, 7});
    IDirect3DQuery9* first = nullptr;
    IDirect3DQuery9* second = nullptr;
    ASSERT_EQ(d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &first), D3D_OK);
    ASSERT_EQ(d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &second), D3D_OK);
    for (IDirect3DQuery9* query : {first, second}) {
        query->Issue(D3DISSUE_BEGIN);
        query->Issue(D3DISSUE_END);
    }
    DWORD samples = 0;
    EXPECT_EQ(first->GetData(&samples, sizeof samples, 0), S_FALSE);
    EXPECT_EQ(first->GetData(&samples, sizeof samples, 0), S_FALSE);
    EXPECT_EQ(first->GetData(&samples, sizeof samples, 0), S_OK);
    EXPECT_EQ(samples, 400u);
    // A read without a buffer is a plain poll. It still uses up one of this query's two not-ready
    // answers, which are counted apart from those of the first query.
    EXPECT_EQ(second->GetData(nullptr, 0, 0), S_FALSE);
    second->GetData(nullptr, 0, 0);
    EXPECT_EQ(second->GetData(&samples, sizeof samples, 0), S_OK);
    EXPECT_EQ(samples, 100u);
    // Issued again with the list used up. Two reads are spent on the not-ready answers before the
    // third returns the fallback of 7.
    second->Issue(D3DISSUE_BEGIN);
    second->Issue(D3DISSUE_END);
    second->GetData(&samples, sizeof samples, 0);
    second->GetData(&samples, sizeof samples, 0);
    EXPECT_EQ(second->GetData(&samples, sizeof samples, 0), S_OK);
    EXPECT_EQ(samples, 7u);
    // Announces the fault of the next Issue: a query that was never begun cannot be ended.
    fixture.ExpectFaults(1);
    IDirect3DQuery9* fresh = nullptr;
    d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &fresh);
    EXPECT_EQ(fresh->Issue(D3DISSUE_END), D3DERR_INVALIDCALL);
    fresh->Release();
    first->Release();
    second->Release();
}

// Unscripted, an occlusion query answers at once with the samples its draws passed: an 8 x 4 pixel
// rectangle (pixel centres on integer coordinates) counts 32 where it passes, 0 where the depth or the
// alpha test rejects it, and nothing drawn counts 0; draws outside a query are not counted.
TEST(DeviceDrawTest, OcclusionQueriesCountThePassedSamples) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // The fields follow the FVF set below, XYZRHW then diffuse, and the struct's size is passed as
    // the stride.
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // The edges lie half a pixel outside the centres: -0.5 to 7.5 covers the centres 0 to 7, and
    // -0.5 to 3.5 covers 0 to 3, which makes 8 x 4 = 32 samples.
    const auto rectangle = [&](float z, D3DCOLOR colour) {
        const ScreenVertex strip[4] = {{-0.5f, -0.5f, z, 1, colour}, {7.5f, -0.5f, z, 1, colour},
                                       {-0.5f, 3.5f, z, 1, colour}, {7.5f, 3.5f, z, 1, colour}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex)), D3D_OK);
    };
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    const auto counted = [&](auto draw) {
        query->Issue(D3DISSUE_BEGIN);
        draw();
        query->Issue(D3DISSUE_END);
        // Starts at a value no check expects, so a result that was not written cannot pass for a
        // count of 0.
        DWORD samples = 0xDEADu;
        EXPECT_EQ(query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), S_OK);
        return samples;
    };
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    d->BeginScene();
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // With LESS, 0.7 fails against the 0.5 left by the first rectangle, while 0.2 passes.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    rectangle(0.5f, 0xFFFFFFFFu); // outside any query
    EXPECT_EQ(counted([] {}), 0u);
    EXPECT_EQ(counted([&] { rectangle(0.7f, 0xFFFFFFFFu); }), 0u) << "behind the first rectangle";
    EXPECT_EQ(counted([&] { rectangle(0.2f, 0xFFFFFFFFu); }), 32u) << "in front of it";
    // From here on depth rejects nothing, so 0.9 passes although nearer rectangles are already
    // drawn and the later zero can only come from the alpha test.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    EXPECT_EQ(counted([&] { rectangle(0.9f, 0xFFFFFFFFu); rectangle(0.9f, 0xFFFFFFFFu); }), 64u)
        << "both draws, colour writes off";
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE); // no texture: the vertex's alpha
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    EXPECT_EQ(counted([&] { rectangle(0.9f, 0x40FFFFFFu); }), 0u) << "alpha 0x40 is not greater than 0x80";
    EXPECT_EQ(counted([&] { rectangle(0.9f, 0xC0FFFFFFu); }), 32u);
    d->EndScene();
    // Counts draws, not samples: one outside a query, one behind, one in front, two with colour
    // writes off and two with the alpha test. Draws whose samples were all rejected are included.
    EXPECT_EQ(d->Counters().rasterised, 7u);
    query->Release();
}

} // namespace
