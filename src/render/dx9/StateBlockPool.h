// The pool of recorded Direct3D 9 state blocks. The Direct3D 9 backend records none yet, so the pool is
// always empty; a world teardown clears it all the same.
#pragma once

namespace Engine::Render::DX9::StateBlockPool {

void Clear();

} // namespace Engine::Render::DX9::StateBlockPool
