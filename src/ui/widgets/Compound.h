// The widget that owns children: containers, frames, popups and lists derive from it. While hidden it
// reports no children, so every walk skips its subtree.
#pragma once

#include "ui/widgets/Drawable.h"

namespace Engine::UI {

class Compound : public Drawable {
public:
    explicit Compound(ChildList children = {});
    ~Compound() override;

    bool IsVisible() const override;
    // The list while visible, null while hidden.
    const ChildList* Children() const override;
    ChildList* Children() override;
    // Forwards to every child, hidden or not.
    void CancelInteraction() override;

    // Unless `children` is its own list: takes the new list and destroys the old children first to last
    // (after the outermost walk when called from one); the moved-from list is left empty.
    virtual void SetChildren(ChildList&& children);
    // Hiding a visible Compound first cancels the interaction inside it.
    Compound& SetVisible(bool visible);

    // The list whatever the visibility (for the Compound's own layout code).
    ChildList& OwnChildren() { return children_; }
    const ChildList& OwnChildren() const { return children_; }

private:
    ChildList children_;
    bool visible_ = true;
};

// Appends a plain Compound owning the children.
Compound* AddCompound(ChildList& list, ChildList children);

} // namespace Engine::UI
