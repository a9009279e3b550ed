// Making room for one more element before anything changes, so that a failing allocation leaves the
// containers as they were, while keeping the vector's geometric growth (a reserve of size + 1 on every
// append would copy the whole vector each time).
#pragma once

#include <algorithm>
#include <cstddef>

namespace Engine::Animation {

template <class Vector> void ReserveOneMore(Vector& v) {
    if (v.size() == v.capacity())
        v.reserve(std::max<std::size_t>(8, v.size() * 2));
}

} // namespace Engine::Animation
