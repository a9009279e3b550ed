#include "render/WorldWarmUp.h"

namespace Engine::Render {

void QueueWorldWarmUp(vur::ziz::WorldContainer*) {}

bool WarmUpPipelines(std::uint64_t) {
    return false;
}

} // namespace Engine::Render
