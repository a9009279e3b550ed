// The Direct3D 9 renderer brought up once for a benchmark run as the program does: a window of SDL's
// dummy driver on one scripted display, the video settings at the given size, the texture store, the view
// projection and the debug UI's context, then DX9::Activate.
#pragma once

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/platform/NativeHandles.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/textures/TextureStore.h"
#include "world/view/ViewProjection.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <vector>

namespace Karnwick::Bench {

struct BenchRenderer {
    BenchRenderer(int width, int height) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_Init(SDL_INIT_VIDEO);
        Engine::Platform::ReplaceMonitorDisplaySourceForTesting(
            [](std::vector<Engine::Platform::DisplayId>& ids) {
                ids = {1};
                return true;
            });
        window = SDL_CreateWindow("bench", 0, 0, width, height, 0);
        Engine::Core::App().mainWindow = window;
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        video.displayId = 1;
        video.displayMode = 0;
        video.width = width;
        video.height = height;
        Engine::Resource::Textures::CreateStore();
        Engine::World::InitViewProjection(width, height);
        ImGui::CreateContext();
        up = Engine::Render::DX9::Activate();
        if (!up)
            std::fprintf(stderr, "the renderer did not come up\n");
    }
    SDL_Window* window = nullptr;
    bool up = false;
};

// The renderer of a world-drawing benchmark at 1280 x 720, brought up on first use and inside its scene;
// null when it did not come up.
inline vur::render::PcRenderContext* WorldBenchContext() {
    static BenchRenderer renderer(1280, 720);
    vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    if (context && !context->inScene)
        Engine::Render::DX9::RenderFrame();
    return context;
}

} // namespace Karnwick::Bench
