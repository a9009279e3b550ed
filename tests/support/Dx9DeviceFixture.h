// Our Direct3D 9 layer for the length of a test: installs an adapter profile and a fresh recorder, and
// the displays the adapters follow; makes the interface and a small device on first use; and at the end
// releases them and fails the test on any fault (refused call) it did not announce, on objects of the
// layer left alive, and on a compiler module left loaded. Everything it changed is put back.
#pragma once

#include "core/platform/NativeHandles.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/d3d9/Environment.h"

#include <memory>
#include <vector>

namespace Karnwick::Testing {

struct Dx9DeviceOptions {
    Engine::Render::DX9::D3D9::AdapterProfile profile = Engine::Render::DX9::D3D9::DefaultAdapterProfile();
    // The display ids the adapters follow; empty leaves the displays as they are (FakeDisplays, SDL).
    std::vector<std::uint32_t> displays = {1};
    UINT width = 64;
    UINT height = 48;
    D3DFORMAT backBufferFormat = D3DFMT_A8R8G8B8;
    bool autoDepth = true;
    D3DFORMAT depthFormat = D3DFMT_D24S8;
    bool trace = false;
};

class Dx9DeviceFixture {
public:
    explicit Dx9DeviceFixture(Dx9DeviceOptions options = {});
    ~Dx9DeviceFixture();
    Dx9DeviceFixture(const Dx9DeviceFixture&) = delete;
    Dx9DeviceFixture& operator=(const Dx9DeviceFixture&) = delete;

    IDirect3D9* Direct3D();
    // Created on first use on adapter 0 with Parameters(); a failure fails the test and gives null.
    IDirect3DDevice9* Device();
    D3DPRESENT_PARAMETERS Parameters() const;
    Engine::Render::DX9::D3D9::CallRecorder& Recorder() { return *recorder_; }
    std::vector<Engine::Render::DX9::D3D9::TraceEntry> Trace() const { return recorder_->Trace(); }
    // The test expects this many more refused calls by its end.
    void ExpectFaults(std::size_t count) { expectedFaults_ += count; }
    // Releases the device and the interface now; the end-of-test checks still run.
    void Release();
    // A window handle that is never dereferenced.
    static HWND Window();

private:
    Dx9DeviceOptions options_;
    std::shared_ptr<Engine::Render::DX9::D3D9::CallRecorder> recorder_;
    Engine::Render::DX9::D3D9::Environment previous_;
    Engine::Platform::MonitorDisplaySource previousDisplays_;
    bool installedDisplays_ = false;
    std::size_t liveAtStart_ = 0;
    int moduleLoadsAtStart_ = 0;
    std::size_t expectedFaults_ = 0;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

} // namespace Karnwick::Testing
