/*
 * Checks what a frame does to the device: the calls it makes, the state it leaves behind and the
 * screenshot it may produce. The renderer tests activate a context, render and then read the
 * recorded calls or the context, while the frame-target tests work on a FrameTarget, a format or a
 * bare device. Activation has to come first, since it opens the scene that the first frame closes,
 * and a trace is cleared after it so that setup calls do not count. The screenshot request is a
 * shared flag, raised before a capture and expected to be down afterwards even if the readback
 * failed.
 */
#include "core/Log.h"
#include "render/Screenshot.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/device/FrameTarget.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenshotCatcher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;

// For the tests that compare recorded calls; the others take the default options and look at state
// or images instead.
Dx9RendererOptions Traced() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

TEST(Dx9FrameTest, AFrameEndsWithPresentAndOneNewScene) {
    Dx9RendererFixture fixture(Traced());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    fixture.Layer().Recorder().ClearTrace();
    RenderFrame();
    // Only keeps the listed methods and EqualsCalls then compares the whole list. Reset is listed
    // although none is expected, so an unwanted reset fails the test instead of being filtered
    // out.
    const auto scenes = Only(fixture.Layer().Trace(), {Method::BeginScene, Method::EndScene, Method::Present,
                                                       Method::TestCooperativeLevel, Method::Reset});
    // The scene closed first is the one activation opened. The next one is opened right after
    // Present and before the cooperative level is polled, which leaves the context ready to draw.
    EXPECT_TRUE(EqualsCalls(scenes, {Call(Method::EndScene), Call(Method::Present), Call(Method::BeginScene),
                                     Call(Method::TestCooperativeLevel)}));
    EXPECT_TRUE(context->inScene);
    // No deferral scope may outlive the frame and no deferred binding may still be waiting, or it
    // would carry over into the next frame.
    EXPECT_EQ(DeviceState::DeferDepth(), 0);
    EXPECT_FALSE(DeviceState::AnyPending());
    // The frame was drawn into the frame target and copied to the back buffer.
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(),
                                {Call(Method::SetRenderTarget, 0, context->frameTarget.frameSurface),
                                 Call(Method::SetRenderTarget, 0, context->frameTarget.backBuffer),
                                 Call(Method::StretchRect, context->frameTarget.frameSurface, nullptr,
                                      context->frameTarget.backBuffer)}));
}

TEST(Dx9FrameTest, EveryFrameStartsTheDynamicBuffersFromTheirBeginning) {
    Dx9RendererFixture fixture;
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    DynamicVertexBuffer buffer;
    // Values other than zero, so that the checks can tell a restarted buffer from an untouched
    // one.
    buffer.writeCursor = 300;
    buffer.lastStart = 200;
    buffer.lastSize = 100;
    // The map stores the address of a local. The entry is erased straight after the frame because
    // buffer is destroyed before fixture, and the context would otherwise be torn down with a
    // dangling pointer in its map.
    context->dynamicBuffers[338] = &buffer;
    RenderFrame();
    context->dynamicBuffers.erase(338);
    EXPECT_EQ(buffer.writeCursor, 0u);
    EXPECT_EQ(buffer.lastStart, 0u);
    EXPECT_EQ(buffer.lastSize, 0u);
}

TEST(Dx9FrameTest, ALostDeviceIsResetOnlyOnceItCanBe) {
    Dx9RendererFixture fixture(Traced());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // Two lost answers and then a resettable one, matching the three frame calls below: the first
    // RenderFrame, the UI-only frame and the second RenderFrame. Only the last of them may reset
    // the device.
    context->device->ScriptCooperativeLevels({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
    fixture.Layer().Recorder().ClearTrace();
    RenderFrame();
    EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::Reset}).empty());
    EXPECT_FALSE(RenderUIOnlyFrame({})) << "a lost device presents nothing";
    EXPECT_TRUE(Only(fixture.Layer().Trace(), {Method::Reset}).empty());
    fixture.Layer().Recorder().ClearTrace();
    RenderFrame();
    const auto calls = Only(fixture.Layer().Trace(), {Method::Reset, Method::BeginScene});
    // The first BeginScene is the one a frame issues after Present, before it learns that the
    // device can be reset. The reset then needs a scene of its own, and the second BeginScene is
    // the one inScene stands for.
    EXPECT_TRUE(EqualsCalls(calls, {Call(Method::BeginScene), Call(Method::Reset).Returning(D3D_OK),
                                    Call(Method::BeginScene).Returning(D3D_OK)}));
    EXPECT_TRUE(context->inScene);
    EXPECT_NE(fixture.LogText().find("[info] Device reset succeeded"), std::string::npos);
    EXPECT_TRUE(RenderUIOnlyFrame({}));
}

TEST(Dx9FrameTest, F12ReadsTheBackBufferOnceAtTheEndOfAFrame) {
    Dx9RendererFixture fixture;
    ASSERT_NE(fixture.Activate(), nullptr);
    Karnwick::Testing::ScreenshotCatcher screenshots;
    RequestScreenshot();
    RenderFrame();
    EXPECT_FALSE(Engine::Render::ScreenshotRequested());
    EXPECT_EQ(screenshots.Count(), 1);
    const Engine::Render::ScreenshotImage& image = screenshots.Last();
    // The back buffer is 64 by 48 with four bytes a pixel, so a row takes 64 * 4 = 256 bytes and
    // the image 256 * 48 = 12288. Format 0 is what ScreenshotFormatOf returns for A8R8G8B8.
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    EXPECT_EQ(image.pitch, 256u);
    EXPECT_EQ(image.byteSize, 256u * 48u);
    EXPECT_EQ(image.pixelFormat, 0u);
}

TEST(FrameTargetTest, CurrentTextureIsTheFrameTextureOnlyWhileAFrameDrawsIntoIt) {
    Dx9RendererFixture fixture;
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    FrameTarget& target = context->frameTarget;
    EXPECT_EQ(FrameTarget::CurrentTexture(target), nullptr);
    ASSERT_EQ(FrameTarget::Begin(target), D3D_OK);
    IDirect3DTexture9* texture = FrameTarget::CurrentTexture(target);
    EXPECT_EQ(texture, target.frameTexture);
    // CurrentTexture hands out a reference that the caller must give back. The null check keeps a
    // failed expectation above from becoming a crash.
    if (texture)
        texture->Release();
    ASSERT_EQ(FrameTarget::Resolve(target), D3D_OK);
    // Resolve makes the back buffer current again, so drawing after it no longer goes into the
    // frame texture.
    EXPECT_EQ(target.current, target.backBuffer);
}

TEST(FrameTargetTest, ScreenshotFormatsOfTheBackBufferFormats) {
    // Formats that differ only in whether the top bits are alpha or unused share a code, as
    // A1R5G5B5 and X1R5G5B5 do with 3. A result of -1 means that no screenshot can be made from
    // the format.
    const std::pair<D3DFORMAT, int> formats[] = {
        {D3DFMT_A8R8G8B8, 0},     {D3DFMT_X8R8G8B8, 0}, {D3DFMT_A8B8G8R8, 1}, {D3DFMT_X8B8G8R8, 1},
        {D3DFMT_R5G6B5, 2},       {D3DFMT_X1R5G5B5, 3}, {D3DFMT_A1R5G5B5, 3}, {D3DFMT_A2B10G10R10, -1},
        {D3DFMT_A2R10G10B10, -1}, {D3DFMT_A4R4G4B4, -1}};
    for (const auto& [format, expected] : formats)
        EXPECT_EQ(ScreenshotFormatOf(format), expected) << static_cast<int>(format);
}

// The screenshot of each back buffer a device can have, a bottom-up surface and a failed readback.
TEST(FrameTargetTest, ScreenshotsOfEachBackBufferFormat) {
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10};
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::ScreenshotCatcher screenshots;
    ASSERT_TRUE(Engine::Log::Open());
    for (const D3DFORMAT format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        Dx9DeviceOptions options;
        options.backBufferFormat = format;
        Dx9DeviceFixture fixture(options);
        ASSERT_NE(fixture.Device(), nullptr);
        // Clears the previous format's image, so that a width of 0 below really means that nothing
        // was captured this time.
        screenshots.Reset();
        Engine::Render::ScreenshotRequested() = true;
        CaptureScreenshot(fixture.Device());
        EXPECT_FALSE(Engine::Render::ScreenshotRequested());
        const auto& image = screenshots.Last();
        if (ScreenshotFormatOf(format) >= 0) {
            EXPECT_EQ(image.width, 64u);
            EXPECT_EQ(image.pixelFormat, static_cast<std::uint32_t>(ScreenshotFormatOf(format)));
            EXPECT_EQ(image.byteSize, image.pitch * 48);
            // A lower bound, because a surface may pad its rows: 64 * 4 = 256 bytes for the 32-bit
            // formats and 64 * 2 = 128 for the 16-bit ones.
            EXPECT_GE(image.pitch, 64u * (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2));
        } else
            EXPECT_EQ(image.width, 0u);
    }
    {
        Dx9DeviceFixture fixture;
        ASSERT_NE(fixture.Device(), nullptr);
        // With the bottom-up layout the image still arrives with its width, but pitch and size are
        // 0, so a width alone does not promise pixel data.
        fixture.Device()->SetSurfaceLayout({0, true});
        screenshots.Reset();
        Engine::Render::ScreenshotRequested() = true;
        CaptureScreenshot(fixture.Device());
        EXPECT_EQ(screenshots.Last().width, 64u);
        EXPECT_EQ(screenshots.Last().pitch, 0u);
        EXPECT_EQ(screenshots.Last().byteSize, 0u);
    }
    {
        Dx9DeviceFixture fixture;
        ASSERT_NE(fixture.Device(), nullptr);
        // Fails the first copy to system memory. The request must be dropped all the same, or
        // every later frame would try the capture again.
        fixture.Recorder().FailCall(Method::GetRenderTargetData, 1, E_FAIL);
        screenshots.Reset();
        Engine::Render::ScreenshotRequested() = true;
        CaptureScreenshot(fixture.Device());
        EXPECT_FALSE(Engine::Render::ScreenshotRequested());
        EXPECT_EQ(screenshots.Last().width, 0u);
    }
    screenshots.Reset();
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    // 35 is the numeric value of D3DFMT_A2R10G10B10, the one format in the list without a
    // screenshot code, and 0x80004005 is the E_FAIL injected above.
    EXPECT_NE(log.find("DX9: F12 unsupported pixel format 35"), std::string::npos) << log;
    EXPECT_NE(log.find("DX9: F12 readback failed (0x80004005)"), std::string::npos) << log;
}

} // namespace
