#include "render/dx9/StateBlockPool.h"

namespace Engine::Render::DX9::StateBlockPool {
namespace {

IDirect3DDevice9* poolDevice = nullptr;

} // namespace

void Clear() {}

IDirect3DDevice9* Device() {
    return poolDevice;
}

void SetDevice(IDirect3DDevice9* device) {
    Clear();
    poolDevice = device;
}

} // namespace Engine::Render::DX9::StateBlockPool
