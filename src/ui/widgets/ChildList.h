// The ordered, owning list of a widget's children (or of a page's top-level widgets). Order is drawing
// order: later entries are drawn over earlier ones and are offered input first. Entries may be null;
// every walk and the destruction skip them. The list is destroyed first to last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Engine::UI {

class Drawable;

class ChildList {
public:
    ChildList();
    ~ChildList();
    ChildList(ChildList&& other) noexcept;
    ChildList& operator=(ChildList&& other) noexcept;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The entry at i (null for a null entry).
    Drawable* operator[](std::size_t i) const { return items_[i].get(); }

    // Appends the widget (or a null entry) and returns it; the list owns it from then on.
    Drawable* Add(std::unique_ptr<Drawable> widget);
    template <class Widget, class... Args> Widget* Emplace(Args&&... args) {
        auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
        Widget* plain = widget.get();
        Add(std::move(widget));
        return plain;
    }

    // Changes whenever the list's content is replaced as a whole (Compound::SetChildren): a walk that
    // sees it change stops at this list.
    std::uint64_t Revision() const { return revision_; }

    // Hands the entries over (the list is left empty and its revision raised).
    std::vector<std::unique_ptr<Drawable>> TakeAll();
    // Takes the other list's entries in place of its own, which it returns (revision raised).
    std::vector<std::unique_ptr<Drawable>> Replace(ChildList&& other);

private:
    std::vector<std::unique_ptr<Drawable>> items_;
    std::uint64_t revision_ = 0;
};

// Destroys the widgets first to last.
void DestroyInOrder(std::vector<std::unique_ptr<Drawable>>& widgets);

} // namespace Engine::UI
