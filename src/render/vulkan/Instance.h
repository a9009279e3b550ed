// Bringing up the Vulkan 1.3 instance: the loader through SDL, the loader table, the version and
// extension checks, the instance and its entry points.
#pragma once

#include "render/vulkan/DeviceContext.h"

namespace Engine::Render::Vulkan {

// Sets loaderLoaded, volkInitialized and instance as each comes to exist, so a failure part-way leaves
// exactly what teardown undoes. Logs one error line on failure.
bool CreateInstance(DeviceContext& context);

} // namespace Engine::Render::Vulkan
