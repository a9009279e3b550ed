// Iteration over a world's drawn objects that survives the list changing under it, and the world
// handle a visual keeps.
#pragma once

#include "render/ObjectVisual.h"
#include "world/containers/WorldContainer.h"

#include <cstddef>

namespace Engine::Render {

// Walks a list of a world's drawn objects (the draw list): the object returned is the current one; the
// cached index is found again by a linear search when an entry moved, and the walk ends when the current
// object left the list. Empty entries and objects marked not drawn (the culled byte) are skipped.
class VisualIterator {
public:
    explicit VisualIterator(const vur::ziz::ObjectList& list);
    // The next drawn object, or null at the end.
    vur::ziz::GameObject* Next();

private:
    const vur::ziz::ObjectList& list_;
    vur::ziz::GameObject* current_ = nullptr;
    std::size_t index_ = 0;
    bool atEnd_ = false;
};

// Rebinds the handle to the world: nothing without a world or when it already refers to it; otherwise
// the old reference is released and one for the world acquired. When every slot is in use the visual
// holds none and the next call tries again.
void BindWorldHandle(ObjectVisual& visual, const vur::ziz::WorldContainer* world);

} // namespace Engine::Render
