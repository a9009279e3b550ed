#include "world/components/Water.h"

namespace Engine::FX::Water {

// Idle form until the water kinds are built: only the pass's done byte is kept.
void UpdatePass(Core::WaterPass& pass) {
    pass.done = true;
}

} // namespace Engine::FX::Water
