// The fixed-function texture stages of pixel profile 0: no pixel program, stage 0 modulating its texture
// with the diffuse colour (colour doubled), stage 1 off.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

namespace Engine::Render::DX9 {

int SetDefaultTextureStages(IDirect3DDevice9* device);

} // namespace Engine::Render::DX9
