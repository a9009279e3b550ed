// The pool of recorded Direct3D 9 state blocks of the deferred emissive draws. Nothing records into it
// yet, so the pool is always empty; it follows the device it belongs to, and a world teardown clears it.
#pragma once

struct IDirect3DDevice9;

namespace Engine::Render::DX9::StateBlockPool {

void Clear();
// The device the pool's blocks belong to; null when none.
IDirect3DDevice9* Device();
// Empties the pool and records the device (teardown: null).
void SetDevice(IDirect3DDevice9* device);

} // namespace Engine::Render::DX9::StateBlockPool
