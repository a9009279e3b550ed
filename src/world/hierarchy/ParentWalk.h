// The memory of one walk up parent links: the chain of objects in the order they were met and, once the
// chain is long, a set of them, so that a walk that comes back to an object (parent links that form a
// cycle) ends instead of running forever. Both live in a monotonic buffer whose first 2048 bytes are on
// the stack, so an ordinary walk allocates nothing; a long one continues in heap blocks (the first of
// 3072 bytes).
//
//   ParentWalk walk;
//   for (const GameObject* o = object; o && walk.Visit(o); o = o->attachParent) ...
#pragma once

#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <optional>
#include <unordered_set>
#include <vector>

namespace Engine::World {

class ParentWalk {
public:
    ParentWalk() { chain_.reserve(8); }
    ParentWalk(const ParentWalk&) = delete;
    ParentWalk& operator=(const ParentWalk&) = delete;

    // Records the object and appends it to the chain; false, recording nothing, when it was met before.
    bool Visit(vur::ziz::GameObject* object) {
        if (Met(object))
            return false;
        chain_.push_back(object);
        if (visited_)
            visited_->insert(object);
        else if (chain_.size() == ScanLimit)
            visited_.emplace(chain_.begin(), chain_.end(), 2 * ScanLimit, Hash{}, Equal{}, &memory_);
        return true;
    }
    bool Met(const vur::ziz::GameObject* object) const {
        if (visited_)
            return visited_->contains(object);
        return std::find(chain_.begin(), chain_.end(), object) != chain_.end();
    }

    // The objects in the order they were met.
    const std::pmr::vector<vur::ziz::GameObject*>& Chain() const { return chain_; }

private:
    // Short walks, the usual ones, look the chain through; longer ones keep a set of what they met.
    static constexpr std::size_t ScanLimit = 16;
    using Hash = std::hash<const vur::ziz::GameObject*>;
    using Equal = std::equal_to<>;

    alignas(std::max_align_t) std::array<std::byte, 2048> buffer_;
    std::pmr::monotonic_buffer_resource memory_{buffer_.data(), buffer_.size()};
    std::pmr::vector<vur::ziz::GameObject*> chain_{&memory_};
    std::optional<std::pmr::unordered_set<const vur::ziz::GameObject*, Hash, Equal>> visited_;
};

} // namespace Engine::World
