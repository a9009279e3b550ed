#include "render/dx9/StateBlockPool.h"

namespace Engine::Render::DX9::StateBlockPool {

void Clear() {}

} // namespace Engine::Render::DX9::StateBlockPool
