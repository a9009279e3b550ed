// Small utilities of the world containers.
#pragma once

#include <memory>
#include <vector>

namespace Engine::World {

// Empties a list of shared references front to back (each erase releases one reference).
template <class T> void ClearSharedList(std::vector<std::shared_ptr<T>>& list) {
    while (!list.empty())
        list.erase(list.begin());
}

} // namespace Engine::World
