#include "world/GameObject.h"

namespace vur::ziz {

// Until flag changes are built: the new word is stored and no member is made or released. The
// allocation's own set-up makes the members of an object's first flag word.
void GameObject::ApplyFlagChange(std::uint32_t newFlags, std::uint32_t) {
    flagWord = newFlags;
}

} // namespace vur::ziz
