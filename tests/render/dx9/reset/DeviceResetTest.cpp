/*
 * Tests what becomes of a Direct3D 9 render context when its device is reset, lost, resized or
 * re-created. A test activates a renderer fixture, takes the live context from it, provokes the
 * change through a reset, a display check or ordinary frames, and then compares the context, the
 * traced device calls, the log or the pixels with what was there before. Faults and device states
 * are scripted through the fixture's recorder and the device itself, so they must be set up before
 * the frame or reset they are meant to hit. The trace is cleared after start-up where calls are
 * counted, as the creations of the initialisation would otherwise be mixed with those of the
 * reset. Settings, the step journal, the forced-window flag and the compiler module state are
 * shared beyond the context, so tests that replace one of the last three put it back.
 */
#include "core/config/Settings.h"
#include "core/config/VideoSettings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/d3d9/CompilerModule.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/TextureCache.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/Dx9UiBuilders.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// The resources made, by creation method (the device itself left out).
std::map<Method, int> CreationCounts(const std::vector<TraceEntry>& trace) {
    // Adding a creation method to the renderer means adding it here too, or the comparisons of two
    // traces stay blind to it.
    const std::initializer_list<Method> creations = {Method::CreateDepthStencilSurface,
                                                     Method::CreateIndexBuffer,
                                                     Method::CreateOffscreenPlainSurface,
                                                     Method::CreatePixelShader,
                                                     Method::CreateQuery,
                                                     Method::CreateStateBlock,
                                                     Method::CreateTexture,
                                                     Method::CreateVertexBuffer,
                                                     Method::CreateVertexDeclaration,
                                                     Method::CreateVertexShader};
    // A method that never succeeded has no entry at all rather than a zero, so two maps are equal
    // only if the same kinds were made, in the same numbers.
    std::map<Method, int> counts;
    // Refused creations stay out of the count: three CreateTexture calls of which one fails give
    // 2.
    for (const TraceEntry& entry : Only(trace, creations))
        if (SUCCEEDED(entry.result))
            ++counts[entry.method];
    return counts;
}

// The reset as the frame's end makes it: outside the scene, which the caller begins again.
bool ResetAsAtTheFramesEnd(PcRenderContext* context) {
    // The first flag chooses between resetting the existing device (false) and creating a new one
    // (true). With false the device pointer stays the same.
    const bool reset = PcRenderContext::ResetDevice(context, false, false);
    // A failed reset leaves the scene unopened, since drawing calls need a device that has been
    // brought back. inScene takes the outcome of BeginScene itself, so it cannot claim a scene
    // that the device refused.
    if (reset)
        context->inScene = SUCCEEDED(context->device->BeginScene());
    return reset;
}

// Everything released is made again, as many of each kind as the first initialisation made, in its
// order; the own device refuses Reset while anything of the default pool lives, so nothing was missed.
TEST(DeviceResetTest, AResetMakesEverythingAgainInTheOrderOfTheFirstInitialisation) {
    // Declared ahead of the fixture so that it is destroyed after it: the renderer holds a plain
    // pointer to this vector while the fixture lives.
    std::vector<std::string> journal;
    vur::render::SetStepJournal(&journal);
    Dx9RendererFixture fixture(TracedRendererOptions());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The baseline has to be taken before the trace is cleared on the next line. Both resets below
    // are measured against it.
    const auto initialisation = CreationCounts(fixture.Layer().Trace());
    fixture.Layer().Recorder().ClearTrace();
    // Drops whatever start-up wrote, so the list compared below starts with the first step of the
    // reset.
    journal.clear();
    IDirect3DDevice9* device = context->device;

    // Called directly and not through ResetAsAtTheFramesEnd, because the helper would begin the
    // scene and hide that the reset itself leaves it closed.
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    EXPECT_EQ(context->device, device) << "the same device, reset";
    EXPECT_FALSE(context->inScene) << "the caller begins the scene";
    EXPECT_EQ(CreationCounts(fixture.Layer().Trace()), initialisation);
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::Reset}).size(), 1u);
    // The comparison is exact, so a step added, dropped or moved in the reset has to be changed
    // here as well. The eight entries before "reset: reset" let go of what belongs to the old
    // state; the ones after it build things up again. The order matters on both sides: Direct3D 9
    // refuses Reset while default-pool resources exist, and capabilities are found out before the
    // targets and shaders that follow.
    EXPECT_EQ(journal, (std::vector<std::string>{"reset: end scene",
                                                 "reset: debug UI objects",
                                                 "reset: radial blur and frame target",
                                                 "reset: merged draws, state blocks, shared buffers",
                                                 "reset: buffers",
                                                 "reset: post-effect chains and declarations",
                                                 "reset: programs",
                                                 "reset: textures",
                                                 "reset: reset",
                                                 "reset: state blocks, shared buffers",
                                                 "reset: capabilities",
                                                 "reset: frame target",
                                                 "reset: merged draws",
                                                 "reset: vertex declarations",
                                                 "reset: shader assembler",
                                                 "reset: water shader",
                                                 "reset: pixel-shader profiles",
                                                 "reset: built-in textures",
                                                 "reset: shadow maps",
                                                 "reset: view, projection and buffers",
                                                 "reset: post-effect targets",
                                                 "reset: rift vortex and post-effect chains",
                                                 "reset: default states and gamma",
                                                 "reset: caches and debug UI"}));
    // Detaches the journal before the second reset, whose steps are not compared.
    vur::render::SetStepJournal(nullptr);
    // Parts that keep their own device pointer must have been given it again; one left null by the
    // release steps would show up here.
    EXPECT_EQ(context->mergedDraws.device, device);
    EXPECT_EQ(context->riftVortex.device, device);
    EXPECT_TRUE(context->postFxTargets.created);
    EXPECT_EQ(DebugUiDevice(), device);
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[info] Device reset succeeded"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;

    // And again: a second reset finds everything as the first left it.
    fixture.Layer().Recorder().ClearTrace();
    // The first reset left the scene closed, so it is opened here to give the second one the same
    // starting point as a running frame.
    context->inScene = SUCCEEDED(device->BeginScene());
    ASSERT_TRUE(ResetAsAtTheFramesEnd(context));
    EXPECT_EQ(CreationCounts(fixture.Layer().Trace()), initialisation);
}

// Geometry uploaded before a reset is in the device buffers after it, and the quad index buffer's slot
// holds a new live buffer while the old record waits for the frame's end; a frame after it still draws.
TEST(DeviceResetTest, BuffersHoldTheirBytesAndTheQuadSlotALiveBufferAfterAReset) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Kept only to be compared with the new slot. After the frame's end the old record may be
    // gone, so it must not be dereferenced from there on.
    IndexBuffer* quad = PcRenderContext::QuadIndexBuffer(context);
    // 4 times 12 gives 48 bytes, exactly the twelve floats of 4 bytes written below.
    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 4, 12);
    const float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    vertices->SetData(data, sizeof data);
    ASSERT_TRUE(ResetAsAtTheFramesEnd(context));

    void* bytes = nullptr;
    ASSERT_NE(vertices->buffer, nullptr);
    // Offset 0 with size 0 locks the whole buffer, which is how Direct3D 9 reads a zero size.
    ASSERT_EQ(vertices->buffer->Lock(0, 0, &bytes, 0), S_OK);
    EXPECT_EQ(std::memcmp(bytes, data, sizeof data), 0);
    vertices->buffer->Unlock();
    // Ends the frame so that index buffers waiting for release are let go; the empty waiting list
    // checked below depends on this call.
    PcRenderContext::EndFrame();
    IndexBuffer* slot = context->quadIndexBuffer;
    ASSERT_NE(slot, nullptr);
    // The replacement is made while the old record is still alive, so the two cannot share an
    // address and the inequality is a sound test.
    EXPECT_NE(slot, quad);
    ASSERT_NE(slot->buffer, nullptr);
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2 and make up one
    // quad.
    EXPECT_EQ(slot->indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    // Asking again must hand back the record already in the slot, not build another one.
    EXPECT_EQ(PcRenderContext::QuadIndexBuffer(context), slot);
    EXPECT_TRUE(context->indexBuffersToRelease.empty());
    // A screen rectangle over the restored buffer.
    context->device->SetIndices(slot->buffer);
    // Positions are already in screen space, with 1 as the last component, so no transform
    // applies. They go round an 8 by 8 square in the order that the quad indices expect.
    const float corners[4][4] = {{0, 0, 0, 1}, {8, 0, 0, 1}, {8, 8, 0, 1}, {0, 8, 0, 1}};
    DeviceState::SetFVF(context->device, D3DFVF_XYZRHW);
    // Indices are read from the record's copy in memory: 2 triangles over 4 vertices, with 16
    // bytes from one corner to the next.
    EXPECT_EQ(context->device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, slot->indices.data(),
                                                      D3DFMT_INDEX16, corners, sizeof corners[0]),
              D3D_OK);
    // Unbinds the index buffer so that the device does not keep a reference to it beyond the test.
    context->device->SetIndices(nullptr);
    EXPECT_EQ(ReleaseStaticVertexBuffer(vertices), 0);
}

// A failing step of the restore logs its line and gives false; the next try, with the fault gone,
// brings everything back (and nothing was left alive in between: the own device refuses Reset otherwise).
TEST(DeviceResetTest, EachFailingRestoreStepLogsItsLineAndTheNextTryRecovers) {
    // One fault to plant in the reset. The call number is counted from the moment the fault is
    // armed, so 1 means the first such call of the reset and not of start-up.
    struct Case {
        const char* name;
        Method method;
        unsigned nth;
        HRESULT result;
        const char* line; // null: nothing is logged at warning or error level
    };
    // The faults run from Reset itself to the late shader checks, so the reset breaks off at
    // different depths. Two of them give false without a warning or error: a device still lost,
    // and a frame texture that cannot be made. The frame copy's line carries its code, E_FAIL
    // being 0x80004005.
    const Case cases[] = {
        {"still lost", Method::Reset, 1, D3DERR_DEVICELOST, nullptr},
        {"capabilities", Method::CheckDeviceFormat, 0, D3DERR_NOTAVAILABLE,
         "[warn] render: D3D9 capability detection failed after reset"},
        {"frame copy", Method::StretchRect, 1, E_FAIL, "render: frame copy failed (0x80004005)"},
        {"frame texture", Method::CreateTexture, 1, E_OUTOFMEMORY, nullptr},
        {"pixel profiles", Method::CreatePixelShader, 0, E_FAIL,
         "[error] render: required programmable shader profiles are unavailable after reset"},
        {"validation", Method::ValidateDevice, 0, D3DERR_CONFLICTINGRENDERSTATE,
         "[error] render: required pixel shader profile 1 failed validation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for every case keeps a half-restored device from one fault out of the
        // next.
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // The text is read and dropped here so that the checks below concern the failing reset and
        // not the start-up messages.
        fixture.LogText();
        fixture.Layer().Recorder().FailCall(c.method, c.nth, c.result);
        EXPECT_FALSE(PcRenderContext::ResetDevice(context, false, false));
        // Must come before the second try, which could otherwise run into the same fault.
        fixture.Layer().Recorder().DisarmAll();
        std::string log = fixture.LogText();
        if (c.line)
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        else
            EXPECT_TRUE(log.find("[error]") == std::string::npos && log.find("[warn]") == std::string::npos)
                << log;
        // The success line may appear only once the whole restore is through, whichever step
        // failed.
        EXPECT_EQ(log.find("Device reset succeeded"), std::string::npos) << log;
        // This try starts from a context that is only partly restored, so the release steps have
        // to cope with resources that were never made again.
        ASSERT_TRUE(ResetAsAtTheFramesEnd(context));
        EXPECT_NE(fixture.LogText().find("[info] Device reset succeeded"), std::string::npos);
        EXPECT_TRUE(RenderUIOnlyFrame({}));
    }
}

// Makes the shader assembler appear absent by swapping the compiler module state for one marked
// missing, then checks that the reset fails with the Win32 code for a module not found, 126, and
// that it works once the state is back.
TEST(DeviceResetTest, AMissingShaderAssemblerFailsTheResetWithItsLine) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    D3D9::CompilerModuleState missing;
    missing.moduleMissing = true;
    // The call returns the state it replaces. That state must go back before the second reset, and
    // later tests in the same process rely on it too.
    const D3D9::CompilerModuleState previous = D3D9::ReplaceCompilerModuleState(missing);
    EXPECT_FALSE(PcRenderContext::ResetDevice(context, false, false));
    D3D9::ReplaceCompilerModuleState(previous);
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[error] render: cannot initialize vertex shader assembler (Win32 126)"),
              std::string::npos)
        << log;
    ASSERT_TRUE(ResetAsAtTheFramesEnd(context));
}

// A lost device is tested every frame; once it can be reset it is reset once and the scene begins again.
// The same through the UI-only frame.
TEST(DeviceResetTest, ALostDeviceIsResetOnceWhenItCanBeInBothFrames) {
    for (const bool uiOnly : {false, true}) {
        SCOPED_TRACE(uiOnly ? "UI-only frame" : "frame");
        Dx9RendererFixture fixture(TracedRendererOptions());
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // 2 times 12 gives 24 bytes, the size of the six floats. The contents are compared after
        // the reset to show that they outlast the lost frames as well.
        StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 2, 12);
        const float data[6] = {6, 5, 4, 3, 2, 1};
        vertices->SetData(data, sizeof data);
        // With one answer used per frame, frames 0 to 3 find the device lost and must not call
        // Reset, frame 4 finds it ready and resets it, and frame 5 runs on the recovered device.
        context->device->ScriptCooperativeLevels({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST,
                                                  D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
        fixture.Layer().Recorder().ClearTrace();
        for (int frame = 0; frame < 6; ++frame) {
            if (uiOnly)
                RenderUIOnlyFrame({});
            else
                RenderFrame();
        }
        // More than one Reset would mean that it was tried while the device was still lost, or
        // repeated after it had succeeded.
        EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::Reset}).size(), 1u);
        // Nothing in the test begins the scene, so the frame that did the reset must have begun it
        // again.
        EXPECT_TRUE(context->inScene);
        void* bytes = nullptr;
        ASSERT_NE(vertices->buffer, nullptr);
        ASSERT_EQ(vertices->buffer->Lock(0, 0, &bytes, 0), S_OK);
        EXPECT_EQ(std::memcmp(bytes, data, sizeof data), 0);
        vertices->buffer->Unlock();
        EXPECT_EQ(ReleaseStaticVertexBuffer(vertices), 0);
        EXPECT_TRUE(RenderUIOnlyFrame({}));
    }
}

// A Reset refused while the device is still lost is tried again at the next frame's end.
TEST(DeviceResetTest, AStillLostDeviceIsResetAgainAtTheNextFrame) {
    for (const bool uiOnly : {false, true}) {
        SCOPED_TRACE(uiOnly ? "UI-only frame" : "frame");
        Dx9RendererFixture fixture(TracedRendererOptions());
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // Two answers are needed because the first Reset is made to fail: the second frame has to
        // be told once more that the device can be reset.
        context->device->ScriptCooperativeLevels({D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET});
        fixture.Layer().Recorder().FailCall(Method::Reset, 1, D3DERR_DEVICELOST);
        fixture.Layer().Recorder().ClearTrace();
        // The first frame's Reset is refused, the second frame's succeeds, and the third shows
        // that no further one follows.
        for (int frame = 0; frame < 3; ++frame) {
            if (uiOnly)
                RenderUIOnlyFrame({});
            else
                RenderFrame();
        }
        // The trace keeps the order of the calls, so index 0 is the refused attempt and index 1
        // the one that worked.
        const auto resets = Only(fixture.Layer().Trace(), {Method::Reset});
        ASSERT_EQ(resets.size(), 2u);
        EXPECT_EQ(resets[0].result, D3DERR_DEVICELOST);
        EXPECT_EQ(resets[1].result, D3D_OK);
        EXPECT_TRUE(context->inScene);
        EXPECT_TRUE(RenderUIOnlyFrame({}));
    }
}

// Bad configured sizes and displays without an adapter change nothing and say why.
TEST(DeviceResetTest, ADisplayCheckRefusesBadSizesAndDisplaysWithoutAdapter) {
    // One bad configuration with the line it must log. The sizes are signed so that a negative one
    // can be configured and is printed as it stands, as in 800x-1.
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::uint32_t display; // 0: the configured one
        const char* line;
    };
    // The third case has a valid size, so that only its display number can be the reason for the
    // refusal.
    const Case cases[] = {{0, 600, 0, "[error] render: invalid configured video dimensions 0x600"},
                          {800, -1, 0, "[error] render: invalid configured video dimensions 800x-1"},
                          {64, 48, 77, "[error] render: display 77 has no D3D9 adapter"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Dx9RendererFixture fixture(TracedRendererOptions());
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        video.width = c.width;
        video.height = c.height;
        if (c.display)
            video.displayId = c.display;
        // Cleared right before the check, so the empty result below speaks for the check alone.
        fixture.Layer().Recorder().ClearTrace();
        EXPECT_FALSE(PcRenderContext::CheckDisplay(context));
        // EndScene is looked for as well as Reset: a refusal must come before the open scene is
        // touched, or the frame in progress would be cut short.
        EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::Reset, Method::EndScene}).empty());
        // 64 is the width from before the change. The context and the present parameters must both
        // keep it, or they would no longer describe the real back buffer.
        EXPECT_EQ(context->width, 64u);
        EXPECT_EQ(context->presentParameters.BackBufferWidth, 64u);
        EXPECT_TRUE(context->inScene);
        const std::string log = fixture.LogText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

// A new size goes through the display check: the back buffer, the frame target and the UI follow it.
TEST(DeviceResetTest, AChangedSizeDrawsTheUiAtTheNewBackBufferSize) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    video.width = 96;
    video.height = 40;
    video.vsyncEnabled = true;
    ASSERT_TRUE(ApplyVideoSettingChange(2));
    EXPECT_TRUE(context->inScene);
    EXPECT_EQ(context->width, 96u);
    // The scale follows the width: 255 / 96 is 2.65625.
    EXPECT_FLOAT_EQ(context->pixelScale, 255.0f / 96.0f);
    EXPECT_EQ(context->presentParameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(context->viewFrame->width, 96u);
    // Read back from the device, because the context's own width could be right while the viewport
    // still had the old size.
    D3DVIEWPORT9 viewport{};
    context->device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 96u);
    EXPECT_EQ(viewport.Height, 40u);

    const Karnwick::Testing::UiImage green(2, 2, 0xFF00FF00u);
    ASSERT_TRUE(RenderUIOnlyFrame([&](Engine::Render::UIFrame& frame) {
        EXPECT_EQ(frame.width, 96u);
        // The quad spans x 70 to 90 and y 20 to 36. It lies wholly beyond the old width of 64, so
        // it can only show if the UI really uses the new size.
        Karnwick::Testing::AddPixelQuad(frame, green, 70, 20, 90, 36, 0xFFFFFFFFu);
    }));
    const auto shown = Karnwick::Testing::ReadPresented(*context->device);
    ASSERT_EQ(shown.Width(), 96u);
    ASSERT_EQ(shown.Height(), 40u);
    // (80, 28) is the middle of the quad. The tolerance of 1 per channel accepts a green of FE as
    // well as the full FF.
    EXPECT_TRUE(Karnwick::Testing::PixelIs(shown, 80, 28, 0xFF00FE00u, 1));
    // A point outside the quad must be black, which rules out a green that has spilled over the
    // whole picture.
    EXPECT_TRUE(Karnwick::Testing::PixelIs(shown, 10, 10, 0xFF000000u));
    const std::string log = fixture.LogText();
    EXPECT_NE(log.find("[info] Device reset succeeded"), std::string::npos) << log;
}

// With the display forced windowed (Vulkan has it), a fullscreen configuration keeps the device windowed.
TEST(DeviceResetTest, AForcedWindowedDisplayCheckKeepsTheDeviceWindowed) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Exclusive fullscreen at a mode the display has.
    SDL_DisplayMode mode{};
    // The desktop's own mode is used since exclusive fullscreen needs a size that the display
    // supports, and a fixed one might not exist on the machine running the test.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    video.width = mode.w;
    video.height = mode.h;
    video.displayMode = 1;
    // ForceWindowed gives a reference to a flag that outlives this context, so it has to be
    // switched off again below.
    ForceWindowed() = true;
    ASSERT_TRUE(PcRenderContext::CheckDisplay(context));
    EXPECT_EQ(context->presentParameters.Windowed, TRUE);
    ForceWindowed() = false;
    // The settings are unchanged since the last check; only the flag differs, so the switch to
    // fullscreen is down to it.
    ASSERT_TRUE(PcRenderContext::CheckDisplay(context));
    EXPECT_EQ(context->presentParameters.Windowed, FALSE) << "without the force the configured mode holds";
    // Goes back to a 64 by 48 window so that the display has left fullscreen before the fixture is
    // torn down.
    video.displayMode = 0;
    video.width = 64;
    video.height = 48;
    ASSERT_TRUE(PcRenderContext::CheckDisplay(context));
}

// On the same adapter the managed textures and the UI images survive the reset.
TEST(DeviceResetTest, ASameAdapterResetKeepsTheTextureCaches) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    const Karnwick::Testing::UiImage image(4, 4, 0xFF808080u);
    ASSERT_TRUE(RenderUIOnlyFrame([&](Engine::Render::UIFrame& frame) {
        Karnwick::Testing::AddPixelQuad(frame, image, 0, 0, 8, 8, 0xFFFFFFFFu);
    }));
    const std::size_t images = ImageTextureCache::EntryCount();
    // Without an entry the equal counts below would prove nothing, as an empty cache stays at zero
    // either way.
    ASSERT_GT(images, 0u);
    ASSERT_TRUE(PcRenderContext::CheckDisplay(context));
    EXPECT_EQ(ImageTextureCache::EntryCount(), images);
    EXPECT_EQ(ImageTextureCache::Device(), context->device);
    EXPECT_EQ(TextureCache::Device(), context->device);
}

// A re-created device (as on another adapter) drops the caches and brings the debug UI up on it.
TEST(DeviceResetTest, ARecreatedDeviceDropsTheCachesAndBringsTheDebugUiUpOnIt) {
    Dx9RendererFixture fixture(TracedRendererOptions());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Taken before the UI image is drawn. The new device also starts with an empty image cache, so
    // the image's texture is in neither count.
    const auto initialisation = CreationCounts(fixture.Layer().Trace());
    const Karnwick::Testing::UiImage image(4, 4, 0xFF808080u);
    ASSERT_TRUE(RenderUIOnlyFrame([&](Engine::Render::UIFrame& frame) {
        Karnwick::Testing::AddPixelQuad(frame, image, 0, 0, 8, 8, 0xFFFFFFFFu);
    }));
    ASSERT_GT(ImageTextureCache::EntryCount(), 0u);
    fixture.Layer().Recorder().ClearTrace();
    // The display check finds the configured display on another adapter than the device's.
    context->adapter = 7;
    // The configured display is on adapter 0 while the context claims 7. A device cannot move to
    // another adapter by Reset, so the check has to create a new one.
    ASSERT_TRUE(PcRenderContext::CheckDisplay(context));
    EXPECT_EQ(context->adapter, 0u);
    // One CreateDevice and no Reset shows which of the two ways was taken.
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::CreateDevice}).size(), 1u);
    EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::Reset}).empty());
    EXPECT_EQ(ImageTextureCache::EntryCount(), 0u);
    // Compared with the context's current pointer, as the old device is gone. A cache still tied
    // to the old one would hand out textures that the new device cannot use.
    EXPECT_EQ(ImageTextureCache::Device(), context->device);
    EXPECT_EQ(TextureCache::Device(), context->device);
    EXPECT_EQ(DeviceState::BoundDevice(), context->device);
    EXPECT_EQ(DebugUiDevice(), context->device);
    EXPECT_EQ(CreationCounts(fixture.Layer().Trace()), initialisation);
    EXPECT_TRUE(context->inScene);
    // Draws the same image as before. Its cache entry was dropped, so it has to be uploaded afresh
    // to the new device.
    EXPECT_TRUE(RenderUIOnlyFrame([&](Engine::Render::UIFrame& frame) {
        Karnwick::Testing::AddPixelQuad(frame, image, 0, 0, 8, 8, 0xFFFFFFFFu);
    }));
}

// Lets the creation of the replacement device fail after the old one has been given up, and checks
// that the context, the device state and the debug UI end up with no device pointer, that the log
// names the display and the error, and that a later display check copes with having no device.
TEST(DeviceResetTest, AFailedRecreationLogsTheDisplayAndLeavesNothingAlive) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Armed after activation, so call number 1 is the re-creation and not the creation at
    // start-up.
    fixture.Layer().Recorder().FailCall(Method::CreateDevice, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(PcRenderContext::ResetDevice(context, true, false));
    fixture.Layer().Recorder().DisarmAll();
    EXPECT_EQ(context->device, nullptr);
    EXPECT_EQ(DeviceState::BoundDevice(), nullptr);
    EXPECT_EQ(DebugUiDevice(), nullptr);
    const std::uint32_t display = Engine::Config::CurrentSettings().video.displayId;
    const std::string log = fixture.LogText();
    // D3DERR_OUTOFVIDEOMEMORY is 0x8876017C, so the line must carry the very code that was
    // planted. The display number comes from the settings, as it can differ between machines.
    EXPECT_NE(log.find("[error] render: could not recreate the device on display " + std::to_string(display) +
                       " (0x8876017C)"),
              std::string::npos)
        << log;
    // The fault is already disarmed, so this false comes from the missing device and not from
    // another failed creation.
    EXPECT_FALSE(PcRenderContext::CheckDisplay(context)) << "no device: nothing to check";
}

} // namespace
