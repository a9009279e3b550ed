// Renderer warm-up of newly loaded worlds: the pipelines a world's visuals need are prepared behind the
// loading screen, a budget at a time.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Render {

// Queues a loaded world's visuals for warm-up. The renderer prepares no pipelines ahead yet: nothing
// is queued.
void QueueWorldWarmUp(vur::ziz::WorldContainer* world);
// Prepares queued pipelines for at most the budget (ns); whether work is left.
bool WarmUpPipelines(std::uint64_t budgetNs);

} // namespace Engine::Render
