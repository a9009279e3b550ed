// The Direct3D 9 renderer brought up as the program does, for the length of a test: a working folder
// with the log, SDL (dummy driver, or the caller's) with the video configuration and the main window at
// a small size, the texture store, the view projection and the debug UI's context, and our Direct3D 9
// layer's environment with its end-of-test checks (faults, leaks). The renderer is activated on request
// and destroyed at the end; everything is put back.
#pragma once

#include "render/dx9/PcRenderContext.h"
#include "support/Dx9DeviceFixture.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>

namespace Karnwick::Testing {

struct Dx9RendererOptions {
    int width = 64;
    int height = 48;
    std::int32_t displayMode = 0;
    bool trace = false;
    Engine::Render::DX9::D3D9::AdapterProfile profile = Engine::Render::DX9::D3D9::DefaultAdapterProfile();
    // Show the window (a real window system).
    bool shown = false;
};

// The default options with the device's call trace on.
inline Dx9RendererOptions TracedRendererOptions() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

class Dx9RendererFixture {
public:
    explicit Dx9RendererFixture(Dx9RendererOptions options = {});
    ~Dx9RendererFixture();
    Dx9RendererFixture(const Dx9RendererFixture&) = delete;
    Dx9RendererFixture& operator=(const Dx9RendererFixture&) = delete;

    // DX9::Activate; the context it made (null on failure).
    vur::render::PcRenderContext* Activate();
    vur::render::PcRenderContext* Context() const;
    IDirect3DDevice9* Device() const;
    Dx9DeviceFixture& Layer() { return *layer_; }
    // The log written so far (closed and opened again).
    std::string LogText();
    // Destroys the renderer now (the end does otherwise).
    void Destroy();
    const TempFolder& Folder() const { return folder_; }

private:
    Dx9RendererOptions options_;
    TempFolder folder_;
    std::unique_ptr<Dx9DeviceFixture> layer_;
};

} // namespace Karnwick::Testing
