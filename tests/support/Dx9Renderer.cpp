/*
 * Brings up the engine's global services one after another, installs the Direct3D 9 layer's
 * environment last, and leaves the renderer itself to Activate. The destructor starts with the
 * renderer and the layer and ends with the window, SDL and the log. All of this state is global,
 * so two fixtures must not overlap in one process.
 */
#include "support/Dx9Renderer.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/Window.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugTools.h"
#include "movies/MovieImage.h"
#include "render/Screenshot.h"
#include "render/dx9/Direct3D9.h"
#include "resources/textures/TextureStore.h"
#include "world/view/ViewProjection.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace Karnwick::Testing {

using namespace Engine;

namespace {

Dx9DeviceOptions LayerOptions(const Dx9RendererOptions& options) {
    Dx9DeviceOptions layer;
    layer.profile = options.profile;
    layer.displays = {}; // the adapters follow SDL's displays
    layer.trace = options.trace;
    return layer;
}

} // namespace

Dx9RendererOptions TracedRendererOptions() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

Dx9RendererFixture::Dx9RendererFixture(Dx9RendererOptions options) : options_(std::move(options)) {
    EXPECT_TRUE(Log::Open());
    // Starts from default state, so settings left by an earlier test do not reach this one.
    Core::App() = {};
    Config::CurrentSettings() = {};
    EXPECT_TRUE(Platform::InitializeSdl());
    EXPECT_TRUE(Config::InitializeVideoConfiguration());
    Config::VideoSettings& video = Config::CurrentSettings().video;
    video.renderer = 1;
    video.displayMode = options_.displayMode;
    video.width = options_.width;
    video.height = options_.height;
    if (!Config::Displays().empty())
        video.displayId = Config::Displays().front().id;
    EXPECT_TRUE(Platform::CreateMainWindow());
    // The window can be null here, because a failed EXPECT_TRUE records the failure and lets the
    // constructor carry on.
    if (options_.shown && Platform::MainWindow())
        SDL_ShowWindow(Platform::MainWindow());
    EXPECT_TRUE(Resource::Textures::CreateStore());
    EXPECT_TRUE(World::InitViewProjection(static_cast<std::uint32_t>(options_.width),
                                          static_cast<std::uint32_t>(options_.height)));
    EXPECT_TRUE(Debug::StartDebugUi(Platform::MainWindow()));
    layer_ = std::make_unique<Dx9DeviceFixture>(LayerOptions(options_));
}

Dx9RendererFixture::~Dx9RendererFixture() {
    // The renderer has to let go of its device objects before the layer goes, because the layer
    // fixture's destructor counts the live ones and fails the test.
    Destroy();
    layer_.reset();
    Debug::ShutdownDebugUi();
    Debug::ReleaseDebugGeometry();
    Movies::CurrentMovieImage() = {};
    Render::ScreenshotRequested() = false;
    Render::DX9::ForceWindowed() = false;
    Render::DX9::ReleasedVideoSettings() = {};
    World::ReleaseViewProjection();
    Resource::Textures::DestroyStore();
    Platform::DestroyMainWindow();
    Config::ShutdownSettings();
    Platform::QuitSdl();
    Log::Close();
    Config::CurrentSettings() = {};
    Core::App() = {};
}

vur::render::PcRenderContext* Dx9RendererFixture::Activate() {
    const bool up = Render::DX9::Activate();
    // The active context is read only after success, so a failed activation gives null even if a
    // context is still registered.
    return up ? vur::render::ActiveRenderContext() : nullptr;
}

vur::render::PcRenderContext* Dx9RendererFixture::Context() const {
    return vur::render::ActiveRenderContext();
}

IDirect3DDevice9* Dx9RendererFixture::Device() const {
    vur::render::PcRenderContext* context = Context();
    return context ? context->device : nullptr;
}

std::string Dx9RendererFixture::LogText() {
    Log::Close();
    const std::string text = ReadLog();
    EXPECT_TRUE(Log::Open());
    return text;
}

// The destructor calls this again after a test has done so, and also when Activate was never
// called, so these calls have to accept a renderer that is already gone or was never made.
void Dx9RendererFixture::Destroy() {
    Render::DX9::ShutdownImGuiBackend();
    Render::DX9::DestroyRenderer();
    Render::DX9::SetActive(false);
}

} // namespace Karnwick::Testing
