/*
 * Holds a child list behind a visibility switch and routes replaced children through RetireWidgets
 * instead of destroying them on the spot.
 */
#include "ui/widgets/Compound.h"

#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/TreeWalks.h"

#include <utility>

namespace Engine::UI {

Compound::Compound(ChildList children) : children_(std::move(children)) {}

Compound::~Compound() = default;

bool Compound::IsVisible() const {
    return visible_;
}

const ChildList* Compound::Children() const {
    return visible_ ? &children_ : nullptr;
}

ChildList* Compound::Children() {
    return visible_ ? &children_ : nullptr;
}

void Compound::CancelInteraction() {
    // Uses the member directly, since Children() gives null while hidden.
    CancelInteractionOfList(children_);
}

void Compound::SetChildren(ChildList&& children) {
    if (&children == &children_)
        return;
    RetireWidgets(children_.Replace(std::move(children)));
}

Compound& Compound::SetVisible(bool visible) {
    // Runs while visible_ is still true, so an override that goes through Children() still gets
    // the list.
    if (visible_ && !visible)
        CancelInteraction();
    if (visible_ != visible)
        InvalidateLayout();
    visible_ = visible;
    return *this;
}

Compound* AddCompound(ChildList& list, ChildList children) {
    return list.Emplace<Compound>(std::move(children));
}

} // namespace Engine::UI
