#include "world/WorldView.h"

#include "world/WorldContainer.h"

#include <stdexcept>
#include <string>

namespace Engine::World {

void CheckWorldViewIndex(std::uint32_t index, const char* label) {
    if (index == 0)
        return;
    throw std::out_of_range(std::string(label ? label : "") + ": world view index " + std::to_string(index) +
                            " is unsupported; only index 0 exists");
}

} // namespace Engine::World

namespace vur::ziz {

// The view projection is not built yet: setting the field of view stores it.
bool WorldContainer::SetFov(float fov) {
    if (fov == view.fov)
        return false;
    view.fov = fov;
    return true;
}

} // namespace vur::ziz
