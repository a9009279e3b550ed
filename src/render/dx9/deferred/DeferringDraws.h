// The deferring side of the emissive draws: a draw that may be deferred goes into the current queue when
// there is one, the device still draws into the queue's target and its state allows it; otherwise (and
// on any failure, with the record returned) the caller draws at once.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace Engine::Render::DX9 {

// A triangle list from user memory; true when it was queued.
bool DeferUserPointerDraw(IDirect3DDevice9* device, const void* vertices, std::uint32_t primitiveCount,
                          std::uint32_t stride);

} // namespace Engine::Render::DX9
