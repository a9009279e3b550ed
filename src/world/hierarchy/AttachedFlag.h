// Whether an object is attached: its placement follows a parent (flag 0x400000).
#pragma once

#include "world/objects/GameObject.h"

namespace vur::ziz {

inline bool IsAttached(const GameObject& object) {
    return (object.flagWord & ObjectFlags::Attached) != 0;
}

} // namespace vur::ziz
