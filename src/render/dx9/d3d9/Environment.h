// The process-wide set-up that Direct3DCreate9 reads: the adapters' profile and the recorder that the
// interface and its devices share. The program keeps the default; tests replace it for their length
// (tests/support/Dx9DeviceFixture.h) and put the previous one back.
#pragma once

#include "render/dx9/d3d9/AdapterProfile.h"
#include "render/dx9/d3d9/CallRecorder.h"

#include <memory>

namespace Engine::Render::DX9::D3D9 {

struct Environment {
    AdapterProfile profile = DefaultAdapterProfile();
    std::shared_ptr<CallRecorder> recorder = std::make_shared<CallRecorder>();
};

// A copy of the current environment (the recorder is shared, not copied).
Environment CurrentEnvironment();
// Installs the environment and returns the one it replaces.
Environment ReplaceEnvironment(Environment environment);

} // namespace Engine::Render::DX9::D3D9
