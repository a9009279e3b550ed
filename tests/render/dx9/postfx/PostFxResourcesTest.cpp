/*
 * Checks which post-effect resources a started device holds, when they are made again and what a
 * failed creation leaves behind. Each test gets a fresh renderer from the fixture, changes one
 * thing through its context, and then compares the context's fields, the recorded device calls and
 * the log text. Failures are forced in two ways: the recorder is armed to refuse a call, or a
 * program slot is emptied and given a source that does not compile. Tests that count calls clear
 * the trace first, because device start has already made the same kinds of call.
 */
#include "render/dx9/postfx/PostFxResources.h"
#include "fx/screen/ScreenState.h"
#include "render/SharedNoiseTable.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/postfx/PostFxPrograms.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/resources/BuiltinTextures.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// The text stops before the size, so counting it counts creations of any size; the tests spell out
// the size where one particular line matters.
constexpr const char* AuxiliaryLine = "render: auxiliary post-FX targets created - ";

// The search restarts one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A null texture or a failing query marks the test as failed but does not stop it. The description
// then stays zeroed, so the caller's size and format checks fail as well instead of reading
// through a null pointer.
D3DSURFACE_DESC LevelDescription(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC description{};
    EXPECT_TRUE(texture && SUCCEEDED(texture->GetLevelDesc(0, &description)));
    return description;
}

// Members are built in declaration order and destroyed in reverse, so the screen-effects scope
// surrounds the renderer's whole life. The context pointer is obtained from the fixture and must
// not be used after TearDown has destroyed the renderer.
class PostFxResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = fixture.Activate();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the context
        // without checking it again.
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // A replacement source is set by slot number alone, with no context, so it would reach the
        // next test's renderer. Passing an empty source for every program slot drops the
        // replacements, even when a test stopped early.
        for (const std::uint32_t slot : PostFxProgramSlots)
            ReplacePostFxProgramSourceForTesting(slot, {});
        fixture.Destroy();
    }
    // Only the format and the size are filled in; every other field stays zero.
    D3DSURFACE_DESC BackBuffer(UINT width, UINT height) {
        D3DSURFACE_DESC description{};
        description.Format = D3DFMT_A8R8G8B8;
        description.Width = width;
        description.Height = height;
        return description;
    }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }
    // Empties a program slot as if the profile list had not made it.
    void EmptySlot(std::uint32_t slot) {
        // The reference matters: writing null through it clears the context's own slot, not a
        // local copy. The slot must be filled, since Release is called unchecked. The separate
        // valid flag is left as it was, so a test that needs it cleared does so itself.
        IDirect3DPixelShader9*& shader = context->pixelShaders.shaders[slot];
        shader->Release();
        shader = nullptr;
        context->pixelShaders.created[slot] = 0;
    }

    ScreenEffectsScope effects{0};
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
};

// Device start makes every resource with its size, format, pool and usage.
TEST_F(PostFxResourcesTest, DeviceStartMakesTheTargetsBuffersAndTextures) {
    const PostFxTargets& targets = context->postFxTargets;
    EXPECT_TRUE(targets.created);
    for (int i = 0; i < 2; ++i) {
        // The pair measures 800 by 600 while the back buffer here is 64 by 48, so a mix-up between
        // this size and the auxiliary targets' size would show.
        const D3DSURFACE_DESC pair = LevelDescription(targets.intermediatePair[i]);
        EXPECT_EQ(pair.Width, 800u);
        EXPECT_EQ(pair.Height, 600u);
        EXPECT_EQ(pair.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(pair.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
        EXPECT_EQ(pair.Pool, D3DPOOL_DEFAULT);
        EXPECT_NE(targets.intermediateSurfaces[i], nullptr);
    }
    for (const SquareChain* chain : {&targets.squareChain1, &targets.squareChain2})
        for (std::uint32_t level = 0; level < SquareChain::Levels; ++level) {
            const D3DSURFACE_DESC square = LevelDescription(chain->textures[level]);
            // Each level halves the one before: level 0 is 256, level 2 is 64 and level 5 is 8.
            EXPECT_EQ(square.Width, 256u >> level);
            EXPECT_EQ(square.Height, 256u >> level);
            EXPECT_NE(chain->surfaces[level], nullptr);
        }
    // The quad indices are shared: the targets point at the context's buffer and not at a second
    // one.
    EXPECT_EQ(targets.quadIndexBuffer, context->quadIndexBuffer);
    ASSERT_NE(targets.vertexBuffer, nullptr);
    EXPECT_EQ(targets.vertexBuffer->capacity, 4);
    EXPECT_EQ(targets.vertexBuffer->stride, 52u);
    EXPECT_EQ(targets.vertexBuffer->key, 0x444);

    // The back buffer was known: the auxiliary targets exist at its size.
    for (IDirect3DTexture9* texture : context->auxiliaryTargets.textures) {
        const D3DSURFACE_DESC aux = LevelDescription(texture);
        EXPECT_EQ(aux.Width, 64u);
        EXPECT_EQ(aux.Height, 48u);
        EXPECT_EQ(aux.Format, D3DFMT_A8R8G8B8);
    }
    // The number after "format" is the D3DFORMAT value in decimal; D3DFMT_A8R8G8B8 is 21.
    EXPECT_EQ(Occurrences(fixture.LogText(), "render: auxiliary post-FX targets created - 64x48 format 21"),
              1u);

    const D3DSURFACE_DESC palette = LevelDescription(context->paletteTexture);
    EXPECT_EQ(palette.Width, 256u);
    EXPECT_EQ(palette.Height, 1u);
    EXPECT_EQ(palette.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(palette.Pool, D3DPOOL_MANAGED);
    const D3DSURFACE_DESC noise = LevelDescription(context->noise.noise);
    EXPECT_EQ(noise.Width, 64u);
    EXPECT_EQ(noise.Format, D3DFMT_V8U8);
    EXPECT_EQ(noise.Pool, D3DPOOL_MANAGED);
    ASSERT_NE(context->smartBlur, nullptr);
    EXPECT_TRUE(context->smartBlur->Ready());

    // These are the heat-shimmer grid's buffers. A vertex with XYZRHW (16 bytes), a diffuse colour
    // (4) and two texture coordinate pairs (16) takes 36 bytes, so 1296 bytes hold 36 vertices, 6
    // by 6. The 300 index bytes are 150 16-bit indices: 5 by 5 cells, two triangles each.
    EXPECT_TRUE(ContainsInOrder(
        fixture.Layer().Trace(),
        {Call(Method::CreateVertexBuffer, 1296u, static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY),
              static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2), D3DPOOL_DEFAULT),
         Call(Method::CreateIndexBuffer, 300u, static_cast<DWORD>(D3DUSAGE_WRITEONLY), D3DFMT_INDEX16,
              D3DPOOL_DEFAULT)}));
}

// Texel (x, y) of the noise texture is entry 64y + x of the shared table; the palette holds the screen
// effects' palette and follows its changes; the heat-shimmer grid's triangles run rows first.
TEST_F(PostFxResourcesTest, TheTexturesAndTheGridHoldTheirData) {
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(context->noise.noise->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    const std::uint16_t* table = Engine::Render::SharedNoiseTable();
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 1}, {17, 40}, {63, 63}}) {
        std::uint16_t texel = 0;
        // Rows are stepped by the pitch, which may be larger than the 128 bytes of 64 texels. For
        // (17, 40) the texel lies at 40 * Pitch + 34 and must equal table entry 64 * 40 + 17 =
        // 2577.
        std::memcpy(&texel, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + 2 * x, 2);
        EXPECT_EQ(texel, table[64 * y + x]) << x << ", " << y;
    }
    context->noise.noise->UnlockRect(0);

    auto& palette = Engine::FX::ScreenEffects::CurrentState().monochrome;
    const auto paletteTexel = [this](int index) {
        D3DLOCKED_RECT rect{};
        EXPECT_TRUE(SUCCEEDED(context->paletteTexture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY)));
        std::uint32_t texel = 0;
        std::memcpy(&texel, static_cast<const std::uint8_t*>(rect.pBits) + 4 * index, 4);
        context->paletteTexture->UnlockRect(0);
        // The format's top byte carries no colour, so it is masked off before comparing.
        return texel & 0xFFFFFFu;
    };
    EXPECT_EQ(paletteTexel(200), palette.table[200]);
    EXPECT_EQ(context->paletteStamp, palette.changeCounter);
    // The table entry and the counter change together, and the texture is only compared after the
    // next bind. The bind notices the change by the counter differing from paletteStamp; the stamp
    // check above shows the two were equal until now.
    palette.table[200] = 0x00123456u;
    ++palette.changeCounter;
    BindBuiltinTexture(context, 1, 8);
    EXPECT_EQ(paletteTexel(200), 0x123456u) << "a new stamp fills the texture again";

    void* bytes = nullptr;
    ASSERT_TRUE(SUCCEEDED(context->noise.gridIndices->Lock(0, 0, &bytes, 0)));
    const auto* indices = static_cast<const std::uint16_t*>(bytes);
    // A cell whose first vertex is a has the triangles (a, a+6, a+7) and (a, a+7, a+1), as a row
    // has 6 vertices. Cells 0 and 1 give the twelve indices here. The cell in row 4, column 4
    // starts at vertex 4 * 6 + 4 = 28; it is cell 4 * 5 + 4 = 24, so its indices begin at 24 * 6 =
    // 144 and end the list.
    EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 12),
              (std::vector<std::uint16_t>{0, 6, 7, 0, 7, 1, 1, 7, 8, 1, 8, 2}));
    // Row 4, column 4: a = 28.
    EXPECT_EQ(std::vector<std::uint16_t>(indices + 144, indices + 150),
              (std::vector<std::uint16_t>{28, 34, 35, 28, 35, 29}));
    context->noise.gridIndices->Unlock();
}

// The same size twice makes the targets once and logs once; a new size makes them again and logs it.
TEST_F(PostFxResourcesTest, AuxiliaryTargetsAreMadeOncePerSize) {
    fixture.Layer().Recorder().ClearTrace();
    const D3DSURFACE_DESC same = BackBuffer(64, 48);
    // The size equals device start's, so nothing has to be made. The last argument also asks for
    // the programs, which adds no calls while their slots are filled.
    EXPECT_TRUE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, same, false));
    EXPECT_TRUE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, same, true));
    EXPECT_TRUE(Calls({Method::CreateTexture, Method::CreatePixelShader}).empty())
        << "every program slot was filled by the profile list";

    const D3DSURFACE_DESC larger = BackBuffer(96, 80);
    EXPECT_TRUE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, larger, false));
    EXPECT_TRUE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, larger, false));
    // Four creations for two calls: the first makes all four targets, and the second finds the
    // size unchanged.
    EXPECT_TRUE(EqualsCalls(
        Calls({Method::CreateTexture}),
        std::vector(4, Call(Method::CreateTexture, 96u, 80u, 1u, static_cast<DWORD>(D3DUSAGE_RENDERTARGET),
                            D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT))));
    const std::string log = fixture.LogText();
    // The log still holds device start's line, since clearing the trace does not touch it; the
    // second line is for 96x80.
    EXPECT_EQ(Occurrences(log, AuxiliaryLine), 2u);
    EXPECT_EQ(Occurrences(log, "render: auxiliary post-FX targets created - 96x80 format 21"), 1u);
}

// A target that cannot be made releases the others and says so to the caller only; the next call tries
// again.
TEST_F(PostFxResourcesTest, AnAuxiliaryTargetThatCannotBeMadeReleasesTheOthers) {
    // Failing the third creation means two new targets already exist when the error comes, so the
    // check below covers their release and not just the missing ones.
    fixture.Layer().Recorder().FailCall(Method::CreateTexture, 3, E_OUTOFMEMORY);
    EXPECT_FALSE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, BackBuffer(32, 32), false));
    for (IDirect3DTexture9* texture : context->auxiliaryTargets.textures)
        EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(Occurrences(fixture.LogText(), AuxiliaryLine), 1u) << "only device start's line";
    // The failure applied to one call only. Asking for the same 32x32 again must really make the
    // targets, so a failed attempt may not be taken for a finished one of that size.
    EXPECT_TRUE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, BackBuffer(32, 32), false));
}

// Empty slots are compiled (the deferred mask under its own name), filled slots are kept; a program that
// does not compile is reported with the compiler's message and fails the targets that ensure programs.
TEST_F(PostFxResourcesTest, ProgramsAreMadeOnlyForEmptySlots) {
    // One ordinary slot and the deferred mask's slot, 40, are emptied, so exactly two shader
    // creations are expected and the filled slots must add none.
    EmptySlot(24);
    EmptySlot(40);
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(PcRenderContext::CreatePostFxPrograms(context));
    EXPECT_EQ(Calls({Method::CreatePixelShader}).size(), 2u);
    EXPECT_NE(context->pixelShaders.shaders[24], nullptr);
    EXPECT_TRUE(context->pixelShaders.created[40]);

    EmptySlot(24);
    // The text is a proper function, but it defines only "other" and not the entry point the slot
    // is compiled for, so compilation fails.
    ReplacePostFxProgramSourceForTesting(24, "float4 other() : COLOR { return 0; }");
    EXPECT_FALSE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, BackBuffer(64, 48), true))
        << "the size matched, the programs did not";
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[warn] render: post-FX shader compile failed: RetailPostFx("), std::string::npos)
        << log;
    EXPECT_EQ(context->pixelShaders.shaders[24], nullptr);
    // Made anew, the targets go again when the programs fail.
    EXPECT_FALSE(PcRenderContext::CreateAuxiliaryPostFxTargets(context, BackBuffer(32, 32), true));
    // Here the size was new, so the targets had been made before the programs failed; none of them
    // may stay behind.
    for (IDirect3DTexture9* texture : context->auxiliaryTargets.textures)
        EXPECT_EQ(texture, nullptr);

    // The deferred mask fails silently.
    ReplacePostFxProgramSourceForTesting(24, {});
    // Slot 24 has its own source back and compiles again, which leaves slot 40 as the only
    // failure. The false result is then its only sign, as no log line is added for it.
    EmptySlot(40);
    ReplacePostFxProgramSourceForTesting(40, "float4 other() : COLOR { return 0; }");
    EXPECT_FALSE(PcRenderContext::CreatePostFxPrograms(context));
    EXPECT_EQ(Occurrences(fixture.LogText(), "post-FX shader compile failed"), 1u) << "only slot 24's line";
}

// A missing profile 5 is assembled from its ps.1.1 text and checked by the device before the others.
TEST_F(PostFxResourcesTest, AMissingMotionBlurProfileIsMadeAndValidated) {
    EmptySlot(5);
    // EmptySlot leaves the valid flag alone, so it is cleared here; otherwise the check after the
    // call would pass without any validation.
    context->pixelShaders.valid[5] = 0;
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(PcRenderContext::CreatePostFxPrograms(context));
    EXPECT_TRUE(context->pixelShaders.created[5]);
    EXPECT_TRUE(context->pixelShaders.valid[5]);
    // The shader is unbound after ValidateDevice, so the one used for the check does not stay set
    // on the device.
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(),
                                {Call(Method::CreatePixelShader), Call(Method::ValidateDevice),
                                 Call(Method::SetPixelShader, nullptr)}));

    EmptySlot(5);
    context->pixelShaders.valid[5] = 0;
    // This time the text is fine and the device refuses the shader, which reaches the log by its
    // own message.
    fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(PcRenderContext::CreatePostFxPrograms(context));
    EXPECT_NE(fixture.LogText().find("render: failed to create required pixel shader profile 5"),
              std::string::npos);
}

// A reset releases every post-effect resource (the device refuses Reset otherwise) and makes them again.
TEST_F(PostFxResourcesTest, AResetMakesThePostEffectResourcesAgain) {
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    // The flag takes the result of BeginScene, so it agrees with the device when TearDown destroys
    // the renderer.
    context->inScene = SUCCEEDED(context->device->BeginScene());
    EXPECT_TRUE(context->postFxTargets.created);
    EXPECT_NE(context->postFxTargets.intermediatePair[0], nullptr);
    EXPECT_NE(context->postFxTargets.squareChain2.textures[5], nullptr);
    // Index 3 is the last of the four auxiliary targets, so a remake that stopped early would be
    // seen.
    EXPECT_NE(context->auxiliaryTargets.textures[3], nullptr);
    EXPECT_NE(context->noise.gridIndices, nullptr);
    EXPECT_NE(context->noise.noise, nullptr);
    EXPECT_TRUE(context->smartBlur->Ready());
    EXPECT_EQ(context->postFxTargets.vertexBuffer->key, 0x444);
}

} // namespace
