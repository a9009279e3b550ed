/*
 * Owns widgets in order and moves them between lists in bulk, handing replaced entries back so the
 * caller decides when they die. Changes through these methods mark layouts stale.
 */
#include "ui/widgets/ChildList.h"

#include "ui/widgets/Drawable.h"
#include "ui/widgets/LayoutRevision.h"

namespace Engine::UI {

void DestroyInOrder(std::vector<std::unique_ptr<Drawable>>& widgets) {
    // Resets one by one because a vector does not promise an order for destroying its elements.
    for (std::unique_ptr<Drawable>& widget : widgets)
        widget.reset();
    widgets.clear();
}

ChildList::ChildList() = default;

ChildList::~ChildList() {
    DestroyInOrder(items_);
}

ChildList::ChildList(ChildList&& other) noexcept : items_(std::move(other.items_)) {
    InvalidateLayout();
    other.items_.clear();
    ++other.revision_;
}

ChildList& ChildList::operator=(ChildList&& other) noexcept {
    if (this != &other) {
        // The new entries are in place before the old ones are destroyed.
        std::vector<std::unique_ptr<Drawable>> old = Replace(std::move(other));
        DestroyInOrder(old);
    }
    return *this;
}

Drawable* ChildList::Add(std::unique_ptr<Drawable> widget) {
    // The revision stays as it is: appending does not stop a walk in progress.
    InvalidateLayout();
    items_.push_back(std::move(widget));
    return items_.back().get();
}

std::vector<std::unique_ptr<Drawable>> ChildList::TakeAll() {
    InvalidateLayout();
    std::vector<std::unique_ptr<Drawable>> taken = std::move(items_);
    items_.clear();
    ++revision_;
    return taken;
}

std::vector<std::unique_ptr<Drawable>> ChildList::Replace(ChildList&& other) {
    InvalidateLayout();
    std::vector<std::unique_ptr<Drawable>> old = std::move(items_);
    items_ = std::move(other.items_);
    other.items_.clear();
    ++other.revision_;
    ++revision_;
    return old;
}

} // namespace Engine::UI
