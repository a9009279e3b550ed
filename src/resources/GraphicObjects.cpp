/*
 * Keeps the global owning lists, built on first use, and resizes list nodes within their child
 * limit.
 */
#include "resources/GraphicObjects.h"

namespace Engine::Resource {

void ResizeListNode(ListNode& list, std::uint32_t count) {
    if (count > MaxListNodeChildren)
        count = 0;
    list.children.resize(count, nullptr);
}

GraphicObjectLists& GraphicObjects() {
    static GraphicObjectLists lists;
    return lists;
}

} // namespace Engine::Resource
