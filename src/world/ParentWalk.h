// The memory of one walk up parent links: the objects met so far, so that a walk that comes back to an
// object (parent links that form a cycle) ends instead of running forever, and the chain of objects in
// the order they were met. Both live in a monotonic buffer whose first 2048 bytes are on the stack, so an
// ordinary walk allocates nothing; a long one continues in heap blocks (the first of 3072 bytes).
//
//   ParentWalk walk;
//   for (const GameObject* o = object; o && walk.Visit(o); o = o->attachParent) ...
#pragma once

#include "world/GameObject.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <unordered_set>
#include <vector>

namespace Engine::World {

class ParentWalk {
public:
    ParentWalk() : visited_(8, std::hash<const vur::ziz::GameObject*>{}, std::equal_to<>{}, &memory_) {
        visited_.max_load_factor(1.0f);
        chain_.reserve(8);
    }
    ParentWalk(const ParentWalk&) = delete;
    ParentWalk& operator=(const ParentWalk&) = delete;

    // Records the object and appends it to the chain; false, recording nothing, when it was met before.
    bool Visit(vur::ziz::GameObject* object) {
        if (!visited_.insert(object).second)
            return false;
        chain_.push_back(object);
        return true;
    }
    bool Met(const vur::ziz::GameObject* object) const { return visited_.contains(object); }

    // The objects in the order they were met.
    const std::pmr::vector<vur::ziz::GameObject*>& Chain() const { return chain_; }

private:
    alignas(std::max_align_t) std::array<std::byte, 2048> buffer_;
    std::pmr::monotonic_buffer_resource memory_{buffer_.data(), buffer_.size()};
    std::pmr::unordered_set<const vur::ziz::GameObject*, std::hash<const vur::ziz::GameObject*>,
                            std::equal_to<>>
        visited_;
    std::pmr::vector<vur::ziz::GameObject*> chain_{&memory_};
};

} // namespace Engine::World
