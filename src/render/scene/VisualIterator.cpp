/*
 * Walks an object list that may change between steps, and keeps a visual's world handle current.
 * The iterator refers to the list without copying it, so the list must outlive it. It moves on to
 * the following entry before returning one, so removing the returned object does not end the walk.
 */
#include "render/scene/VisualIterator.h"

#include "world/objects/GameObject.h"

namespace Engine::Render {

VisualIterator::VisualIterator(const vur::ziz::ObjectList& list) : list_(list), atEnd_(list.empty()) {
    if (!atEnd_)
        current_ = list_[0].object;
}

vur::ziz::GameObject* VisualIterator::Next() {
    while (!atEnd_) {
        if (index_ >= list_.size() || list_[index_].object != current_) {
            std::size_t found = 0;
            // Compares pointers only, so an object that has left the list is not dereferenced
            // here.
            while (found < list_.size() && list_[found].object != current_)
                ++found;
            if (found == list_.size()) {
                atEnd_ = true;
                return nullptr;
            }
            index_ = found;
        }
        const vur::ziz::ObjectEntry& entry = list_[index_];
        ++index_;
        if (index_ < list_.size())
            current_ = list_[index_].object;
        else
            atEnd_ = true;
        if (entry.IsValid() && !entry.object->bytes.culled)
            return entry.object;
    }
    return nullptr;
}

void BindWorldHandle(ObjectVisual& visual, const vur::ziz::WorldContainer* world) {
    if (!world || (visual.worldHandle && visual.worldHandle->object == world))
        return;
    visual.worldHandle.reset();
    visual.worldHandle = Resource::References::AcquireByObject(const_cast<vur::ziz::WorldContainer*>(world));
}

} // namespace Engine::Render
