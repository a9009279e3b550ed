/*
 * Checks the rift vortex from its tube mesh up to the world and screen passes, by reading the
 * recorded device calls and the shader constants left on the device. A tunnel draw takes camera,
 * reach and state and draws the mesh from user memory; a swirl draw samples snapshots that must be
 * captured first. Two lifetimes meet here: compiled programs belong to the process, while shaders
 * and snapshots belong to the context's device and go with a reset. Tests therefore release the
 * compile at both ends and clear the trace just before the calls they count. The mesh, clock and
 * parameter conversions are tested without a device.
 */
#include "render/dx9/rift/RiftVortexRenderer.h"
#include "fx/rift/RendererClock.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/RiftVortex.h"
#include "render/dx9/rift/RiftVortexPasses.h"
#include "render/scene/RiftBlock.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// The renderer up with its trace; the programs compiled afresh and released at the end.
class RiftVortexRendererTest : public ::testing::Test {
protected:
    // The old compile is released before the renderer comes up, so that no programs from an
    // earlier test are reused. Clearing the trace last removes the calls of the start-up.
    void SetUp() override {
        RiftVortex::ReleaseCompile();
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        fixture.Layer().Recorder().ClearTrace();
    }
    void TearDown() override {
        // The renderer goes first, while the process-wide programs it draws with still exist.
        fixture.Destroy();
        RiftVortex::ReleaseCompile();
    }
    // Filters the trace gathered since the last ClearTrace, so a count means calls since that
    // point.
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }
    // Reads one four-float register back from the device, which shows the value in force after a
    // draw, not merely that something was sent. If the read fails the zeros remain.
    std::array<float, 4> PixelConstant(UINT index) {
        std::array<float, 4> value{};
        context->device->GetPixelShaderConstantF(index, value.data(), 1);
        return value;
    }
    std::array<float, 4> VertexConstant(UINT index) {
        std::array<float, 4> value{};
        context->device->GetVertexShaderConstantF(index, value.data(), 1);
        return value;
    }

    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    // With an identity matrix for the tunnel draws, the camera position affects only the constants
    // and the visible span.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// An active tunnel about (10, 20) with radius 8, from z -100 to 300, and a focus at 50. The span
// and constant checks below rest on these numbers.
RiftVortex::TunnelState Shaft() {
    return {1, 10.0f, 20.0f, 8.0f, -100.0f, 300.0f, 50.0f};
}

TEST(RiftTubeMeshTest, AStripAroundTheTubeAndTwoCapFans) {
    const auto& mesh = RiftVortex::TubeMesh();
    // The strip has 2 * 97 = 194 vertices, and each cap fan a centre plus 97 rim points, 98 in
    // all: 194 + 98 + 98 = 390. The low cap's centre is therefore at 194 and the high cap's at
    // 292.
    ASSERT_EQ(mesh.size(), 390u);
    EXPECT_EQ(&mesh, &RiftVortex::TubeMesh()) << "built once";
    // 96 segments need 97 points: the last lies at a full turn, on top of the first, and closes
    // the seam. The sine and cosine there are not exact in floats, so x and y get a tolerance,
    // while z is exactly 0 or 1.
    for (std::uint32_t k = 0; k <= 96; ++k) {
        const float angle = static_cast<float>(k * 2.0 * M_PI / 96.0);
        for (int side = 0; side < 2; ++side) {
            const RiftVortex::Float3& v = mesh[2 * k + side];
            EXPECT_NEAR(v.x, std::cos(angle), 1e-6f) << k;
            EXPECT_NEAR(v.y, std::sin(angle), 1e-6f) << k;
            EXPECT_EQ(v.z, static_cast<float>(side)) << k;
        }
        EXPECT_NEAR(mesh[195 + k].x, std::cos(angle), 1e-6f);
        EXPECT_EQ(mesh[195 + k].z, 0.0f);
        EXPECT_NEAR(mesh[293 + k].y, std::sin(angle), 1e-6f);
        EXPECT_EQ(mesh[293 + k].z, 1.0f);
    }
    EXPECT_EQ(mesh[194].x, 0.0f);
    EXPECT_EQ(mesh[194].z, 0.0f);
    EXPECT_EQ(mesh[292].y, 0.0f);
    EXPECT_EQ(mesh[292].z, 1.0f);
}

// Nothing is drawn, and no shader made, for an inactive transition or a span the camera does not reach.
TEST_F(RiftVortexRendererTest, TheTunnelDrawsNothingOutsideItsSpan) {
    struct Case {
        const char* name;
        std::uint8_t active;
        float cameraZ;
        float viewDistance;
    };
    // The camera reaches 0.9 of the view distance, here 900. From 2000 it gets down to 1100, above
    // the top at 300; from -1100 it gets up to -200, below the bottom at -100. From 1200 it gets
    // to exactly 300, and merely touching the end counts as not reaching it.
    const Case cases[] = {{"inactive", 0, 0.0f, 1000.0f},
                          {"far above", 1, 2000.0f, 1000.0f},
                          {"far below", 1, -1100.0f, 1000.0f},
                          {"touching the top", 1, 300.0f + 900.0f, 1000.0f}};
    for (const Case& c : cases) {
        RiftVortex::TunnelState state = Shaft();
        state.active = c.active;
        const float camera[3] = {0.0f, 0.0f, c.cameraZ};
        EXPECT_FALSE(context->riftVortex.DrawTunnel(identity, camera, c.viewDistance, state, 1.0f)) << c.name;
    }
    EXPECT_TRUE(
        Calls({Method::CreateVertexShader, Method::CreatePixelShader, Method::DrawPrimitiveUP}).empty());
    // Shaders are made by the first draw that has something to show, so these refused draws leave
    // the pointers null.
    EXPECT_EQ(context->riftVortex.tunnelVertex, nullptr);
}

// The strip and both caps from user memory, with the tunnel's constants; the state cache skips the
// render states a second draw leaves unchanged.
TEST_F(RiftVortexRendererTest, TheTunnelDrawsTheStripAndBothCapsWithItsConstants) {
    const float camera[3] = {1.0f, 2.0f, 40.0f};
    ASSERT_TRUE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 12.5f));
    // Two of each kind although the tunnel needs only one: the first draw makes the swirl's
    // shaders as well.
    EXPECT_EQ(Calls({Method::CreateVertexShader}).size(), 2u);
    EXPECT_EQ(Calls({Method::CreatePixelShader}).size(), 2u);
    // A strip of 194 vertices gives 192 triangles and a fan of 98 gives 96. The stride of 12 bytes
    // is the three floats of a mesh vertex.
    EXPECT_TRUE(EqualsCalls(Calls({Method::DrawPrimitiveUP}),
                            {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLESTRIP, 192u, AnyArg, 12u),
                             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLEFAN, 96u, AnyArg, 12u),
                             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLEFAN, 96u, AnyArg, 12u)}));
    EXPECT_EQ(VertexConstant(4), (std::array<float, 4>{10.0f, 20.0f, 8.0f, 0.0f}));
    const auto span = VertexConstant(5);
    // The reach is 0.9 * 100 = 90 about the camera's z of 40, so the drawn span is -50 to 130.
    // Both ends lie inside the shaft's -100 to 300, so the camera and not the shaft sets them.
    EXPECT_FLOAT_EQ(span[0], -50.0f) << "the camera's reach below";
    EXPECT_FLOAT_EQ(span[1], 130.0f);
    // Register 64 carries the camera position with the time in w; register 65 carries the axis,
    // the radius and the focus height in w.
    EXPECT_EQ(PixelConstant(64), (std::array<float, 4>{1.0f, 2.0f, 40.0f, 12.5f}));
    EXPECT_EQ(PixelConstant(65), (std::array<float, 4>{10.0f, 20.0f, 8.0f, 50.0f}));
    // Starts as a non-null marker, so the null checked below must have been written by the device.
    IDirect3DVertexShader9* bound = reinterpret_cast<IDirect3DVertexShader9*>(1);
    context->device->GetVertexShader(&bound);
    EXPECT_EQ(bound, nullptr) << "the programs are unbound after the draw";
    DWORD cull = 0;
    context->device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));

    fixture.Layer().Recorder().ClearTrace();
    // Only the time differs from the first draw. The shaders are kept and the render states
    // already match, yet the geometry is sent again because it comes from user memory.
    ASSERT_TRUE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 13.0f));
    EXPECT_TRUE(Calls({Method::SetRenderState, Method::CreateVertexShader}).empty());
    EXPECT_EQ(Calls({Method::DrawPrimitiveUP}).size(), 3u);
}

// A shader the device cannot make is reported with its code; the vortex stays off (no second try) until
// its device objects are released, and the draws say they drew nothing.
TEST_F(RiftVortexRendererTest, AShaderThatCannotBeMadeKeepsTheVortexOffUntilReleased) {
    fixture.LogText();
    // The first pixel shader to be made is the tunnel's, which is why the log names
    // RiftTunnelPixel. 0x8007000E in that message is E_OUTOFMEMORY.
    fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, 1, E_OUTOFMEMORY);
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 0.0f));
    EXPECT_TRUE(context->riftVortex.failed);
    EXPECT_EQ(context->riftVortex.tunnelVertex, nullptr) << "all four or none";
    // From here the device would make shaders again, so the refusals that follow come from the
    // renderer's own failed flag.
    fixture.Layer().Recorder().DisarmAll();
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[warn] render: rift vortex shader RiftTunnelPixel is unavailable (0x8007000E)"),
              std::string::npos)
        << log;
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_FALSE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 0.0f));
    D3DSURFACE_DESC description{};
    description.Width = 64;
    description.Height = 48;
    // The swirl refuses too, though it was the tunnel's shader that failed: one flag covers both
    // draws.
    EXPECT_FALSE(
        context->riftVortex.DrawSwirl(context->frameTarget.backBuffer, description, 0.5f, 0.0f, 0.0f, true));
    EXPECT_TRUE(Calls({Method::CreateVertexShader, Method::CreatePixelShader}).empty());
    // Releasing clears the failure and setting the device makes the renderer usable again; the
    // draw after the pair then makes its shaders anew.
    context->riftVortex.ReleaseDeviceObjects();
    context->riftVortex.SetDevice(context->device);
    EXPECT_TRUE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 0.0f));
}

// Programs that failed to compile keep the vortex off for the process: every draw says it drew nothing,
// also after a device reset, and nothing is made on the device.
TEST_F(RiftVortexRendererTest, AVortexWhoseProgramsFailedToCompileStaysOffForTheProcess) {
    RiftVortex::ProgramTexts broken = RiftVortex::VortexProgramTexts();
    // The body is left open, so the compile of this one program fails; the other three texts stay
    // valid.
    broken.tunnelVertex = "TunnelVertex main(float3 unit : POSITION) {";
    // The texts go back however the test ends.
    struct TextsGuard {
        RiftVortex::ProgramTexts previous;
        // Runs when the test body ends, before TearDown releases the compile, so the next compile
        // starts from the restored texts.
        ~TextsGuard() { RiftVortex::ReplaceProgramTextsForTesting(previous); }
    } guard{RiftVortex::ReplaceProgramTextsForTesting(broken)};
    fixture.LogText();
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 0.0f));
    // A null result means the compile has ended without programs; the draw above already waited
    // for that.
    EXPECT_EQ(RiftVortex::WaitPrograms(), nullptr);
    const std::string log = fixture.LogText();
    EXPECT_NE(
        log.find("[warn] render: rift vortex shader RiftTunnelVertex failed to compile: RiftTunnelVertex(1): "
                 "error: '{' is never closed"),
        std::string::npos)
        << log;
    // There is no device result to report when the programs are missing, so the message carries
    // the general E_FAIL, 0x80004005.
    EXPECT_NE(log.find("[warn] render: rift vortex shader RiftTunnelVertex is unavailable (0x80004005)"),
              std::string::npos)
        << log;
    // Capture, scene-as-departing and swirl are all requested here, and the pass still reports
    // that it drew nothing.
    EXPECT_FALSE(DrawRiftVortexScreen(context, {1, 1, 1, 0.2f, 0.3f, 0.0f, 0.0f}, 0.5f, 0.0f));
    context->device->EndScene();
    context->inScene = false;
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    context->inScene = SUCCEEDED(context->device->BeginScene());
    // A reset lets a device failure be tried again, but the missing programs belong to the
    // process, so the next draw fails in the same way and sets the flag once more.
    EXPECT_FALSE(context->riftVortex.DrawTunnel(identity, camera, 100.0f, Shaft(), 0.0f));
    EXPECT_TRUE(context->riftVortex.failed);
    EXPECT_TRUE(Calls({Method::DrawPrimitiveUP}).empty());
}

// Snapshots are kept while the source's size and format stay and made again when they change.
TEST_F(RiftVortexRendererTest, ASnapshotIsMadeAgainOnlyForANewSizeOrFormat) {
    RiftVortex::Renderer& rift = context->riftVortex;
    struct Case {
        UINT width;
        UINT height;
        D3DFORMAT format;
        bool made;
    };
    // Each row is compared with the one before it. The first makes a texture and its repeat keeps
    // it; then width, height and format change one at a time, each forcing a new texture, and the
    // last repeat keeps it again. The order of the rows is part of the test.
    const Case cases[] = {{64, 48, D3DFMT_A8R8G8B8, true}, {64, 48, D3DFMT_A8R8G8B8, false},
                          {32, 48, D3DFMT_A8R8G8B8, true}, {32, 16, D3DFMT_A8R8G8B8, true},
                          {32, 16, D3DFMT_X8R8G8B8, true}, {32, 16, D3DFMT_X8R8G8B8, false}};
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        // The source is a new surface in every round, also when the snapshot is kept, so it is the
        // description that decides and not the surface.
        ASSERT_EQ(context->device->CreateTexture(c.width, c.height, 1, D3DUSAGE_RENDERTARGET, c.format,
                                                 D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        IDirect3DSurface9* source = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &source), D3D_OK);
        D3DSURFACE_DESC description{};
        source->GetDesc(&description);
        // Cleared after the source texture is made, so that a CreateTexture in the trace can only
        // be the snapshot's.
        fixture.Layer().Recorder().ClearTrace();
        EXPECT_TRUE(rift.CaptureSnapshot(source, description, rift.departing));
        EXPECT_EQ(Calls({Method::CreateTexture}).size(), c.made ? 1u : 0u) << c.width << "x" << c.height;
        // The picture is copied on every capture, whether or not the texture was made again.
        EXPECT_EQ(Calls({Method::StretchRect}).size(), 1u);
        EXPECT_TRUE(rift.departing.ok);
        EXPECT_EQ(rift.departing.description.Width, c.width);
        EXPECT_EQ(rift.departing.description.Format, c.format);
        source->Release();
        texture->Release();
    }
    // A copy that fails leaves no snapshot.
    fixture.Layer().Recorder().FailCall(Method::StretchRect, 1, E_FAIL);
    D3DSURFACE_DESC description{};
    context->frameTarget.backBuffer->GetDesc(&description);
    // Both the flag and the texture are dropped, so an earlier picture cannot pass for the one
    // that failed to copy.
    EXPECT_FALSE(rift.CaptureSnapshot(context->frameTarget.backBuffer, description, rift.departing));
    EXPECT_FALSE(rift.departing.ok);
    EXPECT_EQ(rift.departing.texture, nullptr);
}

// The swirl: the scene snapshot as the departing picture when asked (or without one), its constants,
// the quad as a fan of two triangles, and textures and programs unbound after.
TEST_F(RiftVortexRendererTest, TheSwirlDrawsTheQuadFromTheChosenSnapshots) {
    RiftVortex::Renderer& rift = context->riftVortex;
    IDirect3DSurface9* back = context->frameTarget.backBuffer;
    D3DSURFACE_DESC description{};
    back->GetDesc(&description);
    // The swirl samples the scene in each case, so this snapshot has to exist before the loop.
    ASSERT_TRUE(rift.CaptureSnapshot(back, description, rift.scene));
    struct Case {
        bool sceneAsDeparting;
        bool departingCaptured;
        bool sceneExpected;
    };
    // Without a departing snapshot the scene stands in; with one, the request decides. The first
    // case must stay first, because a departing snapshot captured in a later round is kept from
    // then on.
    const Case cases[] = {{false, false, true}, {true, true, true}, {false, true, false}};
    for (const Case& c : cases) {
        if (c.departingCaptured)
            ASSERT_TRUE(rift.CaptureSnapshot(back, description, rift.departing));
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(rift.DrawSwirl(back, description, 0.25f, 1.5f, 7.0f, c.sceneAsDeparting));
        IDirect3DTexture9* departing = c.sceneExpected ? rift.scene.texture : rift.departing.texture;
        // The depth surface is taken off before the target is set. Slot 0 gets the departing
        // picture and slot 1 the scene, and both are emptied after the draw so that neither
        // snapshot stays bound. The stride of 24 is a four-float position plus a two-float texture
        // coordinate.
        EXPECT_TRUE(ContainsInOrder(
            fixture.Layer().Trace(),
            {Call(Method::SetDepthStencilSurface, nullptr), Call(Method::SetRenderTarget, 0u, back),
             Call(Method::SetTexture, 0u, departing), Call(Method::SetTexture, 1u, rift.scene.texture),
             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLEFAN, 2u, AnyArg, 24u),
             Call(Method::SetTexture, 0u, nullptr), Call(Method::SetTexture, 1u, nullptr)}));
        // The register's order differs from the argument order: progress, aspect ratio, time, held
        // turn. The arguments 1.5 and 7 therefore end up in w and z.
        EXPECT_EQ(PixelConstant(64), (std::array<float, 4>{0.25f, 64.0f / 48.0f, 7.0f, 1.5f}));
        DWORD fvf = 0;
        context->device->GetFVF(&fvf);
        EXPECT_EQ(fvf, D3DFVF_XYZW | D3DFVF_TEX1);
    }
    rift.ReleaseDeviceObjects();
    rift.SetDevice(context->device);
}

// After a device reset the shaders are made again from the kept programs and the snapshots at the new
// size.
TEST_F(RiftVortexRendererTest, TheSwirlWorksAfterAResetAtTheNewSize) {
    RiftVortex::Renderer& rift = context->riftVortex;
    D3DSURFACE_DESC description{};
    context->frameTarget.backBuffer->GetDesc(&description);
    ASSERT_TRUE(rift.CaptureSnapshot(context->frameTarget.backBuffer, description, rift.scene));
    // Makes the shaders and uses a snapshot at the old size, so the reset has something to
    // release.
    ASSERT_TRUE(rift.DrawSwirl(context->frameTarget.backBuffer, description, 0.5f, 0.0f, 0.0f, true));
    // Kept to compare after the reset: the same pointer then means that nothing was compiled
    // again.
    const RiftVortex::Programs* programs = RiftVortex::WaitPrograms();
    // The device sizes its new back buffer from the present parameters, while the context keeps
    // its own width and height, so both pairs have to change together.
    context->presentParameters.BackBufferWidth = 40;
    context->presentParameters.BackBufferHeight = 30;
    context->width = 40;
    context->height = 30;
    context->device->EndScene();
    context->inScene = false;
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    context->inScene = SUCCEEDED(context->device->BeginScene());
    // The reset drops what lives on the device at once; new shaders and snapshots wait for the
    // next draw.
    EXPECT_EQ(rift.tunnelVertex, nullptr);
    EXPECT_EQ(rift.scene.texture, nullptr);
    EXPECT_EQ(RiftVortex::WaitPrograms(), programs) << "the compiled programs survive";
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(DrawRiftVortexScreen(context, {0, 1, 1, 0.4f, 0.6f, 0.0f, 2.0f}, 0.5f, 3.0f));
    EXPECT_EQ(rift.scene.description.Width, 40u);
    EXPECT_EQ(rift.scene.description.Height, 30u);
    EXPECT_EQ(Calls({Method::CreatePixelShader}).size(), 2u);
    // Halfway between 0.4 and 0.6 the progress is 0.5, and halfway between 0 and 2 the held turn
    // is 1. The aspect ratio comes from the new 40 by 30 size.
    EXPECT_EQ(PixelConstant(64), (std::array<float, 4>{0.5f, 40.0f / 30.0f, 3.0f, 1.0f}));
}

// The screen pass: nothing without a request; the capture alone draws nothing; the swirl draws with the
// interpolated progress and held turn, and the target, depth surface and viewport come back.
TEST_F(RiftVortexRendererTest, TheScreenPassCapturesSwirlsAndPutsTheTargetsBack) {
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    // Deliberately not the full target: setting a render target resets the viewport to the whole
    // surface, so these values survive only if the pass puts them back.
    const D3DVIEWPORT9 viewport{2, 3, 40, 30, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    fixture.Layer().Recorder().ClearTrace();

    EXPECT_FALSE(DrawRiftVortexScreen(context, {}, 0.5f, 0.0f));
    // An empty request returns before the current target is even queried.
    EXPECT_TRUE(Calls({Method::GetRenderTarget, Method::StretchRect}).empty());
    // The first switch asks for the departing capture only. The snapshot is taken, but the result
    // is false because it tells whether something was drawn.
    EXPECT_FALSE(DrawRiftVortexScreen(context, {1, 0, 0, 0, 0, 0, 0}, 0.5f, 0.0f));
    EXPECT_TRUE(context->riftVortex.departing.ok);
    EXPECT_FALSE(context->riftVortex.scene.ok);
    EXPECT_TRUE(Calls({Method::DrawPrimitiveUP}).empty());

    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(DrawRiftVortexScreen(context, {0, 0, 1, 0.2f, 0.6f, 1.0f, 3.0f}, 0.25f, 9.0f));
    // The departing picture taken by the call before is reused, so only the scene needs a copy.
    EXPECT_EQ(Calls({Method::StretchRect}).size(), 1u) << "the scene snapshot only";
    const auto swirl = PixelConstant(64);
    // At a quarter of the step the progress is 0.2 + 0.4 * 0.25 = 0.3 and the held turn 1 + 2 *
    // 0.25 = 1.5. The time is passed through unchanged.
    EXPECT_FLOAT_EQ(swirl[0], 0.3f);
    EXPECT_FLOAT_EQ(swirl[2], 9.0f);
    EXPECT_FLOAT_EQ(swirl[3], 1.5f);

    IDirect3DSurface9* after = nullptr;
    device->GetRenderTarget(0, &after);
    // GetRenderTarget adds a reference each time, also for the same surface, so both pointers are
    // released below.
    EXPECT_EQ(after, target);
    D3DVIEWPORT9 restored{};
    device->GetViewport(&restored);
    EXPECT_EQ(restored.X, 2u);
    EXPECT_EQ(restored.Width, 40u);
    after->Release();
    target->Release();

    // Outside the scene nothing happens.
    context->device->EndScene();
    context->inScene = false;
    EXPECT_FALSE(DrawRiftVortexScreen(context, {1, 0, 1, 0, 0, 0, 0}, 0.5f, 0.0f));
    context->inScene = SUCCEEDED(context->device->BeginScene());
}

// The world pass hands the tunnel the camera's view times the projection and the far distance.
TEST_F(RiftVortexRendererTest, TheWorldPassDrawsTheTunnelWithTheCamerasViewAndProjection) {
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    // Row 3 holds the translation, so this camera stands at (10, 20, 40), on the tunnel's axis.
    camera.m[3][0] = 10.0f;
    camera.m[3][1] = 20.0f;
    camera.m[3][2] = 40.0f;
    // An empty tunnel state is inactive, so the pass must draw nothing with it.
    DrawRiftVortexWorld(context, camera, 1.2f, {}, 0.0f);
    EXPECT_TRUE(Calls({Method::DrawPrimitiveUP}).empty());
    DrawRiftVortexWorld(context, camera, 1.2f, Shaft(), 4.0f);
    EXPECT_EQ(Calls({Method::DrawPrimitiveUP}).size(), 3u);

    Engine::Math::Matrix4 record;
    // Copies the matrix as raw floats, which requires both types to keep their rows in the same
    // layout.
    std::memcpy(&record.m[0][0], &camera.m[0][0], sizeof record.m);
    ProjectionCache cache;
    // The cache functions return pointers, so each result is copied into its own matrix before the
    // cache is used again.
    const Engine::Math::Matrix4 view = *ProjectionCache::UpdateView(cache, record);
    const Engine::Math::Matrix4 projection =
        *ProjectionCache::Perspective(cache, 1.2f, context->width, context->height,
                                      context->viewFrame->nearValue, context->viewFrame->farValue);
    Engine::Math::Matrix4 product;
    // View first, then projection, since vectors are rows here; swapping the two gives a different
    // product.
    Engine::Math::Multiply4x4(product, view, projection);
    // Registers 0 to 3 hold one row of the product each, so the matrix is sent without
    // transposing.
    for (UINT row = 0; row < 4; ++row) {
        const auto constant = VertexConstant(row);
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(constant[column], product.m[row][column]) << row << "," << column;
    }
    const auto span = VertexConstant(5);
    // The far distance reaches beyond both ends from z 40, so the span is the whole shaft, unlike
    // the draw with a view distance of 100.
    EXPECT_FLOAT_EQ(span[0], -100.0f);
    EXPECT_FLOAT_EQ(span[1], 300.0f);
    EXPECT_EQ(PixelConstant(64), (std::array<float, 4>{10.0f, 20.0f, 40.0f, 4.0f}));
}

TEST(RiftVortexPassesTest, AnimationTimeLeadsThePartialStepAndWrapsAt600Seconds) {
    struct Case {
        std::int64_t simulated;
        std::int64_t step;
        float fraction;
        float seconds;
    };
    // Times are in microseconds, and the part of the step still to come is taken off: 2,000,000 -
    // 20,000 * (1 - 0.5) = 1,990,000, or 1.99 s. A negative result, as in 10,000 - 16,667, gives
    // 0. At 600 s the time starts again from 0, so 601.5 s gives 1.5.
    const Case cases[] = {{0, 16667, 0.0f, 0.0f},           {10000, 16667, 0.0f, 0.0f},
                          {2'000'000, 20'000, 0.5f, 1.99f}, {2'000'000, 20'000, 1.0f, 2.0f},
                          {600'000'000, 0, 1.0f, 0.0f},     {601'500'000, 16667, 1.0f, 1.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(Engine::FX::Rift::AnimationSeconds(c.simulated, c.step, c.fraction), c.seconds, 1e-4f)
            << c.simulated << " " << c.fraction;
}

// An active transition's parameters: inside, a band from -400 to 900 about (1, 2) with its anchor at 33,
// the fade from 0.1 to 0.2 and its extra time from 0.3 to 0.4, with the given switches.
Engine::FX::Rift::RendererParameters InsideParameters(std::uint8_t fading, std::uint8_t drawn,
                                                      std::uint8_t visible) {
    // The numbers set below differ from one another, so a conversion that reads a wrong field
    // shows up as a wrong value.
    Engine::FX::Rift::RendererParameters p;
    p.inside = 1;
    p.centreX = 1.0f;
    p.centreY = 2.0f;
    p.radius = 8.0f;
    p.lowerBound = -400.0f;
    p.upperBound = 900.0f;
    p.anchorHeight = 33.0f;
    p.fading = fading;
    p.drawn = drawn;
    p.visible = visible;
    p.fadeBefore = 0.1f;
    p.fadeAfter = 0.2f;
    p.extraBefore = 0.3f;
    p.extraAfter = 0.4f;
    return p;
}

// The effects' parameters as the passes read them.
TEST(RiftVortexPassesTest, TheTransitionParametersGiveTheTunnelAndScreenFields) {
    const Engine::FX::Rift::RendererParameters p = InsideParameters(1, 0, 1);
    const RiftVortex::TunnelState tunnel = RiftTunnelStateOf(p);
    EXPECT_EQ(tunnel.active, 1);
    EXPECT_EQ(tunnel.centreY, 2.0f);
    EXPECT_EQ(tunnel.lowZ, -400.0f);
    EXPECT_EQ(tunnel.highZ, 900.0f);
    EXPECT_EQ(tunnel.focusZ, 33.0f);
    // With fading and visible on and drawn off, the pass captures the departing picture and
    // swirls, and the scene does not stand in for it.
    const RiftScreenState screen = RiftScreenStateOf(p);
    EXPECT_EQ(screen.departingCapture, 1);
    EXPECT_EQ(screen.swirlActive, 1);
    EXPECT_EQ(screen.sceneAsDeparting, 0);
    EXPECT_EQ(screen.progressPrevious, 0.1f);
    EXPECT_EQ(screen.progressCurrent, 0.2f);
    EXPECT_EQ(screen.heldTurnPrevious, 0.3f);
    EXPECT_EQ(screen.heldTurnCurrent, 0.4f);
}

// The Vulkan scene's rift block reads the transition as these passes do: its swirl is the screen pass's
// swirl, its retained picture the departing capture, its previous retain the live scene standing for the
// departing picture, its progress and spin offset the interpolated progress and held turn, its band the
// tunnel's.
TEST(RiftVortexPassesTest, TheVulkanRiftBlockReadsTheTransitionAsThePassesDo) {
    // Runs through the eight combinations of the three switches: bit 0 is fading, bit 1 drawn and
    // bit 2 visible. 5, for example, is the combination of the test above.
    for (int bits = 0; bits < 8; ++bits) {
        const Engine::FX::Rift::RendererParameters p =
            InsideParameters(static_cast<std::uint8_t>(bits & 1), static_cast<std::uint8_t>((bits >> 1) & 1),
                             static_cast<std::uint8_t>((bits >> 2) & 1));
        const float eye[3] = {0.0f, 0.0f, 100.0f};
        Engine::Render::RiftBlock block;
        // The fraction 0.5 makes interpolation a plain average, which the checks below write as a
        // sum over 2: 0.15 for the progress and 0.35 for the spin offset.
        Engine::Render::FillRiftBlock(block, p, 0.5f, 7.0f, Engine::Math::Matrix4::Identity(), eye);
        const RiftScreenState screen = RiftScreenStateOf(p);
        // The expected values come from the passes' own conversions and not from fixed numbers, so
        // a change to only one of the two renderers fails here.
        EXPECT_EQ(block.swirl, screen.swirlActive) << bits;
        EXPECT_EQ(block.retain, screen.departingCapture) << bits;
        EXPECT_EQ(block.previousRetain, screen.sceneAsDeparting) << bits;
        EXPECT_FLOAT_EQ(block.progress, (screen.progressPrevious + screen.progressCurrent) / 2) << bits;
        EXPECT_FLOAT_EQ(block.spinOffset, (screen.heldTurnPrevious + screen.heldTurnCurrent) / 2) << bits;
        const RiftVortex::TunnelState tunnel = RiftTunnelStateOf(p);
        EXPECT_EQ(block.active, tunnel.active) << bits;
        EXPECT_EQ(block.axisX, tunnel.centreX) << bits;
        EXPECT_EQ(block.axisY, tunnel.centreY) << bits;
        EXPECT_EQ(block.radius, tunnel.radius) << bits;
        EXPECT_EQ(block.bottom, tunnel.lowZ) << bits;
        EXPECT_EQ(block.top, tunnel.highZ) << bits;
        EXPECT_EQ(block.baseHeight, tunnel.focusZ) << bits;
    }
}

} // namespace
