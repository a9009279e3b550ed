// Renderer warm-up of newly loaded worlds, a budget at a time: Vulkan records and submits the uploads of
// queued objects on its warm-up command buffer; Direct3D 9 warms objects up one by one.
#pragma once

#include "render/WarmUpQueue.h"

#include <cstdint>

namespace Engine::Render {

// Nanoseconds of a monotonic clock; tests install their own.
using WarmUpClock = std::uint64_t (*)();
void SetWarmUpClock(WarmUpClock clock); // null: the platform's
std::uint64_t WarmUpNow();

// One slice (budget in ns, 0 no limit): true when the budget ran out with objects left; false when the
// queue is exhausted, nothing can be done (renderer not ready: the queue is emptied) or a Vulkan call
// failed.
bool WarmUpPipelines(std::uint64_t budgetNs);

} // namespace Engine::Render
