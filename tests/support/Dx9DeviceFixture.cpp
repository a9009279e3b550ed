/*
 * Swaps the layer's environment for one built from the options, makes the Direct3D objects when
 * first asked for, and undoes the swap in the destructor. The constructor notes how many layer
 * objects and compiler module loads exist before the test, and the destructor compares against
 * those numbers, so what was there earlier is not blamed on the test. Release may come early; the
 * destructor calls it either way.
 */
#include "support/Dx9DeviceFixture.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

using namespace Engine::Render::DX9::D3D9;

Dx9DeviceFixture::Dx9DeviceFixture(Dx9DeviceOptions options)
    : options_(std::move(options)), recorder_(std::make_shared<CallRecorder>()) {
    liveAtStart_ = LiveObjects();
    moduleLoadsAtStart_ = CompilerModuleLoads();
    recorder_->SetTracing(options_.trace);
    previous_ = ReplaceEnvironment(Environment{options_.profile, recorder_});
    if (!options_.displays.empty()) {
        installedDisplays_ = true;
        // The lambda keeps its own copy of the ids. With an empty list no source is installed, and
        // installedDisplays_ then keeps the destructor from putting back a source that was never
        // taken.
        previousDisplays_ = Engine::Platform::ReplaceMonitorDisplaySourceForTesting(
            [ids = options_.displays](std::vector<Engine::Platform::DisplayId>& out) {
                out = ids;
                return true;
            });
    }
}

Dx9DeviceFixture::~Dx9DeviceFixture() {
    // Must come before the counts below, or the fixture's own device and interface would show up
    // as leaks.
    Release();
    ReplaceEnvironment(std::move(previous_));
    if (installedDisplays_)
        Engine::Platform::ReplaceMonitorDisplaySourceForTesting(std::move(previousDisplays_));
    const std::vector<Fault> faults = recorder_->Faults();
    // Compared for equality: with 2 faults announced, 1 fails the test just as 3 does.
    if (recorder_->FaultCount() != expectedFaults_) {
        std::string list;
        for (const Fault& fault : faults)
            list += "  " + std::string(MethodName(fault.method)) + ": " + fault.reason + "\n";
        ADD_FAILURE() << "the Direct3D 9 layer refused " << recorder_->FaultCount()
                      << " calls, the test expected " << expectedFaults_ << ":\n"
                      << list;
    }
    if (LiveObjects() != liveAtStart_)
        ADD_FAILURE() << "the test left " << LiveObjects() - liveAtStart_
                      << " objects of the Direct3D 9 layer alive";
    if (CompilerModuleLoads() != moduleLoadsAtStart_)
        ADD_FAILURE() << "the test left the shader compiler module loaded";
}

HWND Dx9DeviceFixture::Window() {
    return reinterpret_cast<HWND>(std::uintptr_t{0x5445535400});
}

IDirect3D9* Dx9DeviceFixture::Direct3D() {
    if (!direct3d_)
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    return direct3d_;
}

D3DPRESENT_PARAMETERS Dx9DeviceFixture::Parameters() const {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = options_.width;
    p.BackBufferHeight = options_.height;
    p.BackBufferFormat = options_.backBufferFormat;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = Window();
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = options_.autoDepth ? TRUE : FALSE;
    p.AutoDepthStencilFormat = options_.depthFormat;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

IDirect3DDevice9* Dx9DeviceFixture::Device() {
    if (!device_) {
        D3DPRESENT_PARAMETERS p = Parameters();
        const HRESULT result = Direct3D()->CreateDevice(
            0, D3DDEVTYPE_HAL, Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p,
            &device_);
        if (FAILED(result))
            ADD_FAILURE() << "the test device was not made (0x" << std::hex << static_cast<unsigned>(result)
                          << ")";
    }
    return device_;
}

void Dx9DeviceFixture::Release() {
    // The member is cleared before the call, so a second Release does nothing and a later Device()
    // makes a new device. The device goes before the interface that made it.
    if (device_)
        std::exchange(device_, nullptr)->Release();
    if (direct3d_)
        std::exchange(direct3d_, nullptr)->Release();
}

} // namespace Karnwick::Testing
