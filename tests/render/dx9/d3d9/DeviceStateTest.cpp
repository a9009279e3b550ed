/*
 * Checks that a Direct3D 9 device remembers its state: first the defaults of a new device, then
 * values set and read back, refused calls, references held on bound objects, state blocks,
 * transforms and vertex input. Each test builds its own fixture and takes the device from it, so
 * no state passes from one test to the next. The usual path is a Set call, the matching Get call
 * and a comparison. Calls meant to fail are announced to the fixture through ExpectFaults, and
 * objects a test creates or gets back from the device are released before the fixture goes.
 */
#include "support/Dx9DeviceFixture.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;

// Reads a device on which nothing has been set. The samples cover render states, texture stages,
// samplers, the viewport and the FVF.
TEST(DeviceStateTest, StartsWithThePlatformsDefaults) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* device = fixture.Device();
    ASSERT_NE(device, nullptr);
    struct Expected {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // Render states are passed as DWORDs, so the floating-point fog end is compared by its bit
    // pattern: 1.0f is 0x3F800000, not the integer 1.
    const Expected renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)},
        {D3DRS_ALPHABLENDENABLE, FALSE},
    };
    for (const Expected& e : renderStates) {
        // The filler matches no expected value, so a Get call that returned D3D_OK without writing
        // would still fail the comparison.
        DWORD value = 0xDEAD;
        EXPECT_EQ(device->GetRenderState(e.state, &value), D3D_OK);
        EXPECT_EQ(value, e.value) << "render state " << e.state;
    }
    // One variable serves four reads. Each expected value differs from the one before it (0, then
    // 4, 1, 3, 1), so a read that wrote nothing would show up.
    DWORD value = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    // The default coordinate index is the stage's own number, so stage 3 reads 3. Stage 0 could
    // not tell this rule from a plain zero.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 3u);
    device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    // The default viewport covers the whole 64 x 48 target of the fixture's device. The zeroed
    // struct cannot pass by accident.
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 48u);
    // Starts at 1 because the expected answer is 0; otherwise a GetFVF that wrote nothing would
    // pass.
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
}

// Every family of state keeps what is set behind its Get call; a call the platform refuses returns
// D3DERR_INVALIDCALL, counts one fault and changes nothing.
TEST(DeviceStateTest, SetThenGetAndRefusedCalls) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    DWORD value = 0;
    // The bits of 0.5f, which must come back unchanged rather than converted. The same value is
    // read again after the refused calls.
    ASSERT_EQ(d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0x3F000000), D3D_OK);
    d->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &value);
    EXPECT_EQ(value, 0x3F000000u);
    // Vertex samplers are numbered from 257, apart from pixel samplers 0 to 15. This one is the
    // last of the four, so it also tests the upper end of that range.
    ASSERT_EQ(d->SetSamplerState(D3DVERTEXTEXTURESAMPLER3, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), D3D_OK);
    d->GetSamplerState(D3DVERTEXTEXTURESAMPLER3, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
    // Stage 7 is the last valid stage; the table of refused calls tries stage 8.
    ASSERT_EQ(d->SetTextureStageState(7, D3DTSS_RESULTARG, D3DTA_TEMP), D3D_OK);
    d->GetTextureStageState(7, D3DTSS_RESULTARG, &value);
    EXPECT_EQ(value, D3DTA_TEMP);
    D3DMATRIX matrix{};
    matrix.m[3][0] = 5.0f;
    ASSERT_EQ(d->SetTransform(D3DTS_WORLD, &matrix), D3D_OK);
    D3DMATRIX read{};
    d->GetTransform(D3DTS_WORLD, &read);
    EXPECT_EQ(read.m[3][0], 5.0f);
    // Two registers of four floats fill 254 and 255, the last two of 256. Element 7 is therefore
    // the fourth component of register 255.
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(d->SetVertexShaderConstantF(254, constants, 2), D3D_OK);
    float back[8] = {};
    d->GetVertexShaderConstantF(254, back, 2);
    EXPECT_EQ(back[7], 8.0f);

    struct Refused {
        const char* what;
        std::function<HRESULT()> call;
    };
    // The lambdas capture the device, matrix and constants by reference, which holds because the
    // table is used and destroyed within this test. Several entries go just past a limit: the
    // pixel constants start at 223 and take two registers, ending at 225 where 224 is the count.
    const Refused refused[] = {
        {"render state 10 does not exist",
         [&] { return d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(10), 1); }},
        {"render state 256", [&] { return d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 1); }},
        {"sampler 16", [&] { return d->SetSamplerState(16, D3DSAMP_ADDRESSU, 1); }},
        {"sampler type 14", [&] { return d->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 1); }},
        {"stage 8", [&] { return d->SetTextureStageState(8, D3DTSS_COLOROP, 1); }},
        {"stage type 33",
         [&] { return d->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(33), 1); }},
        {"transform 4", [&] { return d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &matrix); }},
        {"constants past 256", [&] { return d->SetVertexShaderConstantF(255, constants, 2); }},
        {"pixel constants past 224", [&] { return d->SetPixelShaderConstantF(223, constants, 2); }},
        {"stream 16", [&] { return d->SetStreamSource(16, nullptr, 0, 0); }},
        {"instance data on stream 0",
         [&] { return d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1); }},
        {"viewport outside the target",
         [&] {
             // Width 65 from x = 0 ends one pixel past the 64-wide target, while height 48 still
             // fits, so the width alone causes the refusal.
             const D3DVIEWPORT9 v{0, 0, 65, 48, 0.0f, 1.0f};
             return d->SetViewport(&v);
         }},
        {"FVF with unknown bits", [&] { return d->SetFVF(0x2000); }},
        {"null value pointer", [&] { return d->GetRenderState(D3DRS_ZENABLE, nullptr); }},
    };
    for (const Refused& entry : refused) {
        // The recorder's count keeps growing over the loop, so each entry is measured against the
        // count just before its own call.
        const std::size_t before = fixture.Recorder().FaultCount();
        EXPECT_EQ(entry.call(), D3DERR_INVALIDCALL) << entry.what;
        EXPECT_EQ(fixture.Recorder().FaultCount(), before + 1) << entry.what;
        // Tells the fixture that this one fault was intended. It is called per entry, so the
        // expected faults keep step with the calls made.
        fixture.ExpectFaults(1);
    }
    d->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &value);
    EXPECT_EQ(value, 0x3F000000u);
    // Shows that a refused range is not written in part. Had the call at 255 stored its first
    // register before failing, element 7 would now be 4, not 8.
    d->GetVertexShaderConstantF(254, back, 2);
    EXPECT_EQ(back[7], 8.0f);
    D3DVIEWPORT9 viewport{};
    d->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 64u);
}

// The device holds a reference on everything bound, as long as it stays bound.
TEST(DeviceStateTest, BoundObjectsAreHeld) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(
        d->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr),
        D3D_OK);
    // The same texture goes to two samplers, so the device should hold two references on it, one
    // for each binding.
    d->SetTexture(D3DDMAPSAMPLER, texture);
    d->SetTexture(3, texture);
    d->SetStreamSource(1, buffer, 0, 16);
    d->SetIndices(indices);
    // Creation gives one reference and the two bindings two more, so this AddRef returns 4. The
    // two releases below then give 3 and 2.
    EXPECT_EQ(texture->AddRef(), 4u);
    texture->Release();
    EXPECT_EQ(texture->Release(), 2u); // only the device's two bindings keep it
    // The test gives up its own reference here, leaving the one held by the stream. The pointer
    // stays usable only while the buffer is bound.
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(indices->Release(), 1u);
    IDirect3DBaseTexture9* bound = nullptr;
    d->GetTexture(3, &bound);
    EXPECT_EQ(bound, texture);
    // GetTexture adds a reference for its caller, which must be given back or the texture would
    // outlive the unbinding below.
    bound->Release();
    // These calls drop the last references, so the three pointers must not be used afterwards.
    d->SetTexture(D3DDMAPSAMPLER, nullptr);
    d->SetTexture(3, nullptr);
    d->SetStreamSource(1, nullptr, 0, 0);
    d->SetIndices(nullptr);
    // All three are gone now: the fixture finds no object left alive.
}

// Takes a block through two rounds: the snapshot made at creation, then a later Capture that
// replaces it. A render state, a texture and an FVF stand for the different kinds of state.
TEST(DeviceStateTest, StateBlockCapturesAndAppliesEverything) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTexture(0, texture);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    IDirect3DStateBlock9* block = nullptr;
    // Creating the block also captures the current state, so no Capture call is needed before the
    // first Apply.
    ASSERT_EQ(d->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    // All three values must be changed here, or the Apply below would have nothing to restore and
    // would pass without doing anything.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTexture(0, nullptr);
    d->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(block->Apply(), D3D_OK);
    DWORD value = 0;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    IDirect3DBaseTexture9* bound = nullptr;
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // The expectation above does not stop the test, so a null result can reach this line.
    if (bound)
        bound->Release();
    d->GetFVF(&value);
    EXPECT_EQ(value, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The second round reverses the values: FALSE is captured, TRUE is set, and Apply must bring
    // back FALSE. A Capture that did nothing would leave the first snapshot, and TRUE would be
    // read.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(block->Capture(), D3D_OK);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    block->Apply();
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));
    block->Release();
    d->SetTexture(0, nullptr);
    texture->Release();
    // This refusal is announced before the call. A block limited to pixel state is answered with
    // D3DERR_INVALIDCALL, unlike the D3DSBT_ALL block above.
    fixture.ExpectFaults(1);
    EXPECT_EQ(d->CreateStateBlock(D3DSBT_PIXELSTATE, &block), D3DERR_INVALIDCALL);
}

// Every transform reads the identity until set; a state block brings back each transform as it was at
// its capture, also the identity of a world matrix set only afterwards.
TEST(DeviceStateTest, TransformsAreIdentityUntilSetAndStateBlocksRestoreThem) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Puts one value along the diagonal, so 1 would be the identity and 2 or 3 are recognisable by
    // a single element.
    const auto matrixOf = [](float value) {
        D3DMATRIX m{};
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = value;
        return m;
    };
    // Returns the top left element only. The matrix starts at zero, so a failed GetTransform gives
    // 0 and is not taken for the identity's 1.
    const auto read = [d](DWORD state) {
        D3DMATRIX m{};
        d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &m);
        return m.m[0][0];
    };
    // World matrices occupy 256 to 511; the list takes the first, one from the middle and the
    // last.
    const DWORD states[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE7, 256, 300, 511};
    for (const DWORD state : states)
        EXPECT_EQ(read(state), 1.0f) << state;
    const D3DMATRIX two = matrixOf(2.0f);
    const D3DMATRIX three = matrixOf(3.0f);
    for (const DWORD state : {DWORD{D3DTS_TEXTURE7}, DWORD{300}})
        ASSERT_EQ(d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &two), D3D_OK);
    EXPECT_EQ(read(299), 1.0f) << "a world matrix below a set one";
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(d->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    // State 511 is set here for the first time, after the capture, while the other two already
    // held 2. Apply must handle both cases.
    for (const DWORD state : {DWORD{D3DTS_TEXTURE7}, DWORD{300}, DWORD{511}})
        d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &three);
    EXPECT_EQ(read(511), 3.0f);
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_EQ(read(D3DTS_TEXTURE7), 2.0f);
    EXPECT_EQ(read(300), 2.0f);
    EXPECT_EQ(read(511), 1.0f) << "set after the capture: the identity again";
    block->Release();
}

// A declaration replaces nothing until an FVF is set; SetFVF(0) keeps the declaration and reports no FVF.
TEST(DeviceStateTest, VertexInputOfDeclarationsAndFvfCodes) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Position comes from stream 0 and colour from stream 1, so both may start at offset 0.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_UBYTE4N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END,
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // A null array asks for the count alone. It includes the end marker: two elements and
    // D3DDECL_END make 3.
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    d->SetVertexDeclaration(declaration);
    DWORD fvf = 0;
    d->GetFVF(&fvf);
    EXPECT_EQ(fvf, D3DFVF_XYZ | D3DFVF_TEX1);
    d->SetFVF(0);
    d->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    IDirect3DVertexDeclaration9* current = nullptr;
    d->GetVertexDeclaration(&current);
    EXPECT_EQ(current, declaration);
    current->Release();
    // A non-zero FVF does replace the declaration, so GetVertexDeclaration must overwrite the old
    // pointer with null, and there is nothing to release.
    d->SetFVF(D3DFVF_XYZRHW);
    d->GetVertexDeclaration(&current);
    EXPECT_EQ(current, nullptr);
    declaration->Release();

    // Both elements are position 0. Their offsets 0 and 12 do not overlap, so the repeated usage
    // is the reason for the refusal.
    const D3DVERTEXELEMENT9 repeated[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END,
    };
    fixture.ExpectFaults(1);
    EXPECT_EQ(d->CreateVertexDeclaration(repeated, &declaration), D3DERR_INVALIDCALL);
}

} // namespace
